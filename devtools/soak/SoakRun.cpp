#include "SoakRun.h"

#include "ConfigReader.h"
#include "DateTimeText.h"
#include "ProcessStats.h"
#include "SerialComm.h"
#include "TForm_Main.h"
#include "WindowDriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

// After auto-read stops, time for the last response to arrive and for the
// window's 100 ms chunk pause to pass.
constexpr int kDrainMs = 600;
constexpr int kSampleMs = 1000;

std::atomic_bool g_stopRequested{false};

double slopePerHour(const QVector<QPair<double, double>> &samples)
{
    const qsizetype n = samples.size();
    if (n < 2)
        return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto &[x, y] : samples) {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double denominator = double(n) * sxx - sx * sx;
    return denominator > 0 ? (double(n) * sxy - sx * sy) / denominator * 3600.0 : 0;
}

} // namespace

SoakRun::SoakRun(const SoakOptions &options, QObject *parent)
    : QObject(parent), m_options(options)
{
}

SoakRun::~SoakRun() = default;

void SoakRun::requestStop()
{
    g_stopRequested = true;
}

std::optional<LineStats> SoakRun::stopDevice(QString *error)
{
    if (!m_device.isRunning()) {
        *error = QStringLiteral("the device had already ended (exit code %1)").arg(m_device.stop());
        return std::nullopt;
    }
    // On SIGTERM the device prints what it sent.
    const int code = m_device.stop(SIGTERM);
    const QByteArray log = m_device.standardError();
    if (code != 0) {
        *error = QStringLiteral("the device did not end cleanly on SIGTERM (exit code %1): %2")
                     .arg(code)
                     .arg(QString::fromLocal8Bit(log));
        return std::nullopt;
    }
    const auto stats = LineStats::find(log);
    if (!stats)
        *error = QStringLiteral("the device printed no stats: %1").arg(QString::fromLocal8Bit(log));
    return stats;
}

bool SoakRun::setUp(QString *error)
{
    const ConfigReadResult read = readConfigFile(m_options.configPath);
    if (read.fault) {
        *error = QStringLiteral("%1: %2").arg(m_options.configPath, read.fault->message);
        return false;
    }
    m_config = read.config;

    // The window reads config.xml (and banner.jpg, for the banner's ripples) from its folder.
    if (!m_appDir.isValid()) {
        *error = QStringLiteral("no temporary folder: %1").arg(m_appDir.errorString());
        return false;
    }
    const QString appConfig = m_appDir.filePath(QStringLiteral("config.xml"));
    if (!QFile::copy(m_options.configPath, appConfig)) {
        *error = QStringLiteral("cannot copy %1 to %2").arg(m_options.configPath, appConfig);
        return false;
    }
    const QString banner = QFileInfo(m_options.configPath).dir().filePath(QStringLiteral("banner.jpg"));
    if (QFileInfo::exists(banner))
        QFile::copy(banner, m_appDir.filePath(QStringLiteral("banner.jpg")));

    const QString program = m_options.devicePath.isEmpty() ? deviceProgram() : m_options.devicePath;
    QStringList arguments = {QStringLiteral("--config"), appConfig, QStringLiteral("--frozen"), QStringLiteral("--stats")};
    if (m_options.noiseRate > 0)
        arguments << QStringLiteral("--noise") << QString::number(m_options.noiseRate);
    if (m_options.seed)
        arguments << QStringLiteral("--seed") << QString::number(*m_options.seed);
    if (!m_device.start(arguments, program)) {
        *error = m_device.errorString();
        return false;
    }

    m_window = std::make_unique<TForm_Main>(m_appDir.path());
    m_window->show();
    WindowDriver driver(m_window.get());
    m_connect = driver.control<QPushButton>("btn_Connect");
    m_autoRead = driver.control<QCheckBox>("chb_AutoRead");
    m_hex = driver.control<QRadioButton>("rbtn_Hex");
    m_ascii = driver.control<QRadioButton>("rbtn_Ascii");
    m_showTime = driver.control<QCheckBox>("chk_showDT");
    m_rxArea = driver.control<QPlainTextEdit>("mmo_RX");
    m_pollTimer = driver.control<QTimer>("Timer1");
    driver.control<QComboBox>("cbb_Port");
    if (!driver.missingControls().isEmpty()) {
        *error = driver.missingControls();
        return false;
    }
    if (!m_watch.attach(m_window.get(), m_config, systemSeparators().decimal, error))
        return false;
    m_tally = std::make_unique<ResponseTally>(m_config, m_window->autoReads());

    if (m_options.pollMs > 0)
        m_pollTimer->setInterval(m_options.pollMs);
    if (!driver.connectTo(m_device.slavePath()) || !m_window->comm()->isOpen()) {
        *error = QStringLiteral("the window did not open %1").arg(m_device.slavePath());
        return false;
    }

    // Connected after the window's own handlers: each runs right after the
    // window handled the same chunk or tick, and a value label changes only there.
    connect(m_window->comm(), &SerialComm::receiveData, this, [this](const QByteArray &chunk) {
        m_tally->chunk(chunk, m_autoRead->isChecked());
        m_watch.check(nowMs());
    });
    connect(m_window.get(), &TForm_Main::autoReadValues, this, [this] { m_tally->windowTook(); });
    connect(m_pollTimer, &QTimer::timeout, this, [this] {
        m_tally->tick(m_autoRead->isChecked());
        m_watch.check(nowMs());
    });
    m_autoRead->click();
    if (!m_autoRead->isChecked()) {
        *error = QStringLiteral("auto-read did not turn on");
        return false;
    }
    return true;
}

bool SoakRun::run(SoakReport *report, QString *error)
{
    m_report = report;
    error->clear();
    if (!setUp(error))
        return false;

    report->warmupSeconds = warmupSecondsFor(m_options);
    report->pollMs = m_pollTimer->interval();
    report->noiseRate = m_options.noiseRate;
    report->rssLimitMiB = m_options.rssLimitMiB;
    report->minTakenPercent = m_options.minTakenPercent;
    report->labels = m_watch.labelCount();
    report->stallBounds = StallMonitor::bucketBounds();
    report->stallIntervalMs = StallMonitor::kIntervalMs;

    // The first paint of the window is start-up, not what a long run is made of.
    QCoreApplication::processEvents();
    m_clock.start();
    m_stalls.start();
    m_sampleTimer = new QTimer(this);
    connect(m_sampleTimer, &QTimer::timeout, this, &SoakRun::sample);
    m_sampleTimer->start(kSampleMs);
    QTimer::singleShot(report->warmupSeconds * 1000, this, &SoakRun::endWarmup);
    if (m_options.progressSeconds > 0) {
        m_progressTimer = new QTimer(this);
        connect(m_progressTimer, &QTimer::timeout, this, &SoakRun::printProgress);
        m_progressTimer->start(m_options.progressSeconds * 1000);
    }
    if (m_options.display == SoakOptions::Display::Hex)
        m_hex->click();
    if (m_options.display == SoakOptions::Display::Toggle) {
        m_toggleTimer = new QTimer(this);
        connect(m_toggleTimer, &QTimer::timeout, this, &SoakRun::toggleDisplay);
        m_toggleTimer->start(m_options.toggleSeconds * 1000);
    }
    m_endTimer = new QTimer(this);
    m_endTimer->setSingleShot(true);
    connect(m_endTimer, &QTimer::timeout, this, [this] { finish(QString()); });
    m_endTimer->start(m_options.seconds * 1000);

    m_loop.exec();
    return true;
}

void SoakRun::sample()
{
    if (g_stopRequested) {
        finish(QStringLiteral("interrupted"));
        return;
    }
    const qint64 rss = ProcessStats::rssBytes();
    if (m_warm) {
        m_peakSample = qMax(m_peakSample, rss);
        m_rssSamples.append({double(nowMs()) / 1000.0, ProcessStats::mebibytes(rss)});
    }
    m_report->rxAreaMaxChars = qMax<qint64>(m_report->rxAreaMaxChars, m_rxArea->document()->characterCount() - 1);
    noteMessageBoxes();
    if (!m_window->comm()->isOpen())
        finish(QStringLiteral("the window's port closed"));
    else if (!m_device.isRunning())
        finish(QStringLiteral("the device ended"));
}

void SoakRun::noteMessageBoxes()
{
    // Nobody answers them, so each stays open and is seen again; count it once.
    for (QMessageBox *box : m_window->findChildren<QMessageBox *>()) {
        if (!m_boxesSeen.contains(box)) {
            m_boxesSeen.insert(box);
            std::fprintf(stderr, "soak: message box at %lld ms: %s\n", static_cast<long long>(nowMs()),
                         box->text().toUtf8().constData());
        }
    }
}

void SoakRun::endWarmup()
{
    if (m_finishing)
        return;
    m_warm = true;
    m_report->rssStart = ProcessStats::rssBytes();
    m_report->anonStart = ProcessStats::anonRssBytes();
    m_report->heapStart = ProcessStats::heapInUseBytes();
    m_peakSample = m_report->rssStart;
    m_rssSamples.append({double(nowMs()) / 1000.0, ProcessStats::mebibytes(m_report->rssStart)});
    ProcessStats::resetPeakRss();
}

void SoakRun::printProgress()
{
    std::printf("[%6.0f s] rss %.2f MiB (anonymous %.2f), heap %.2f MiB; %lld requests, %lld taken of %lld arrived whole, %lld chunks; "
                "longest stall %.1f ms; %lld wrong sightings\n",
                double(nowMs()) / 1000.0, ProcessStats::mebibytes(ProcessStats::rssBytes()),
                ProcessStats::mebibytes(ProcessStats::anonRssBytes()),
                ProcessStats::mebibytes(ProcessStats::heapInUseBytes()), static_cast<long long>(m_tally->requests()),
                static_cast<long long>(m_tally->windowAccepted()), static_cast<long long>(m_tally->arrivedWhole()),
                static_cast<long long>(m_tally->chunks()),
                m_stalls.longestMs(), static_cast<long long>(m_watch.wrongSightings()));
    std::fflush(stdout);
}

void SoakRun::toggleDisplay()
{
    // As a technician clicks around: hex and text in turn, the time stamp every other time.
    (m_ascii->isChecked() ? m_hex : m_ascii)->click();
    if (++m_toggles % 2 == 0)
        m_showTime->click();
}

void SoakRun::finish(const QString &earlyReason)
{
    if (m_finishing)
        return;
    m_finishing = true;
    m_report->endedEarly = !earlyReason.isEmpty();
    m_report->endReason = earlyReason;
    for (QTimer *timer : {m_sampleTimer, m_progressTimer, m_toggleTimer, m_endTimer})
        if (timer)
            timer->stop();
    if (m_autoRead->isChecked())
        m_autoRead->click();
    QTimer::singleShot(kDrainMs, this, &SoakRun::drained);
}

void SoakRun::drained()
{
    m_watch.check(nowMs());
    SoakReport &r = *m_report;
    r.seconds = double(nowMs()) / 1000.0;
    r.rssEnd = ProcessStats::rssBytes();
    r.anonEnd = ProcessStats::anonRssBytes();
    r.heapEnd = ProcessStats::heapInUseBytes();
    if (m_warm) {
        m_rssSamples.append({double(nowMs()) / 1000.0, ProcessStats::mebibytes(r.rssEnd)});
        r.rssPeak = qMax(qMax(m_peakSample, r.rssEnd), ProcessStats::peakRssBytes());
        r.rssSlopeMiBPerHour = slopePerHour(m_rssSamples);
    } else {
        // Ended inside the warm-up: no steady state to compare with.
        r.rssStart = -1;
        r.anonStart = -1;
        r.heapStart = r.heapEnd;
        r.rssPeak = ProcessStats::peakRssBytes();
    }
    r.stallTicks = m_stalls.ticks();
    r.longestStallMs = m_stalls.longestMs();
    r.longestStallCpuMs = m_stalls.longestCpuMs();
    r.longestStallAtMs = m_stalls.longestAtMs();
    r.stallHistogram = m_stalls.histogram();

    r.requests = m_tally->requests();
    r.chunks = m_tally->chunks();
    r.bytes = m_tally->bytes();
    r.accepted = m_tally->windowAccepted();
    r.mirrorAccepted = m_tally->accepted();
    r.acceptedForeign = m_tally->acceptedForeign();
    r.arrivedWhole = m_tally->arrivedWhole();
    r.mergedWithNoise = m_tally->mergedWithNoise();
    r.notAwaited = m_tally->notAwaited();

    r.labelChecks = m_watch.checks();
    r.labelChanges = m_watch.changes();
    r.wrongSightings = m_watch.wrongSightings();
    r.violations = m_watch.firstViolations();
    r.unsettled = m_watch.unsettled();
    noteMessageBoxes();
    r.messageBoxes = int(m_boxesSeen.size());

    r.device = stopDevice(&r.deviceError);
    if (m_window->comm()->isOpen())
        m_connect->click();
    m_loop.quit();
}
