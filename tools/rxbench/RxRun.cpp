/*
 * Runs one case through the real main window and measures it. setUp() has to succeed before
 * begin(), which times the idle window and then lets the writer go. From there chunks arriving
 * from the port and the writer's result race each other: whichever completes the byte count calls
 * onDrained(), or else the drain timer does. After a short settling time report() prints the
 * figures, and finished() carries 0 for a good run, 1 for a bad one and 2 when the writer gave no
 * result.
 */
#include "RxRun.h"

#include "ProcessStats.h"
#include "SerialComm.h"
#include "StallMonitor.h"
#include "TForm_Main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <cstdio>

using namespace ProcessStats;

namespace {

// setUp() takes this caption on the connect button as a sign that the port is open, so it must
// match the window's text exactly.
const QString kDisconnectCaption = QStringLiteral("断开端口");
constexpr int kSettleMs = 500;

// The type has to match as well as the name: a widget of another class counts as missing. With
// several missing, *error names the last one looked up.
template <typename W>
W *control(QWidget *window, const char *name, QString *error)
{
    W *w = window->findChild<W *>(QLatin1String(name));
    if (!w)
        *error = QStringLiteral("the window has no %1").arg(QLatin1String(name));
    return w;
}

QString megabytesText(qint64 bytes)
{
    return QString::number(megabytes(bytes), 'f', 1);
}

// Flushed line by line, since stdout is block-buffered when it goes to a pipe and the lines would
// otherwise show up late.
void printLine(const QString &text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

} // namespace

// The pattern has to be of the kind the writer sends, or the check in onChunk() would report
// corruption at once: Binary for hex, Lines for text.
RxRun::RxRun(const RxOptions &options, const RxCase &rxCase, const QString &slavePath, StreamWriter *writer)
    : m_options(options)
    , m_case(rxCase)
    , m_slavePath(slavePath)
    , m_writer(writer)
    , m_pattern(rxCase.hex ? StreamPattern::Kind::Binary : StreamPattern::Kind::Lines)
    , m_stalls(new StallMonitor(this))
    , m_rssTimer(new QTimer(this))
    , m_drainTimeout(new QTimer(this))
{
    m_rssTimer->setInterval(1000);
    connect(m_rssTimer, &QTimer::timeout, this, [this] { m_rssEverySecond.append(rssBytes()); });
    m_drainTimeout->setSingleShot(true);
    connect(m_drainTimeout, &QTimer::timeout, this, [this] { onDrained(false); });
}

RxRun::~RxRun()
{
    // The window is created without a parent, so nothing else deletes it.
    delete m_window;
}

// Returns the folder the window is to start from; an empty string means failure. QFile::copy()
// doesn't overwrite, so the bannerless case works only once per object.
QString RxRun::prepareAppDir(QString *error)
{
    if (m_options.banner)
        return m_options.appDir;
    // Without banner.jpg the window shows no ripple, so its own cost drops out.
    const QString config = m_options.appDir + QStringLiteral("/config.xml");
    if (!m_bannerlessDir.isValid() || !QFile::copy(config, m_bannerlessDir.filePath(QStringLiteral("config.xml")))) {
        *error = QStringLiteral("cannot copy %1 into a temporary folder").arg(config);
        return QString();
    }
    return m_bannerlessDir.path();
}

bool RxRun::setUp(QString *error)
{
    const QString appDir = prepareAppDir(error);
    if (appDir.isEmpty())
        return false;
    m_window = new TForm_Main(appDir);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window)) {
        *error = QStringLiteral("the window was never exposed");
        return false;
    }
    // A message box at this point means that the window has something to complain about, so the
    // run ends before measuring anything.
    if (auto *box = m_window->findChild<QMessageBox *>(QStringLiteral("messageBox"))) {
        *error = QStringLiteral("the window shows a message: %1").arg(box->text());
        return false;
    }

    auto *port = control<QComboBox>(m_window, "cbb_Port", error);
    auto *baud = control<QComboBox>(m_window, "cbb_Baud", error);
    auto *connectButton = control<QPushButton>(m_window, "btn_Connect", error);
    auto *stamps = control<QCheckBox>(m_window, "chk_showDT", error);
    auto *autoClear = control<QCheckBox>(m_window, "chk_autoClearRxmmo", error);
    auto *ascii = control<QRadioButton>(m_window, "rbtn_Ascii", error);
    auto *hex = control<QRadioButton>(m_window, "rbtn_Hex", error);
    auto *autoRead = control<QCheckBox>(m_window, "chb_AutoRead", error);
    if (!port || !baud || !connectButton || !stamps || !autoClear || !ascii || !hex || !autoRead)
        return false;

    (m_case.hex ? hex : ascii)->setChecked(true);
    // The options are set before the connect click, so the case is in force from the first byte.
    stamps->setChecked(m_case.stamps);
    autoClear->setChecked(m_case.autoClear);
    autoRead->setChecked(false);
    // Set as edit text, so the path doesn't have to be among the entries of the list.
    port->setEditText(m_slavePath);
    baud->setEditText(QStringLiteral("115200"));
    connectButton->click();
    // Caption and port state must both say open. The text of a message box, if there is one, is
    // added to the error as the likely reason.
    if (connectButton->text() != kDisconnectCaption || !m_window->comm()->isOpen()) {
        auto *box = m_window->findChild<QMessageBox *>(QStringLiteral("messageBox"));
        *error = QStringLiteral("the window did not open %1%2")
                     .arg(m_slavePath, box ? QStringLiteral(": ") + box->text() : QString());
        return false;
    }
    // Counted where the window gets its data, after its own handler has run.
    connect(m_window->comm(), &SerialComm::receiveData, this, &RxRun::onChunk);
    return true;
}

// Returns at once; streaming starts from the timer when the idle time is over.
void RxRun::begin()
{
    const double idleCpu = processCpuSeconds();
    QElapsedTimer idle;
    idle.start();
    // The start values are captured by copy, as the locals are gone when the timer fires. 0.1 CPU
    // seconds in 2 s make 5 %.
    QTimer::singleShot(int(m_options.idleSeconds * 1000), this, [this, idleCpu, idle] {
        m_idleCpuPercent = 100 * (processCpuSeconds() - idleCpu) / (double(idle.nsecsElapsed()) / 1e9);
        startStreaming();
    });
}

// The seconds count from m_clock's start in startStreaming(), but the CPU time is the process
// total, so report() has to subtract m_startCpu.
RxRun::Sample RxRun::sample() const
{
    return {double(m_clock.nsecsElapsed()) / 1e9, processCpuSeconds(), m_received};
}

void RxRun::startStreaming()
{
    m_rssStart = rssBytes();
    // If the reset is refused, the peak also covers the time before streaming, and report() says
    // so next to the figure.
    m_peakIsPhase = resetPeakRss();
    m_writerDone = new QSocketNotifier(m_writer->resultFd(), QSocketNotifier::Read, this);
    connect(m_writerDone, &QSocketNotifier::activated, this, &RxRun::onWriterDone);
    // Set before the writer starts, because onChunk() drops everything that comes while this is
    // false.
    m_streaming = true;
    m_startGuiCpu = threadCpuSeconds();
    m_startCpu = processCpuSeconds();
    m_clock.start();
    m_stalls->restart();
    m_rssTimer->start();
    // Comes last, so the notifier, the baselines and the clock are in place before the first byte
    // is sent.
    m_writer->go();
}

void RxRun::onChunk(const QByteArray &chunk)
{
    if (!m_streaming)
        return;
    // Only the first mismatch is kept, and checking ends with it. The check needs the stream
    // offset of the chunk's first byte, so it must come before m_received grows: index 10 in a
    // chunk that starts at 4096 is reported as 4106.
    if (m_mismatchAt < 0) {
        const qsizetype at = m_pattern.firstMismatch(chunk, m_received);
        if (at >= 0)
            m_mismatchAt = qint64(m_received) + at;
    }
    m_received += quint64(chunk.size());
    ++m_chunks;
    // A null m_writerDone says that the writer has ended. Before that m_sent holds no total to
    // compare with.
    if (m_writerDone == nullptr && !m_finishing && m_received >= m_sent.sent)
        onDrained(true);
}

void RxRun::onWriterDone()
{
    // Sampled first, so the lag in the report is that of the moment when the end of sending was
    // noticed.
    m_sendEnd = sample();
    m_rssAtSendEnd = rssBytes();
    // The descriptor may stay readable, so the notifier is disabled to keep it from firing again.
    // It is deleted later because this slot runs from its own signal.
    m_writerDone->setEnabled(false);
    m_writerDone->deleteLater();
    m_writerDone = nullptr;
    if (!m_writer->readResult(&m_sent)) {
        printLine(QStringLiteral("rxbench: the writer process gave no result"));
        emit finished(2);
        return;
    }
    // If everything is already here, no further chunk would come to finish the run.
    if (m_received >= m_sent.sent) {
        onDrained(true);
        return;
    }
    // Started only after sending has ended, so the limit covers the catching up and not the stream
    // itself.
    m_drainTimeout->start(int(m_options.drainTimeoutSeconds * 1000));
}

void RxRun::onDrained(bool complete)
{
    // Chunks, the writer's end and the timer can each lead here; the first one decides.
    if (m_finishing)
        return;
    m_finishing = true;
    // Time and CPU are read before the settling delay, which therefore doesn't count in the rates.
    // threadCpuSeconds() is for the calling thread, so this must run on the same thread as
    // startStreaming().
    m_drainEnd = sample();
    m_guiCpu = threadCpuSeconds() - m_startGuiCpu;
    m_drained = complete;
    m_drainTimeout->stop();
    // Let the last display update happen before the memory is read.
    QTimer::singleShot(kSettleMs, this, [this] {
        m_rssTimer->stop();
        m_stalls->blockSignals(true);
        m_rssEnd = rssBytes();
        m_peakRss = peakRssBytes();
        auto *rx = m_window->findChild<QPlainTextEdit *>(QStringLiteral("mmo_RX"));
        // An empty QTextDocument counts one character for its final paragraph separator, which is
        // taken off here. -1 stands for a missing receive area.
        m_shownCharacters = rx ? rx->document()->characterCount() - 1 : -1;
        m_shownBlocks = rx ? rx->document()->blockCount() : -1;
        // Bytes that arrive during the settling time are still counted, so surplus data shows as
        // EXTRA; from here on chunks are ignored.
        m_streaming = false;
        report();
        if (auto *button = m_window->findChild<QPushButton *>(QStringLiteral("btn_Connect")))
            button->click();
        const bool ok = m_drained && m_received == m_sent.sent && m_mismatchAt < 0 && m_sent.error == 0;
        emit finished(ok ? 0 : 1);
    });
}

// Rates and CPU shares divide by the time until the window had caught up, not by the sending time.
// 1.5 CPU seconds in 10 s make 15 %. Each divisor is tested for zero first, so a run without data
// prints zeros.
void RxRun::report()
{
    const double busySeconds = m_drainEnd.seconds;
    const double cpu = m_drainEnd.cpu - m_startCpu;
    const double receivedMb = megabytes(qint64(m_received));
    const double takenRate = m_sent.seconds > 0 ? megabytes(qint64(m_sent.sent)) / m_sent.seconds : 0;
    const double windowRate = busySeconds > 0 ? receivedMb / busySeconds : 0;
    const double cpuPerMb = receivedMb > 0 ? cpu / receivedMb : 0;
    const double cpuPercent = busySeconds > 0 ? 100 * cpu / busySeconds : 0;
    // Converted to signed before subtracting, as unsigned values would wrap if more came in than
    // was sent. 1000000 sent and 940000 received give a lag of 60000.
    const qint64 lagAtSendEnd = qint64(m_sent.sent) - qint64(m_sendEnd.received);

    // The order matters: a failed writer explains any later symptom, and corruption outranks
    // missing bytes. A drained run has at least the sent count, so an unequal count in the EXTRA
    // branch can only be a surplus.
    QString verdict;
    if (m_sent.error != 0)
        verdict = QStringLiteral("WRITER FAILED (errno %1)").arg(m_sent.error);
    else if (m_mismatchAt >= 0)
        verdict = QStringLiteral("CORRUPT from byte %1").arg(m_mismatchAt);
    else if (!m_drained)
        verdict = QStringLiteral("NOT DRAINED within %1 s: %2 bytes missing")
                      .arg(m_options.drainTimeoutSeconds)
                      .arg(qint64(m_sent.sent) - qint64(m_received));
    else if (m_received != m_sent.sent)
        verdict = QStringLiteral("EXTRA %1 bytes").arg(qint64(m_received) - qint64(m_sent.sent));
    else
        verdict = QStringLiteral("all received, pattern verified");

    QStringList rssSeries;
    for (qint64 rss : m_rssEverySecond)
        rssSeries << megabytesText(rss);

    printLine(QStringLiteral("rxbench: %1, %2 s, banner %3")
                  .arg(m_case.title())
                  .arg(m_options.seconds)
                  .arg(m_options.banner ? QStringLiteral("on") : QStringLiteral("off")));
    printLine(QStringLiteral("  idle before data   : CPU %1 % of one core").arg(m_idleCpuPercent, 0, 'f', 1));
    printLine(QStringLiteral("  sent into the pty  : %1 B in %2 s = %3 MB/s taken from the pty")
                  .arg(m_sent.sent)
                  .arg(m_sent.seconds, 0, 'f', 2)
                  .arg(takenRate, 0, 'f', 2));
    printLine(QStringLiteral("  received by window : %1 B in %2 chunks (avg %3 B) - %4")
                  .arg(m_received)
                  .arg(m_chunks)
                  .arg(m_chunks ? double(m_received) / double(m_chunks) : 0, 0, 'f', 0)
                  .arg(verdict));
    printLine(QStringLiteral("  window behind      : %1 B when sending stopped; caught up %2 s after the start "
                             "(%3 s after sending stopped)")
                  .arg(lagAtSendEnd)
                  .arg(m_drainEnd.seconds, 0, 'f', 2)
                  .arg(m_drainEnd.seconds - m_sendEnd.seconds, 0, 'f', 2));
    printLine(QStringLiteral("  window rate        : %1 MB/s (received / time until caught up)")
                  .arg(windowRate, 0, 'f', 2));
    // The share of the other threads is what remains of the process total after taking off the GUI
    // thread's time.
    printLine(QStringLiteral("  CPU                : %1 s = %2 s/MB = %3 % of one core "
                             "(GUI thread %4 s, other threads %5 s)")
                  .arg(cpu, 0, 'f', 2)
                  .arg(cpuPerMb, 0, 'f', 3)
                  .arg(cpuPercent, 0, 'f', 1)
                  .arg(m_guiCpu, 0, 'f', 2)
                  .arg(cpu - m_guiCpu, 0, 'f', 2));
    printLine(QStringLiteral("  event loop         : longest stall %1 ms beyond the %2 ms tick, %3 stalls over 50 ms")
                  .arg(m_stalls->longestStallMs(), 0, 'f', 1)
                  .arg(StallMonitor::kIntervalMs)
                  .arg(m_stalls->stallsOver50Ms()));
    printLine(QStringLiteral("  RSS (MB)           : start %1, when sending stopped %2, end %3, peak %4%5")
                  .arg(megabytesText(m_rssStart), megabytesText(m_rssAtSendEnd), megabytesText(m_rssEnd),
                       megabytesText(m_peakRss),
                       m_peakIsPhase ? QString() : QStringLiteral(" (since process start)")));
    printLine(QStringLiteral("  RSS each second    : %1").arg(rssSeries.join(QLatin1Char(' '))));
    printLine(QStringLiteral("  receive area       : %1 characters in %2 lines").arg(m_shownCharacters).arg(m_shownBlocks));

    // One tab-separated row for the summary table of a multi-run invocation.
    const QStringList row{m_case.title(),
                          QString::number(takenRate, 'f', 2),
                          QString::number(windowRate, 'f', 2),
                          m_drained && m_received == m_sent.sent && m_mismatchAt < 0 ? QStringLiteral("yes")
                                                                                      : QStringLiteral("NO"),
                          QString::number(cpuPerMb, 'f', 3),
                          QString::number(cpuPercent, 'f', 1),
                          QString::number(m_stalls->longestStallMs(), 'f', 1),
                          megabytesText(m_rssStart),
                          megabytesText(m_rssEnd),
                          megabytesText(m_peakRss)};
    // The "@row" prefix tells this line from the readable ones. Columns are known by position
    // alone, so a change in their order must be made in the reader too.
    printLine(QStringLiteral("@row\t") + row.join(QLatin1Char('\t')));
}
