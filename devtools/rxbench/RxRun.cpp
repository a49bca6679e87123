/*
 * Runs one case against the real main window and prints what it cost. setUp() opens the window on
 * the pty, and begin() starts a chain of timers: start-up, idle measurement, then either the idle
 * report or streaming. During streaming, onChunk counts and checks the bytes while onWriterDone
 * learns how many were sent; whichever sees the totals meet calls onCaughtUp, and a timeout does
 * so otherwise. After a short settling time finish() reads memory and prints the report. The end
 * is announced through finished() with the exit code.
 */
#include "RxRun.h"

#include "Chunker.h"
#include "EventProfile.h"
#include "ProcessStats.h"
#include "SerialComm.h"
#include "StallMonitor.h"
#include "TForm_Main.h"
#include "WindowDriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace ProcessStats;

namespace {

// Time between the last byte and the memory readings.
constexpr int kSettleMs = 500;
constexpr int kStartUpMs = 1000;
// Spacing of the points in m_progress, 1 ms. It bounds the list at about 1000 points per second
// however small the chunks are.
constexpr qint64 kProgressStepNs = 1000000;

// Data volumes and rates count in MB of 10^6 bytes, memory in MiB.
double megabytes(qint64 bytes)
{
    return double(bytes) / 1e6;
}

QString mebibytesText(qint64 bytes)
{
    return QString::number(mebibytes(bytes), 'f', 1);
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

void printLine(const QString &text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

} // namespace

// writer and app are borrowed and must outlive this object. The monitor and the timers are
// children of it and go with it. Nothing is started here; the timers wait for startStreaming() and
// onWriterDone().
RxRun::RxRun(const RxOptions &options, const RxCase &rxCase, const QString &slavePath, StreamWriter *writer,
             ProfilingApplication *app)
    : m_options(options)
    , m_case(rxCase)
    , m_slavePath(slavePath)
    , m_writer(writer)
    , m_app(app)
    , m_pattern(rxCase.hex ? StreamPattern::Kind::Binary : StreamPattern::Kind::Lines)
    , m_stalls(new StallMonitor(this))
    , m_rssTimer(new QTimer(this))
    , m_drainTimeout(new QTimer(this))
{
    m_rssTimer->setInterval(1000);
    connect(m_rssTimer, &QTimer::timeout, this, [this] { m_rssEverySecond.append(rssBytes()); });
    m_drainTimeout->setSingleShot(true);
    // Giving up takes the same path as success, so a run that stalls still gets a full report.
    connect(m_drainTimeout, &QTimer::timeout, this, [this] { onCaughtUp(false); });
}

RxRun::~RxRun()
{
    // setUp() creates the window without a parent, so it has to be deleted here.
    delete m_window;
}

// Returns the folder the window should load from; an empty string means failure, and setUp() stops
// on it.
QString RxRun::prepareAppDir(QString *error)
{
    if (m_options.banner)
        return m_options.appDir;
    // Without banner.jpg the window shows no ripple, so its own cost drops out.
    const QString config = m_options.appDir + QStringLiteral("/config.xml");
    // QFile::copy does not overwrite, so a second call on the same object would fail here.
    if (!m_bannerlessDir.isValid() || !QFile::copy(config, m_bannerlessDir.filePath(QStringLiteral("config.xml")))) {
        *error = QStringLiteral("cannot copy %1 into a temporary folder").arg(config);
        return QString();
    }
    return m_bannerlessDir.path();
}

// Has to succeed before begin(). The prefill is emitted before onChunk is connected, so those
// bytes reach the window but never the counters or the pattern check; 5000 bytes go out as 2048,
// 2048 and 904. Direct connections run in the order they were made, which is why onChunk,
// connected last, sees a chunk after the window has dealt with it.
bool RxRun::setUp(QString *error)
{
    const QString appDir = prepareAppDir(error);
    if (appDir.isEmpty())
        return false;
    m_window = new TForm_Main(appDir);
    m_window->show();
    // Until the window is exposed it does not paint, and painting is part of the cost being
    // measured.
    if (!QTest::qWaitForWindowExposed(m_window)) {
        *error = QStringLiteral("the window was never exposed");
        return false;
    }
    WindowDriver driver(m_window);
    if (!driver.messages().isEmpty()) {
        *error = QStringLiteral("the window shows a message: %1").arg(driver.messages().join(QLatin1Char(' ')));
        return false;
    }

    auto *baud = driver.control<QComboBox>("cbb_Baud");
    auto *stamps = driver.control<QCheckBox>("chk_showDT");
    auto *autoClear = driver.control<QCheckBox>("chk_autoClearRxmmo");
    auto *ascii = driver.control<QRadioButton>("rbtn_Ascii");
    auto *hex = driver.control<QRadioButton>("rbtn_Hex");
    auto *autoRead = driver.control<QCheckBox>("chb_AutoRead");
    // The controls are looked up by object name, so renaming one in the window ends the run here
    // with its name in the error.
    if (!baud || !stamps || !autoClear || !ascii || !hex || !autoRead) {
        *error = driver.missingControls();
        return false;
    }

    (m_case.hex ? hex : ascii)->setChecked(true);
    stamps->setChecked(m_case.stamps);
    autoClear->setChecked(m_case.autoClear);
    autoRead->setChecked(false);
    baud->setEditText(QStringLiteral("115200"));
    if (!driver.connectTo(m_slavePath) || !m_window->comm()->isOpen()) {
        // A missing control explains a failed connection better than the window's messages, so it
        // takes precedence.
        const QString why = driver.missingControls().isEmpty() ? driver.messages().join(QLatin1Char(' '))
                                                               : driver.missingControls();
        *error = QStringLiteral("the window did not open %1%2")
                     .arg(m_slavePath, why.isEmpty() ? QString() : QStringLiteral(": ") + why);
        return false;
    }
    // As if they had come from the port: the window's own handler shows them, so the area is
    // built the way a long run builds it. The start-up and idle phases let the display settle.
    for (qint64 left = m_options.prefill; left > 0; left -= Chunker::kChunkSize)
        emit m_window->comm()->receiveData(QByteArray(int(qMin<qint64>(left, Chunker::kChunkSize)), '\x5A'));
    // Counted where the window gets its data, after its own handler has run.
    connect(m_window->comm(), &SerialComm::receiveData, this, &RxRun::onChunk);
    return true;
}

// Returns at once; the rest happens in the event loop, which the caller must run until finished()
// is emitted.
void RxRun::begin()
{
    // The first paints and font loads after connecting are start-up, not idling.
    QTimer::singleShot(kStartUpMs, this, &RxRun::measureIdle);
}

void RxRun::measureIdle()
{
    const double idleCpu = processCpuSeconds();
    const qint64 idleStart = monotonicNs();
    // The timer may fire late, so the CPU time is divided by the time that really passed, not by
    // the option. For example, 0.05 s of CPU over 2 s gives 2.5 %.
    QTimer::singleShot(int(m_options.idleSeconds * 1000), this, [this, idleCpu, idleStart] {
        m_idleCpuPercent = 100 * (processCpuSeconds() - idleCpu) / (double(monotonicNs() - idleStart) / 1e9);
        if (m_case.idle())
            finishIdle();
        else
            startStreaming();
    });
}

// The writer never gets its go() in an idle case, so there is nothing to verify and the exit code
// is 0.
void RxRun::finishIdle()
{
    printLine(QStringLiteral("rxbench: window connected, no data, %1 s, banner %2")
                  .arg(m_options.idleSeconds)
                  .arg(m_options.banner ? QStringLiteral("on") : QStringLiteral("off")));
    printLine(QStringLiteral("  idle               : CPU %1 % of one core, RSS %2 MiB")
                  .arg(fixed(m_idleCpuPercent, 1), mebibytesText(rssBytes())));
    const QString none = QStringLiteral("-");
    // Same eleven columns as the row in report(), with the idle CPU in the place of the streaming
    // CPU, the sixth.
    const QStringList row{QStringLiteral("%1, banner %2, %3 s")
                              .arg(m_case.title(), m_options.banner ? QStringLiteral("on") : QStringLiteral("off"))
                              .arg(m_options.idleSeconds),
                          none, none, none, none, fixed(m_idleCpuPercent, 1), none, none, none, none, none};
    printLine(QStringLiteral("@row\t") + row.join(QLatin1Char('\t')));
    if (auto *button = WindowDriver(m_window).control<QPushButton>("btn_Connect"))
        button->click();
    emit finished(0);
}

void RxRun::startStreaming()
{
    m_rssStart = rssBytes();
    // If the peak cannot be reset, it also covers start-up, and report() says so next to the
    // figure.
    m_peakIsPhase = resetPeakRss();
    // Lets the event loop wait for the writer's result, so the GUI thread stays free to receive
    // data meanwhile.
    m_writerDone = new QSocketNotifier(m_writer->resultFd(), QSocketNotifier::Read, this);
    connect(m_writerDone, &QSocketNotifier::activated, this, &RxRun::onWriterDone);
    m_streaming = true;
    // One point per millisecond plus a second in reserve, 11000 for a 10 s run, so the list should
    // not have to grow while measuring.
    m_progress.reserve(int(m_options.seconds * 1000) + 1000);
    // The clocks are read as late as possible, after the preparations above, so these do not count
    // as streaming cost.
    m_startGuiCpu = threadCpuSeconds();
    m_startSystemCpu = processSystemSeconds();
    m_startCpu = processCpuSeconds();
    m_startNs = monotonicNs();
    // Gives the list a first point. onChunk and onCaughtUp read the last entry without checking
    // for an empty list, and if no byte arrives the end time equals the start.
    m_progress.append({m_startNs, 0});
    m_stalls->start();
    m_rssTimer->start();
    // This function runs inside a timer event that began before recording, so that delivery itself
    // is not charged.
    m_app->setRecording(m_options.profile);
    // Must stay last: bytes that arrive before m_streaming is set would be dropped by onChunk, and
    // the pattern check would lose its place.
    m_writer->go();
}

void RxRun::onChunk(const QByteArray &chunk)
{
    if (!m_streaming)
        return;
    // Checking ends at the first bad byte, since only its position is reported. m_received is
    // still the offset of the chunk's start here: with 4096 bytes before it and a mismatch at 10,
    // the position is 4106.
    if (m_mismatchAt < 0) {
        const qsizetype at = m_pattern.firstMismatch(chunk, m_received);
        if (at >= 0)
            m_mismatchAt = qint64(m_received) + at;
    }
    m_received += quint64(chunk.size());
    ++m_chunks;
    const qint64 now = monotonicNs();
    // Within 1 ms of the last point only its byte count is updated and its time stays, so times
    // taken from the list are up to 1 ms early.
    if (now - m_progress.constLast().ns >= kProgressStepNs)
        m_progress.append({now, m_received});
    else
        m_progress.last().received = m_received;
    // m_sent holds real figures only once the writer has finished. The test is >= so that surplus
    // bytes also end the run; allReceived() then rejects them.
    if (m_writerFinished && m_received >= m_sent.sent)
        onCaughtUp(true);
}

void RxRun::onWriterDone()
{
    // Switched off first, as a descriptor that stays readable would trigger it again. deleteLater
    // is needed because this slot runs inside the notifier's own signal.
    m_writerDone->setEnabled(false);
    m_writerDone->deleteLater();
    m_writerDone = nullptr;
    if (!m_writer->readResult(&m_sent)) {
        printLine(QStringLiteral("rxbench: the writer process gave no result"));
        // Without the sent total nothing can be compared, so the run ends with code 2 and no
        // report.
        emit finished(2);
        return;
    }
    m_writerFinished = true;
    // Often the window still has data to take when the writer stops. The drain time counts from
    // here, not from the start of the run, and later chunks complete the run through onChunk.
    if (m_received >= m_sent.sent)
        onCaughtUp(true);
    else
        m_drainTimeout->start(int(m_options.drainTimeoutSeconds * 1000));
}

void RxRun::onCaughtUp(bool complete)
{
    // Can be reached again while settling, by a surplus chunk; only the first call counts.
    if (m_finishing)
        return;
    m_finishing = true;
    // The time of the last data, not of this call, so after a timeout the vain wait is not part of
    // the busy time.
    m_endNs = m_progress.constLast().ns;
    // Read before the settling time, so that CPU spent there is left out. m_streaming stays true
    // on purpose of the count: surplus bytes arriving meanwhile still show up as EXTRA.
    m_cpu = processCpuSeconds() - m_startCpu;
    m_guiCpu = threadCpuSeconds() - m_startGuiCpu;
    m_systemCpu = processSystemSeconds() - m_startSystemCpu;
    m_app->setRecording(false);
    m_caughtUp = complete;
    m_drainTimeout->stop();
    // Let the last display update happen before the memory is read.
    QTimer::singleShot(kSettleMs, this, &RxRun::finish);
}

void RxRun::finish()
{
    m_rssTimer->stop();
    m_stalls->blockSignals(true);
    m_rssEnd = rssBytes();
    m_peakRss = peakRssBytes();
    auto *rx = WindowDriver(m_window).control<QPlainTextEdit>("mmo_RX");
    // characterCount includes the final paragraph separator, so an empty document counts 1 and
    // shows as 0. -1 means that the control was not found.
    m_shownCharacters = rx ? rx->document()->characterCount() - 1 : -1;
    m_shownBlocks = rx ? rx->document()->blockCount() : -1;
    // Closed before the button is clicked below, so nothing that arrives from here on changes the
    // counters.
    m_streaming = false;
    report();
    if (auto *button = WindowDriver(m_window).control<QPushButton>("btn_Connect"))
        button->click();
    emit finished(allReceived() ? 0 : 1);
}

// Being caught up only means at least as many bytes as sent, hence the separate test for equality.
bool RxRun::allReceived() const
{
    return m_caughtUp && m_received == m_sent.sent && m_mismatchAt < 0 && m_sent.error == 0;
}

// Finds the last point at or before ns. With points at 0, 5 and 9 ms holding 0, 1000 and 3000
// bytes, 7 ms gives 1000 and 9 ms gives 3000; a time before the first point gives 0. The search
// needs ascending times, which onChunk ensures by only appending later ones.
quint64 RxRun::receivedAt(qint64 ns) const
{
    const auto after = std::upper_bound(m_progress.cbegin(), m_progress.cend(), ns,
                                        [](qint64 t, const Progress &p) { return t < p.ns; });
    return after == m_progress.cbegin() ? 0 : (after - 1)->received;
}

void RxRun::report()
{
    const double busySeconds = double(m_endNs - m_startNs) / 1e9;
    // Compares a time from the writer process with one taken here, so both must come from the same
    // clock.
    const double sendSeconds = double(m_sent.endNs - m_startNs) / 1e9;
    const double receivedMb = megabytes(qint64(m_received));
    // Uses the writer's own duration, while the window rate below runs on to the last received
    // byte. 20 MB sent in 10 s and received after 12.5 s give 2 and 1.6 MB/s.
    const double takenRate = m_sent.seconds() > 0 ? megabytes(qint64(m_sent.sent)) / m_sent.seconds() : 0;
    const double windowRate = busySeconds > 0 ? receivedMb / busySeconds : 0;
    const double cpuPerMb = receivedMb > 0 ? m_cpu / receivedMb : 0;
    const double cpuPercent = busySeconds > 0 ? 100 * m_cpu / busySeconds : 0;
    // Both counts are made signed first, because an unsigned difference would wrap if the window's
    // count were the larger one.
    const qint64 behind = qint64(m_sent.sent) - qint64(receivedAt(m_sent.endNs));

    // The first match wins, from cause to effect: a failed writer or a corrupt byte is named even
    // if bytes are missing as well.
    QString verdict;
    if (m_sent.error != 0)
        verdict = QStringLiteral("WRITER FAILED (errno %1)").arg(m_sent.error);
    else if (m_mismatchAt >= 0)
        verdict = QStringLiteral("CORRUPT from byte %1").arg(m_mismatchAt);
    else if (!m_caughtUp)
        verdict = QStringLiteral("NOT CAUGHT UP within %1 s: %2 bytes missing")
                      .arg(m_options.drainTimeoutSeconds)
                      .arg(qint64(m_sent.sent) - qint64(m_received));
    else if (m_received != m_sent.sent)
        verdict = QStringLiteral("EXTRA %1 bytes").arg(qint64(m_received) - qint64(m_sent.sent));
    else
        verdict = QStringLiteral("all received, pattern verified");

    QStringList rssSeries;
    // One sample per second from the start of streaming until finish(), so the drain and settling
    // time are in the series too.
    for (qint64 rss : m_rssEverySecond)
        rssSeries << mebibytesText(rss);

    printLine(QStringLiteral("rxbench: %1, %2 s, banner %3")
                  .arg(m_case.title())
                  .arg(m_options.seconds)
                  .arg(m_options.banner ? QStringLiteral("on") : QStringLiteral("off")));
    printLine(QStringLiteral("  idle before data   : CPU %1 % of one core").arg(fixed(m_idleCpuPercent, 1)));
    printLine(QStringLiteral("  sent into the pty  : %1 B in %2 s = %3 MB/s taken from the pty")
                  .arg(m_sent.sent)
                  .arg(fixed(m_sent.seconds(), 2), fixed(takenRate, 2)));
    printLine(QStringLiteral("  received by window : %1 B in %2 chunks (avg %3 B) - %4")
                  .arg(m_received)
                  .arg(m_chunks)
                  .arg(fixed(m_chunks ? double(m_received) / double(m_chunks) : 0, 0), verdict));
    printLine(QStringLiteral("  window behind      : %1 B when sending stopped; caught up %2 s after sending stopped")
                  .arg(behind)
                  .arg(fixed(busySeconds - sendSeconds, 2)));
    printLine(QStringLiteral("  window rate        : %1 MB/s (received / %2 s from the first byte sent to the last one shown)")
                  .arg(fixed(windowRate, 2), fixed(busySeconds, 2)));
    // The share of the other threads is the process total minus the GUI thread. Kernel time is a
    // part of the total, not an addition to it.
    printLine(QStringLiteral("  CPU                : %1 s = %2 s/MB = %3 % of one core "
                             "(GUI thread %4 s, other threads %5 s; in the kernel %6 s)")
                  .arg(fixed(m_cpu, 2), fixed(cpuPerMb, 3), fixed(cpuPercent, 1), fixed(m_guiCpu, 2),
                       fixed(m_cpu - m_guiCpu, 2), fixed(m_systemCpu, 2)));
    printLine(QStringLiteral("  event loop         : longest stall %1 ms beyond the %2 ms tick (GUI thread busy %3 ms "
                             "of it), %4 stalls of %5 ms or more; most GUI-thread CPU between two ticks %6 ms")
                  .arg(fixed(m_stalls->longestMs(), 1))
                  .arg(StallMonitor::kIntervalMs)
                  .arg(fixed(m_stalls->longestCpuMs(), 1))
                  .arg(m_stalls->longStalls())
                  .arg(StallMonitor::kLongStallMs)
                  .arg(fixed(m_stalls->longestBusyMs(), 1)));
    printLine(QStringLiteral("  RSS (MiB)          : start %1, end %2, peak %3%4")
                  .arg(mebibytesText(m_rssStart), mebibytesText(m_rssEnd), mebibytesText(m_peakRss),
                       m_peakIsPhase ? QString() : QStringLiteral(" (since process start)")));
    printLine(QStringLiteral("  RSS each second    : %1").arg(rssSeries.join(QLatin1Char(' '))));
    printLine(QStringLiteral("  receive area       : %1 characters in %2 lines").arg(m_shownCharacters).arg(m_shownBlocks));
    if (m_options.profile) {
        printLine(QStringLiteral("  CPU by event, GUI thread first (outermost deliveries over 1 % of the GUI thread's time):"));
        // With 8 s of GUI-thread CPU, entries below 80 ms are left out.
        for (const QString &line : m_app->report(m_guiCpu, 0.01))
            printLine(QStringLiteral("    ") + line);
    }

    // One tab-separated row for the summary table of a multi-run invocation.
    const QStringList row{m_case.title(),
                          fixed(takenRate, 2),
                          fixed(windowRate, 2),
                          allReceived() ? QStringLiteral("yes") : QStringLiteral("NO"),
                          fixed(cpuPerMb, 3),
                          fixed(cpuPercent, 1),
                          fixed(m_stalls->longestMs(), 1),
                          fixed(m_stalls->longestBusyMs(), 1),
                          mebibytesText(m_rssStart),
                          mebibytesText(m_rssEnd),
                          mebibytesText(m_peakRss)};
    printLine(QStringLiteral("@row\t") + row.join(QLatin1Char('\t')));
}
