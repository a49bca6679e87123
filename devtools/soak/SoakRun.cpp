/*
 * Drives the real window against a device process for a set time and fills in a SoakReport. run()
 * calls setUp(), which starts the device, opens the window on its link and hooks the watchers onto
 * the window's signals; from then on timers do the work inside a local event loop. They sample
 * memory, unplug and restart the device, and read or write parameter sets. Whatever ends the run
 * goes through finish(), which stops the timers and auto-read; drained() then collects the figures
 * and quits the loop. m_finishing guards the delayed steps that may still fire in between.
 */
#include "SoakRun.h"

#include "ConfigReader.h"
#include "FlowTabWidget.h"
#include "ParamBox.h"
#include "ParamJobRunner.h"
#include "DateTimeText.h"
#include "ProcessStats.h"
#include "SerialComm.h"
#include "SoakRecords.h"
#include "TrafficRecorder.h"
#include "TrendStore.h"
#include "ValueHistory.h"
#include "TForm_Main.h"
#include "WindowDriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTimer>

#include <atomic>
#include <variant>
#include <cstring>
#include <csignal>
#include <cstdio>

namespace {

// After auto-read stops, time for the last response to arrive and for the
// window's 100 ms chunk pause to pass.
constexpr int kDrainMs = 600;
// sample() also looks for a stop request and a dead device, so either may go unnoticed for up to
// this long.
constexpr int kSampleMs = 1000;
// Once the device is back, the window must have the line again within this: it retries every
// SerialComm::kRetryMs, and after a long outage the soak clicks connect up to 2 s after the return.
constexpr qint64 kReopenLimitMs = 10000;
// A parameter-set job starts only this long before the end, and must be over within it.
constexpr qint64 kSetJobLimitMs = 120000;
// A job that cannot start now (line away, another job) is tried again after this.
constexpr int kSetRetryMs = 5000;

// QDir::System keeps entries that are not plain files or folders, such as the pipes, sockets and
// terminals behind these links.
int openDescriptors()
{
    // Without the one QDir holds while it lists them.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size()) - 1;
}

// Reads the kernel's own count: "Threads:" has 8 characters, so "Threads:\t7" gives 7. Returns -1
// when the file or the line is not there.
int threadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

// Adds one device life to the running total. The seed is no count, so the sum just keeps that of
// the life added last. A new counter in LineStats has to be added here too, or the total will miss
// it.
void addStats(LineStats &sum, const LineStats &life)
{
    sum.modbusResponses += life.modbusResponses;
    sum.modbusReadData += life.modbusReadData;
    sum.parameterData += life.parameterData;
    sum.modbusExceptions += life.modbusExceptions;
    sum.modbusCorrupted += life.modbusCorrupted;
    sum.modbusReadSplit += life.modbusReadSplit;
    sum.modbusReadLate += life.modbusReadLate;
    sum.outOfLimitWrites += life.outOfLimitWrites;
    sum.asciiReplies += life.asciiReplies;
    sum.droppedReplies += life.droppedReplies;
    sum.noiseBursts += life.noiseBursts;
    sum.noiseBytes += life.noiseBytes;
    sum.noiseSeed = life.noiseSeed;
}

// requestStop() just sets this flag and touches no Qt object; sample() polls it and ends the run
// from inside the event loop.
std::atomic_bool g_stopRequested{false};

// Least-squares slope for x in seconds and y in MiB, scaled to an hour. Samples (0, 10) and (3600,
// 12) give (2 * 43200 - 3600 * 22) / 12960000 * 3600 = 2 MiB/h. Fewer than two samples, or samples
// all at one time (denominator 0), give 0.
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

// Ends the device and returns what it says it sent, or nullopt with the reason in *error. m_device
// stays set; endDeviceLife() is what lets go of it.
std::optional<LineStats> SoakRun::stopDevice(QString *error)
{
    if (!m_device) {
        *error = QStringLiteral("no device was running");
        return std::nullopt;
    }
    // Asked before stopping: a device that ended by itself is a fault whatever its exit code,
    // since nobody told it to end.
    if (!m_device->isRunning()) {
        *error = QStringLiteral("the device had already ended (exit code %1)").arg(m_device->stop());
        return std::nullopt;
    }
    // On SIGTERM the device prints what it sent.
    const int code = m_device->stop(SIGTERM);
    // Read after the stop, because the stats are printed in answer to the signal.
    const QByteArray log = m_device->standardError();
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

// The order matters: device before window, window before its controls, and the watchers before the
// signals that call them. On false, *error holds the reason and run() does not enter its loop.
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

    // The window opens the link, as it would a USB adapter's name: each new device takes it over.
    m_deviceProgram = m_options.devicePath.isEmpty() ? deviceProgram() : m_options.devicePath;
    m_linkPath = m_appDir.filePath(QStringLiteral("line"));
    // The device gets the same copy of the configuration that the window reads, so both work from
    // one set of addresses and values.
    m_deviceArguments = {QStringLiteral("--config"), appConfig, QStringLiteral("--frozen"), QStringLiteral("--stats"),
                         QStringLiteral("--link"), m_linkPath};
    if (m_options.noiseRate > 0)
        m_deviceArguments << QStringLiteral("--noise") << QString::number(m_options.noiseRate);
    if (m_options.corruptCrcEvery > 0)
        m_deviceArguments << QStringLiteral("--corrupt-crc") << QString::number(m_options.corruptCrcEvery);
    if (m_options.lateEvery > 0)
        m_deviceArguments << QStringLiteral("--delay") << QString::number(m_options.lateMs) << QStringLiteral("--delay-every")
                          << QString::number(m_options.lateEvery);
    if (m_options.splitEvery > 0)
        m_deviceArguments << QStringLiteral("--split") << QStringLiteral("--split-every") << QString::number(m_options.splitEvery);
    // Drawn once and kept, so that the report can name it. It drives the outage times here and the
    // noise of each device life in startDevice().
    m_seed = m_options.seed.value_or(QRandomGenerator::global()->generate());
    m_random.seed(m_seed);
    // The device has to be up before connectTo() below opens its link.
    if (!startDevice(error))
        return false;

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
    // The port box is not kept, just looked up, so that its absence shows in missingControls()
    // along with the others.
    driver.control<QComboBox>("cbb_Port");
    if (!driver.missingControls().isEmpty()) {
        *error = driver.missingControls();
        return false;
    }
    if (!m_watch.attach(m_window.get(), m_config, systemSeparators().decimal, error))
        return false;
    m_tally = std::make_unique<ResponseTally>(m_config, m_window->autoReads());
    m_params = std::make_unique<ParamSetWatch>(m_config, m_window->rows(), systemSeparators().decimal);
    m_paramPages = m_window->findChild<FlowTabWidget *>(QStringLiteral("pg_DYNC"));
    // Remembers which parameter pages hold Modbus rows; readParamSetFile() needs the captions when
    // a saved set is read back.
    for (int r : m_window->rows().rowsOf(RowKind::Param))
        if (m_window->rows().at(r).modbusDevice)
            m_modbusParamPages.insert(m_window->rows().at(r).pageCaption);

    if (m_options.pollMs > 0)
        m_pollTimer->setInterval(m_options.pollMs);
    if (!driver.connectTo(m_linkPath) || !m_window->comm()->isOpen()) {
        *error = QStringLiteral("the window did not open %1").arg(m_linkPath);
        return false;
    }

    // Connected after the window's own handlers: each runs right after the
    // window handled the same chunk or tick, and a value label changes only there.
    connect(m_window->comm(), &SerialComm::receiveData, this, [this](const QByteArray &chunk) {
        // Collected just while the log is being written. Bytes from before startLog() would be
        // missing from the file, and checkTrafficLog() would report them as a difference.
        if (m_window->trafficRecorder()->isLogging())
            m_received += chunk;
        m_tally->chunk(chunk, m_autoRead->isChecked());
        m_params->chunkReceived(chunk);
        m_watch.check(nowMs());
    });
    // Lays the values of the auto-read pages side by side as columns. Pages with 3, 2 and 4 values
    // begin at columns 0, 3 and 5, nine columns in all, so row 1 of page 1 is column 4.
    int columns = 0;
    for (const TAutoRead &read : m_window->autoReads()) {
        m_firstOfPage.append(columns);
        columns += int(read.values.size());
    }
    // One set of values per column; checkRecords() looks the trend store's samples up in it.
    m_shownBits.resize(columns);
    // Connected after the value history: it has recorded the poll when this runs.
    connect(m_window.get(), &TForm_Main::autoReadValues, this,
            [this, columns](int page, const QVector<std::optional<double>> &values) {
                m_tally->windowTook();
                ++m_outcomes[QStringLiteral("answered")];
                // Starts with all cells empty, and a poll fills those of its own page. The row
                // kept for checkRecording() thus has the full width, with empty cells for the
                // other pages.
                QVector<std::optional<double>> cells(columns);
                for (int row = 0; row < values.size(); ++row) {
                    // An unknown page falls back to the number of columns, which the test below
                    // rejects, so nothing is written past the end.
                    const int column = m_firstOfPage.value(page, columns) + row;
                    if (column < columns && values[row]) {
                        cells[column] = values[row];
                        // The bit pattern is kept instead of the number: equal bits mean exactly
                        // the same value, 0.0 and -0.0 stay apart, and even a NaN can be found
                        // again.
                        quint64 bits = 0;
                        std::memcpy(&bits, &*values[row], sizeof bits);
                        m_shownBits[column].insert(bits);
                    }
                }
                // Polls answered while nothing is recorded have no line in the file, so keeping
                // them would shift the comparison in checkRecording().
                if (m_window->valueHistory()->isRecording())
                    m_recordedPolls.append(cells);
            });
    connect(m_window.get(), &TForm_Main::autoReadMissed, this, [this](int, const QString &reason) {
        // Groups the reasons so that the map stays small: "no answer" keeps both words, while any
        // other reason counts under its first, so "late by 40 ms" would count as "late".
        ++m_outcomes[reason.startsWith(QLatin1String("no answer")) ? QStringLiteral("no answer")
                                                                   : reason.section(QLatin1Char(' '), 0, 0)];
    });
    connect(m_window->comm(), &SerialComm::reconnected, this, &SoakRun::windowReopened);
    connect(m_pollTimer, &QTimer::timeout, this, [this] {
        m_tally->tick(m_autoRead->isChecked());
        m_watch.check(nowMs());
    });
    // Clicked rather than set, so the window goes through the same steps as for a user. The state
    // is read back because the click alone does not prove that auto-read is on.
    m_autoRead->click();
    if (!m_autoRead->isChecked()) {
        *error = QStringLiteral("auto-read did not turn on");
        return false;
    }
    // As a technician keeps a day's evidence: the values recorded, the traffic logged, a trend watched.
    m_recordingPath = m_appDir.filePath(QStringLiteral("values.csv"));
    m_logPath = m_appDir.filePath(QStringLiteral("traffic.log"));
    if (!m_window->valueHistory()->startRecording(m_recordingPath)
        || !m_window->trafficRecorder()->startLog(m_logPath)) {
        *error = QStringLiteral("the window could not record into %1").arg(m_appDir.path());
        return false;
    }
    if (!m_window->autoReads().isEmpty())
        m_window->valueHistory()->openTrend(0);
    return true;
}

// Starts a fresh process with the same arguments but the next seed; the quint32 sum simply wraps
// at its upper end. The life is counted before the start is known to have worked.
bool SoakRun::startDevice(QString *error)
{
    QStringList arguments = m_deviceArguments;
    // Each life its own noise, yet the run repeats with its seed.
    arguments << QStringLiteral("--seed") << QString::number(quint32(m_seed + quint32(m_deviceLives)));
    m_device = std::make_unique<DeviceProcess>();
    ++m_deviceLives;
    if (!m_device->start(arguments, m_deviceProgram)) {
        *error = m_device->errorString();
        return false;
    }
    return true;
}

// Adds the counts of the ending life to m_sentBefore. A life without counts leaves an error text
// instead, and drained() then discards the whole sum, which would be too low to judge by.
void SoakRun::endDeviceLife()
{
    QString error;
    if (const auto stats = stopDevice(&error))
        addStats(m_sentBefore, *stats);
    else
        m_deviceErrors += error + QLatin1Char('\n');
    m_device.reset();
}

// Arms the next unplug, or none when the run is too near its end. endWarmup() starts the chain and
// plugIn() carries it on, so at most one unplug is pending.
void SoakRun::scheduleUnplug()
{
    if (m_options.unplugMaxSeconds <= 0 || m_finishing)
        return;
    // bounded() excludes its upper end, hence the + 1: limits of 20 and 40 s give a wait of 20000
    // to 40000 ms. With a 600 s run and long outages of 30 s, the test below lets an unplug happen
    // no later than 600 - 30 - 10 - 5 = 555 s.
    const int low = m_options.unplugMinSeconds * 1000;
    const int wait = low + int(m_random.bounded(quint32(m_options.unplugMaxSeconds * 1000 - low + 1)));
    // The last outage has ended well before the run does: the final figures want the port open.
    if (nowMs() + wait + m_options.longOutageSeconds * 1000 + kReopenLimitMs + 5000 > qint64(m_options.seconds) * 1000)
        return;
    // Of 100 equally likely values, 0 to 19 give a long outage, 20 to 49 a double one and 50 to 99
    // a short one.
    const quint32 dice = m_random.bounded(100u);
    const Outage kind = dice < 20 ? Outage::Long : dice < 50 ? Outage::Twice : Outage::Short;
    m_stormTimer->start(wait);
    // Drops the connection made for the previous unplug; otherwise its kind would be run as well.
    // Starting the timer first does no harm, since it cannot fire before control is back in the
    // event loop.
    m_stormTimer->disconnect();
    connect(m_stormTimer, &QTimer::timeout, this, [this, kind] { unplug(kind); });
}

// An outage lasts from the unplug until the window has the port again, not just until the device
// is back. While it is open, a closed port is expected and no parameter job is started.
bool SoakRun::outageOpen() const
{
    return m_deviceDown || (!m_reconnects.isEmpty() && m_reconnects.last().reopenedAtMs < 0);
}

void SoakRun::unplug(Outage kind)
{
    if (m_finishing)
        return;
    // The counts are fetched while the process still exists; after that the parameter watch is
    // told that a new device life begins.
    endDeviceLife();
    m_params->newLife();
    m_deviceDown = true;
    const QString name = kind == Outage::Long    ? QStringLiteral("long")
                         : kind == Outage::Twice ? QStringLiteral("twice")
                                                 : QStringLiteral("short");
    if (!m_reconnects.isEmpty() && m_reconnects.last().reopenedAtMs < 0) {
        // Pulled again before the window had the line back: one outage, the line bouncing.
        m_reconnects.last().kind += QStringLiteral("+again");
        // The entry keeps its first downAtMs, so the outage is measured from the first pull to the
        // last return. A double outage then reads "twice+again".
        m_reconnects.last().upAtMs = -1;
    } else {
        m_reconnects.append({name, nowMs(), -1, -1});
    }
    int backMs = 0;
    switch (kind) {
    case Outage::Short:
        // 300 to 2999 ms, as bounded(2700) yields 0 to 2699.
        backMs = 300 + int(m_random.bounded(2700u));
        break;
    case Outage::Twice:
        // 150 to 399 ms.
        backMs = 150 + int(m_random.bounded(250u));
        break;
    case Outage::Long:
        backMs = m_options.longOutageSeconds * 1000;
        // Tired of the yellow lamp, the user stops the waiting: from then on only a click reconnects.
        QTimer::singleShot(backMs / 2, this, [this] {
            if (!m_finishing && m_window->comm()->isWaiting())
                m_connect->click();
        });
        break;
    }
    QTimer::singleShot(backMs, this, [this, kind] { plugIn(kind); });
}

// Brings the device back and decides how the line is taken up again. unplug() has always left an
// entry in m_reconnects by now, so last() is valid.
void SoakRun::plugIn(Outage kind)
{
    // finish() cannot cancel a single shot already under way, so the delayed steps test
    // m_finishing themselves. Here it keeps a new device from starting while the final figures are
    // gathered.
    if (m_finishing)
        return;
    QString error;
    if (!startDevice(&error)) {
        finish(QStringLiteral("the device did not come back: %1").arg(error));
        return;
    }
    m_deviceDown = false;
    m_reconnects.last().upAtMs = nowMs();
    // No further unplug is scheduled on this path: the short outage that follows ends in plugIn()
    // again, and that call schedules it. Doing so here too would start a second chain.
    if (kind == Outage::Twice) {
        // Back for a moment, then gone again within the second.
        QTimer::singleShot(100 + int(m_random.bounded(300u)), this, [this] { unplug(Outage::Short); });
        return;
    }
    // True when the click halfway through the outage stopped the window's retries. It will not
    // reconnect by itself then, so a click follows 500 to 1999 ms after the return. A window that
    // is still waiting is left to find the line alone.
    if (kind == Outage::Long && !m_window->comm()->isWaiting() && !m_window->comm()->isOpen()) {
        QTimer::singleShot(500 + int(m_random.bounded(1500u)), this, [this] {
            if (m_finishing || m_window->comm()->isOpen() || m_window->comm()->isWaiting())
                return;
            m_connect->click();
            // The click is noted directly instead of waiting for the reconnected signal. Should
            // that come as well, windowReopened() ignores it, as the time is already set.
            if (m_window->comm()->isOpen())
                windowReopened();
        });
    }
    scheduleUnplug();
}

// Stamps the open outage once. Calls while the device is away, or with no outage open, change
// nothing.
void SoakRun::windowReopened()
{
    if (!m_deviceDown && !m_reconnects.isEmpty() && m_reconnects.last().reopenedAtMs < 0)
        m_reconnects.last().reopenedAtMs = nowMs();
}

// Returns false just when the set-up fails. A run that breaks off later still returns true, with
// endedEarly and endReason in the report, so the caller has to look at failures() too. The report
// must outlive the call, since the timers write into it through m_report.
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
    report->reopenLimitMs = kReopenLimitMs;
    report->seed = m_seed;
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
    // This timer and the toggle timer exist just when the options ask for them; finish() skips
    // those that were not made.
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
    // Made here but first armed by endWarmup(), so no outage falls into the warm-up.
    m_stormTimer = new QTimer(this);
    m_stormTimer->setSingleShot(true);
    m_endTimer = new QTimer(this);
    m_endTimer->setSingleShot(true);
    connect(m_endTimer, &QTimer::timeout, this, [this] { finish(QString()); });
    m_endTimer->start(m_options.seconds * 1000);
    // The first set read and save fall in the warm-up: the file dialog's first use opens a
    // descriptor for good (a file system watcher), which is no leak.
    if (m_paramPages && m_paramPages->count() > 0 && m_options.readSetSeconds > 0)
        scheduleSetJob(false, 3000);

    // Blocks until drained() quits the loop, which is kDrainMs after finish() was called.
    m_loop.exec();
    return true;
}

// The regular look at the run's health, besides the memory figures. Several of its tests may call
// finish() in one pass; the first reason given is the one that stays.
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
    // characterCount() includes the closing paragraph mark, so an empty document counts 1; the - 1
    // makes that 0.
    m_report->rxAreaMaxChars = qMax<qint64>(m_report->rxAreaMaxChars, m_rxArea->document()->characterCount() - 1);
    noteMessageBoxes();
    // During an outage a closed port is no fault. The run ends just when the device has been back
    // for longer than kReopenLimitMs and the window still has not reopened the line.
    if (outageOpen()) {
        const SoakReport::Reconnect &last = m_reconnects.last();
        if (!m_deviceDown && last.upAtMs >= 0 && nowMs() - last.upAtMs > kReopenLimitMs)
            finish(QStringLiteral("the window did not take the line back within %1 ms of the device's return")
                       .arg(kReopenLimitMs));
    } else if (!m_window->comm()->isOpen()) {
        finish(QStringLiteral("the window's port closed"));
    } else if (!m_device || !m_device->isRunning()) {
        finish(QStringLiteral("the device ended"));
    }
    if (m_job && nowMs() - m_jobStartedMs > kSetJobLimitMs)
        finish(QStringLiteral("a parameter-set job still ran after %1 s").arg(kSetJobLimitMs / 1000));
}

// Sorts the open boxes into two kinds: notices of a lost port are closed and counted apart, others
// go into m_boxesSeen and fail the run. The notice is known by its text, which means
// "disconnected"; if the window's wording changes, this match and the one in takeMessage() must
// follow, or each unplug will look like an unexpected box.
void SoakRun::noteMessageBoxes()
{
    // Nobody answers them, so each stays open and is seen again; count it once.
    for (QMessageBox *box : m_window->findChildren<QMessageBox *>()) {
        // The window says once that the port went away; the user reads it and closes it.
        if (box->isVisible() && box->text().contains(QStringLiteral("已断开"))) {
            ++m_report->portLostNotices;
            box->close();
            continue;
        }
        if (box->isVisible() && !m_boxesSeen.contains(box)) {
            m_boxesSeen.insert(box);
            std::fprintf(stderr, "soak: message box at %lld ms: %s\n", static_cast<long long>(nowMs()),
                         box->text().toUtf8().constData());
        }
    }
}

// Takes the baseline that drained() compares the end with, then lets the disturbances begin:
// unplugs and page writes are first scheduled here, after the descriptors and threads have been
// counted with the line untouched.
void SoakRun::endWarmup()
{
    if (m_finishing)
        return;
    m_warm = true;
    m_report->rssStart = ProcessStats::rssBytes();
    m_report->anonStart = ProcessStats::anonRssBytes();
    m_report->heapStart = ProcessStats::heapInUseBytes();
    m_peakSample = m_report->rssStart;
    m_report->fdsStart = openDescriptors();
    m_report->threadsStart = threadCount();
    scheduleUnplug();
    // Half the interval in milliseconds: with 60 s between writes, the first comes after 30 s.
    if (m_paramPages && m_paramPages->count() > 0 && m_options.writeSetSeconds > 0)
        scheduleSetJob(true, m_options.writeSetSeconds * 500);
    m_rssSamples.append({double(nowMs()) / 1000.0, ProcessStats::mebibytes(m_report->rssStart)});
    // Forgets the peak reached during start-up and warm-up, so that the peak reported belongs to
    // the measured part.
    ProcessStats::resetPeakRss();
}

void SoakRun::printProgress()
{
    std::printf("[%6.0f s] rss %.2f MiB (anonymous %.2f), heap %.2f MiB; %lld requests, %lld taken of %lld arrived whole, %lld chunks; "
                "longest stall %.1f ms; %lld wrong sightings; %d unplugs; %d fds, %d threads\n",
                double(nowMs()) / 1000.0, ProcessStats::mebibytes(ProcessStats::rssBytes()),
                ProcessStats::mebibytes(ProcessStats::anonRssBytes()),
                ProcessStats::mebibytes(ProcessStats::heapInUseBytes()), static_cast<long long>(m_tally->requests()),
                static_cast<long long>(m_tally->windowAccepted()), static_cast<long long>(m_tally->arrivedWhole()),
                static_cast<long long>(m_tally->chunks()),
                m_stalls.longestMs(), static_cast<long long>(m_watch.wrongSightings()), int(m_reconnects.size()),
                openDescriptors(), threadCount());
    // Output to a pipe or a file is buffered in blocks; without the flush the progress lines would
    // show up late and in bulk.
    std::fflush(stdout);
}

void SoakRun::toggleDisplay()
{
    // As a technician clicks around: hex and text in turn, the time stamp every other time.
    (m_ascii->isChecked() ? m_hex : m_ascii)->click();
    if (++m_toggles % 2 == 0)
        m_showTime->click();
}

// The single way out of a run. An empty reason means the planned end, any other text an early one.
// The first call wins, and m_finishing holds back the delayed steps still to come.
void SoakRun::finish(const QString &earlyReason)
{
    if (m_finishing)
        return;
    m_finishing = true;
    m_report->endedEarly = !earlyReason.isEmpty();
    m_report->endReason = earlyReason;
    for (QTimer *timer : {m_sampleTimer, m_progressTimer, m_toggleTimer, m_endTimer, m_stormTimer, m_readSetTimer,
                          m_writeSetTimer})
        if (timer)
            timer->stop();
    // With auto-read off no new request follows, and the wait below gives the last one time to be
    // answered before anything is counted.
    if (m_autoRead->isChecked())
        m_autoRead->click();
    QTimer::singleShot(kDrainMs, this, &SoakRun::drained);
}

void SoakRun::checkRecords()
{
    SoakReport &r = *m_report;
    // Both are stopped before the files are opened, so that their last lines are complete on disk.
    m_window->valueHistory()->stopRecording();
    m_window->trafficRecorder()->stopLog();
    QFile recording(m_recordingPath);
    if (!recording.open(QIODevice::ReadOnly))
        r.recordingFault = QStringLiteral("cannot read %1").arg(m_recordingPath);
    else
        r.recordingFault = checkRecording(recording.readAll(), m_recordedPolls, &r.recordingRows);
    QFile log(m_logPath);
    if (!log.open(QIODevice::ReadOnly))
        r.logFault = QStringLiteral("cannot read %1").arg(m_logPath);
    else
        r.logFault = checkTrafficLog(log.readAll(), m_received, &r.logRxLines);

    // Every sample the store holds is a value the window showed for that row.
    const TrendStore &store = m_window->valueHistory()->store();
    // An empty store has no first or last time, and then the loop below does not run.
    const auto first = store.firstTime();
    const auto last = store.lastTime();
    for (int v = 0; v < store.valueCount() && first && last; ++v) {
        r.trendSamples += store.sampleCount(v);
        for (const TrendStore::Sample &sample : store.samples(v, *first, *last)) {
            // Looked up by the same bit pattern that setUp() stored for each value shown. Gaps
            // carry no value and are passed over; the first sample not found is the one reported.
            quint64 bits = 0;
            std::memcpy(&bits, &sample.value, sizeof bits);
            if (!sample.isGap() && !m_shownBits.value(v).contains(bits) && r.trendFault.isEmpty())
                r.trendFault = QStringLiteral("value %1 holds %2, never shown for that row").arg(v).arg(sample.value);
        }
    }
    // About 8 bytes a sample, and the chunk each value has begun.
    r.trendBytes = store.memoryBytes();
    // Allows 16 bytes a sample, twice what is expected, plus one full chunk for each value. Ten
    // values without any samples may thus take 160 * kChunkSamples bytes.
    r.trendBound = 16 * (r.trendSamples + qint64(TrendStore::kChunkSamples) * store.valueCount());
    if (r.trendBytes > r.trendBound && r.trendFault.isEmpty())
        r.trendFault = QStringLiteral("%1 bytes for %2 samples, over the bound").arg(r.trendBytes).arg(r.trendSamples);
}

void SoakRun::drained()
{
    m_watch.check(nowMs());
    SoakReport &r = *m_report;
    // The drain counts towards the time: a run of 600 s reports about 600.6.
    r.seconds = double(nowMs()) / 1000.0;
    // Memory is read before checkRecords() loads both files whole, which would otherwise look like
    // growth.
    r.rssEnd = ProcessStats::rssBytes();
    r.anonEnd = ProcessStats::anonRssBytes();
    r.heapEnd = ProcessStats::heapInUseBytes();
    if (m_warm) {
        m_rssSamples.append({double(nowMs()) / 1000.0, ProcessStats::mebibytes(r.rssEnd)});
        // The samples are a second apart and may miss a short peak that the process statistics
        // caught, so the highest of the three is taken.
        r.rssPeak = qMax(qMax(m_peakSample, r.rssEnd), ProcessStats::peakRssBytes());
        r.rssSlopeMiBPerHour = slopePerHour(m_rssSamples);
    } else {
        // Ended inside the warm-up: no steady state to compare with.
        r.rssStart = -1;
        r.anonStart = -1;
        // Set equal to the end so that the text shows a heap change of zero. The -1 for the
        // anonymous memory makes failures() leave out the growth limit.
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

    // Counted with the port open, as at the end of the warm-up; a closed port would mean fewer
    // descriptors. Otherwise fdsEnd stays -1, which failures() reports unless the run ended early.
    if (!outageOpen() && m_window->comm()->isOpen()) {
        r.fdsEnd = openDescriptors();
        r.threadsEnd = threadCount();
    }
    checkRecords();
    r.reconnects = m_reconnects;
    r.deviceLives = m_deviceLives;
    r.outcomes = m_outcomes;
    r.setValuesChecked = m_params->valuesChecked();
    r.setStrayValues = m_params->strayValuesTaken();
    // A device still running has its last counts added to those of the earlier lives. If the run
    // ended in the middle of an outage, endDeviceLife() has already added everything.
    if (m_device) {
        r.device = stopDevice(&r.deviceError);
        if (r.device) {
            addStats(m_sentBefore, *r.device);
            r.device = m_sentBefore;
        }
    } else {
        r.device = m_sentBefore;
    }
    // One life without counts makes the sum useless, so device is emptied and failures() reports
    // the collected reasons instead.
    r.deviceError += m_deviceErrors;
    if (!m_deviceErrors.isEmpty())
        r.device.reset();
    if (m_window->comm()->isOpen())
        m_connect->click();
    m_loop.quit();
}

// Notes a fault without ending the run, and prints it at once because the report comes much later
// and names just the first in its verdict.
void SoakRun::setFault(const QString &what)
{
    m_report->setFaults << QStringLiteral("at %1 s: %2").arg(double(nowMs()) / 1000.0, 0, 'f', 1).arg(what);
    std::fprintf(stderr, "soak: parameter sets: %s\n", qPrintable(m_report->setFaults.last()));
}

// Closes one box the window put up in answer to a parameter job and returns its text, or an empty
// string when there is none. A box that noteMessageBoxes() has already counted as unexpected is
// passed over here, so callers take the message right after the step that raises it.
QString SoakRun::takeMessage()
{
    // The newest first: a "port lost" notice may stand behind it, and stays for noteMessageBoxes.
    const QList<QMessageBox *> boxes = m_window->findChildren<QMessageBox *>(QStringLiteral("messageBox"));
    for (auto it = boxes.crbegin(); it != boxes.crend(); ++it) {
        QMessageBox *box = *it;
        if (!box->isVisible() || m_boxesSeen.contains(box) || box->text().contains(QStringLiteral("已断开")))
            continue;
        const QString text = box->text();
        box->close();
        return text;
    }
    return QString();
}

void SoakRun::scheduleSetJob(bool writes, int afterMs)
{
    // A reference to the member pointer, so the timer made below is stored there. Reads and writes
    // have one timer each, connected once; starting it again replaces the time still pending.
    QTimer *&timer = writes ? m_writeSetTimer : m_readSetTimer;
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, writes] { startSetJob(writes); });
    }
    timer->start(afterMs);
}

void SoakRun::startSetJob(bool writes)
{
    // With kSetJobLimitMs at 120 s, a 600 s run starts no job after 480 s. Nothing is scheduled
    // again on this path, so the chain of jobs ends here.
    if (m_finishing || nowMs() + kSetJobLimitMs > qint64(m_options.seconds) * 1000)
        return;
    // As a user would: not while the lamp says the line is away, nor over another job.
    if (outageOpen() || !m_window->comm()->isOpen() || m_job) {
        scheduleSetJob(writes, kSetRetryMs);
        return;
    }
    if (writes) {
        // Takes the pages in turn, three pages giving 0, 1, 2, 0 and so on. The counter moves on
        // even when a page has nothing to write, so the next try reaches another page. The count
        // is not 0 here: no job is scheduled without pages.
        const int page = m_nextWritePage++ % m_paramPages->count();
        if (!startPageWrite(page)) {
            scheduleSetJob(true, m_options.writeSetSeconds * 1000);
            return;
        }
        ++m_report->setWrites;
    } else {
        // The menu entry means "read all pages".
        if (!chooseFromContextMenu(m_window.get(), m_paramPages->tabButton(0), QStringLiteral("paramSetMenu"),
                                   QStringLiteral("读取全部页"))) {
            setFault(QStringLiteral("the pages' menu offered no 读取全部页"));
            return;
        }
        ++m_report->setReads;
    }
    // The window starts the job itself and does not hand it over, so the running one is looked for
    // among its children right after the click.
    for (ParamJobRunner *job : m_window->findChildren<ParamJobRunner *>())
        if (job->isRunning())
            m_job = job;
    if (!m_job) {
        setFault(QStringLiteral("no job ran for the %1").arg(writes ? QStringLiteral("page write") : QStringLiteral("read")));
        return;
    }
    m_jobWrites = writes;
    m_jobStartedMs = nowMs();
    m_params->jobStarted(m_job->tasks());
    connect(m_job, &ParamJobRunner::rowFinished, this, [this](const ParamResult &result) {
        // Just a missing answer or a read-back that differs counts as failed; any other outcome
        // counts as good.
        const bool good = result.outcome != ParamOutcome::NoAnswer && result.outcome != ParamOutcome::Mismatch;
        ++(good ? m_report->setRowsGood : m_report->setRowsFailed);
        // A row ends while the window handles the chunk that finished it, before this run has
        // seen that chunk: judged once it has, a stray line in that very chunk counts as heard.
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                const QString fault = m_params->rowFinished(result);
                if (!fault.isEmpty())
                    setFault(fault);
            },
            Qt::QueuedConnection);
    });
    // Queued, as the window's own end of the job is: that one has put up its summary by then.
    connect(m_job, &ParamJobRunner::finished, this, &SoakRun::setJobEnded, Qt::QueuedConnection);
}

// Returns true once the preview's accept button has been clicked and a job is expected. False
// means that the page had nothing to change or that a fault was noted on the way; no write was
// started then.
bool SoakRun::startPageWrite(int page)
{
    // Each writable row of the page gets another value the device will take, typed as a user does.
    int typed = 0;
    QStringList typedValues;
    const PageRows &rows = m_window->rows();
    for (int r : rows.rowsOf(RowKind::Param)) {
        if (rows.at(r).page != page)
            continue;
        ParamBox *box = m_window->rowWidgets().value(r).box;
        // Rows without a box, without a next value, or whose next value is the one already there
        // are skipped: they would not appear among the changes in the preview.
        const auto next = box ? m_params->nextValue(rows.at(r), box->value()) : std::nullopt;
        if (!next || *next == box->value())
            continue;
        if (QComboBox *choice = box->choice()) {
            choice->setCurrentIndex(choice->findData(*next));
        } else {
            // The old text is selected so that the first key replaces it. Real key events let the
            // edit field accept or refuse each character as it would for a user.
            box->edit()->selectAll();
            QTest::keyClicks(box->edit(), *next);
        }
        if (box->value() != *next)
            setFault(QStringLiteral("%1 (%2) holds \"%3\" after \"%4\" was typed")
                         .arg(rows.at(r).caption)
                         .arg(rows.at(r).addr)
                         .arg(box->value(), *next));
        // Kept in row order, because the list is compared with the preview's table line by line.
        typedValues << *next;
        ++typed;
    }
    if (typed == 0)
        return false;
    auto *content = qobject_cast<QScrollArea *>(m_paramPages->page(page));
    if (!content || !chooseFromContextMenu(m_window.get(), content->widget(), QStringLiteral("paramSetMenu"),
                                           QStringLiteral("写入本页全部…"))) {
        setFault(QStringLiteral("page %1's menu offered no 写入本页全部…").arg(page));
        return false;
    }
    // Looked up right after the menu choice. When the window refuses to show a preview it says why
    // in a box, and taking that text both explains the fault and closes the box.
    QDialog *preview = m_window->findChild<QDialog *>(QStringLiteral("paramSetPreview"));
    if (!preview) {
        setFault(QStringLiteral("page %1: no preview, the window said \"%2\"").arg(page).arg(takeMessage()));
        return false;
    }
    // Found by its role, not its label, so the wording on the button does not matter.
    QPushButton *write = nullptr;
    if (auto *buttons = preview->findChild<QDialogButtonBox *>())
        for (QAbstractButton *b : buttons->buttons())
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                write = qobject_cast<QPushButton *>(b);
    if (!write || !write->isEnabled()) {
        auto *intro = preview->findChild<QLabel *>(QStringLiteral("paramSetPreviewIntro"));
        setFault(QStringLiteral("page %1: the preview refused the values typed: %2")
                     .arg(page)
                     .arg(intro ? intro->text() : QString()));
        // Closes the preview, which would otherwise stay open over the window for the rest of the
        // run.
        preview->reject();
        return false;
    }
    // What the user changed is what the page write offers, row for row.
    QStringList offered;
    if (auto *table = preview->findChild<QTableWidget *>())
        for (int i = 0; i < table->rowCount(); ++i)
            offered << (table->item(i, 2) ? table->item(i, 2)->text() : QString());
    // A difference is noted as a fault, but the write still goes ahead with what the preview
    // holds.
    if (offered != typedValues)
        setFault(QStringLiteral("page %1: typed %2, the preview offers %3")
                     .arg(page)
                     .arg(typedValues.join(QLatin1Char(' ')), offered.join(QLatin1Char(' '))));
    std::printf("[%6.0f s] page %d: typed %s\n", double(nowMs()) / 1000.0, page, qPrintable(typedValues.join(QLatin1Char(' '))));
    write->click();
    return true;
}

// Closes the job's books in the watch, takes the summary box away before sample() can count it as
// unexpected, and schedules the next job of the same kind. A finished read is also saved to a file
// and checked.
void SoakRun::setJobEnded()
{
    m_params->jobFinished();
    const QString summary = takeMessage();
    std::printf("[%6.0f s] parameter %s: %s\n", double(nowMs()) / 1000.0,
                m_jobWrites ? "page write" : "read of every page", qPrintable(QString(summary).replace(QLatin1Char('\n'), QStringLiteral("; "))));
    std::fflush(stdout);
    const bool wrote = m_jobWrites;
    // Cleared so that sample() stops timing the job and startSetJob() may start another.
    m_job = nullptr;
    if (!wrote)
        saveAndCheckSet();
    // Writes follow at a fixed interval after the end of the last. Reads vary between half and one
    // and a half times theirs: 60 s gives 60 * 500 to 60 * 1499, or 30000 to 89940 ms, so the two
    // kinds drift against each other.
    if (!m_finishing)
        scheduleSetJob(wrote, wrote ? m_options.writeSetSeconds * 1000
                                    : int(m_options.readSetSeconds * (500 + m_random.bounded(1000u))));
}

// Saves the set through the window's menu and file dialog, reads the file back and lets the
// parameter watch compare its rows. A refused save is counted, not treated as a fault.
void SoakRun::saveAndCheckSet()
{
    const QString path = m_appDir.filePath(QStringLiteral("set.csv"));
    QFile::remove(path); // else the dialog asks whether to replace it
    if (!chooseFromContextMenu(m_window.get(), m_paramPages->tabButton(0), QStringLiteral("paramSetMenu"),
                               QStringLiteral("保存参数…"))) {
        setFault(QStringLiteral("the pages' menu offered no 保存参数…"));
        return;
    }
    // Two rows of one parameter that disagree (a stray "$" line of the noise went to one box, or
    // a row went unanswered) are refused before any file is asked for.
    QString said = takeMessage();
    // A message at this point means the window refused, and no dialog is waiting to be answered.
    if (said.isEmpty() && !acceptFileDialog(m_window.get(), path)) {
        setFault(QStringLiteral("no file dialog to save the set"));
        return;
    }
    if (said.isEmpty())
        said = takeMessage();
    // The file itself tells whether the save worked: the old one was removed above, so one found
    // here was written just now.
    if (!QFileInfo::exists(path)) {
        ++m_report->setSavesRefused;
        std::printf("[%6.0f s] the set was not saved: %s\n", double(nowMs()) / 1000.0, qPrintable(said));
        return;
    }
    ++m_report->setSaves;
    // Holds either an error text or the set that was read; the text is ruled out before std::get
    // takes the set.
    auto read = readParamSetFile(path, m_modbusParamPages);
    if (const auto *error = std::get_if<QString>(&read)) {
        setFault(QStringLiteral("the saved set does not read back: %1").arg(*error));
        return;
    }
    const QString fault = m_params->checkSaved(std::get<ParamSetFile>(read).rows);
    if (!fault.isEmpty())
        setFault(fault);
}
