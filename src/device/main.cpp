// serialdesk-device: plays the device a config.xml describes on a pty, so the
// window can be tried, and tested, without hardware.

#include "ConfigReader.h"
#include "DeviceLine.h"
#include "DeviceOptions.h"
#include "LineNoise.h"
#include "LineStats.h"
#include "VirtualDevice.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <random>
#include <poll.h>
#include <unistd.h>

namespace {

// Between two clients the master reports a hang-up until the next one opens
// the slave; polling it then would spin, so look again only this often.
constexpr qint64 kHangUpRetryMs = 50;

// volatile sig_atomic_t is the type a signal handler may portably write while the main flow reads
// it.
volatile sig_atomic_t g_stopRequested = 0;

void requestStop(int)
{
    g_stopRequested = 1;
}

void printError(const QString &text)
{
    std::fprintf(stderr, "serialdesk-device: %s\n", text.toUtf8().constData());
}

QByteArray frameLog(const char *direction, const QByteArray &bytes)
{
    QByteArray text;
    // One character per byte, with a dot for anything unprintable, so a "$" and a CR read as "24
    // 0d  |$.|".
    for (const char c : bytes)
        text.append(c >= 0x20 && c < 0x7F ? c : '.');
    return QByteArray(direction) + ' ' + bytes.toHex(' ') + "  |" + text + "|\n";
}

// One part of a reply waiting in the queue. An unsplit reply is a single part; a split one is two,
// and just the second carries the reply for the statistics.
struct ScheduledWrite
{
    // On the scale of the runner's m_clock, not wall time.
    qint64 dueMs;
    QByteArray bytes;
    std::optional<DeviceReply> completes; // set on a reply's last part
    bool split = false;
    bool late = false;
};

// Serves the line on one thread: run() writes what is due, then sleeps in ppoll until input
// arrives or the next deadline passes. It keeps references to the device, the line and the
// options, so all three must outlive it.
class DeviceRunner
{
public:
    DeviceRunner(VirtualDevice &device, DeviceLine &line, const DeviceOptions &options)
        : m_device(device), m_line(line), m_options(options)
    {
        m_clock.start();
    }

    // Optional, and meant to come before run(); without it m_noise stays empty and the loop sets
    // no noise deadline. The first gap counts from the start of m_clock.
    void addNoise(const DeviceConfig &config, quint32 seed)
    {
        m_noise.emplace(m_options.noiseRate, seed, config);
        m_noiseDueMs = m_noise->nextGapMs();
        m_stats.noiseSeed = seed;
    }

    LineStats stats() const
    {
        // Works on a copy: the write faults are counted in the device, the rest here.
        LineStats stats = m_stats;
        stats.outOfLimitWrites = m_device.outOfLimitWrites();
        stats.refusedWrites = m_device.refusedWrites();
        return stats;
    }

    // Returns the exit code.
    int run(const sigset_t &waitMask)
    {
        while (!g_stopRequested) {
            // Due work goes before the timeout is computed, and the time is read after it, so that
            // time spent writing is not slept again.
            writeDue();
            sendDueNoise();
            const qint64 now = m_clock.elapsed();
            const bool watchMaster = !m_hungUp || now >= m_retryAtMs;
            // -1 stands for no deadline and becomes a null timeout below, which waits without
            // limit. Otherwise the nearest deadline wins: at 1000, a part due at 1200 and noise
            // due at 1150 give 150 ms.
            qint64 timeoutMs = -1;
            // The front alone matters, as writeDue() takes parts strictly in order. It may have
            // come due since then, and ppoll rejects a negative timeout, hence the floor of 0.
            if (!m_queue.empty())
                timeoutMs = qMax<qint64>(0, m_queue.front().dueMs - now);
            if (m_noise) {
                const qint64 untilNoise = qMax<qint64>(0, m_noiseDueMs - now);
                timeoutMs = timeoutMs < 0 ? untilNoise : qMin(timeoutMs, untilNoise);
            }
            if (!watchMaster)
                timeoutMs = timeoutMs < 0 ? m_retryAtMs - now : qMin(timeoutMs, m_retryAtMs - now);

            // A descriptor of -1 is ignored by ppoll, which then serves as a plain sleep until the
            // retry time.
            pollfd pfd{watchMaster ? m_line.masterFd() : -1, POLLIN, 0};
            // Splits milliseconds into seconds and nanoseconds: 1250 becomes 1 s and 250000000 ns.
            timespec timeout{time_t(timeoutMs / 1000), long(timeoutMs % 1000) * 1000000L};
            const int ready = ppoll(&pfd, 1, timeoutMs < 0 ? nullptr : &timeout, &waitMask);
            if (ready < 0) {
                // A stop signal ends the wait this way; the loop condition then sees the flag.
                if (errno == EINTR)
                    continue;
                printError(QStringLiteral("poll: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
                return 1;
            }
            // Input is tested before the hang-up, because both can be reported together and
            // clientGone() would drop the framer's state before the last bytes were read.
            if (pfd.revents & POLLIN)
                readMaster();
            else if (pfd.revents & (POLLHUP | POLLERR))
                clientGone();
        }
        return 0;
    }

private:
    void readMaster()
    {
        char buffer[4096];
        // Longer input stays in the pty and is picked up on the next round.
        const ssize_t n = ::read(m_line.masterFd(), buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n <= 0) {
            // EIO: the last client closed the slave.
            clientGone();
            return;
        }
        m_hungUp = false;
        m_clientActive = true;
        const QByteArray bytes(buffer, int(n));
        if (m_options.verbose)
            std::fputs(frameLog("rx", bytes).constData(), stderr);
        const qint64 now = m_clock.elapsed();
        // Frozen fixes just the register values at t = 0. The framer still gets the running clock,
        // which it needs to detect silence.
        const double t = m_options.frozen ? 0.0 : double(now) / 1000.0;
        const QVector<DeviceReply> replies = m_device.answer(bytes, now, t);
        // Taken even when nothing is printed, or the device's list of notes would keep growing.
        for (const QString &note : m_device.takeNotes()) {
            if (m_options.verbose)
                std::fprintf(stderr, "%s\n", note.toUtf8().constData());
        }
        for (const DeviceReply &reply : replies) {
            if (m_options.verbose && !reply.limitFault.isEmpty())
                std::fprintf(stderr, "-- write outside the row's limits: %s\n", reply.limitFault.toUtf8().constData());
            if (m_options.verbose && !reply.refusedWrite.isEmpty())
                std::fprintf(stderr, "-- write refused: %s\n", reply.refusedWrite.toUtf8().constData());
            // Every Nth reply only, so a line can be late or cut now and then.
            ++m_replies;
            // Counted from 1 across all clients: with delayEvery at 3, replies 3, 6 and 9 are
            // late. Delay and split count separately, so one reply can be both.
            const bool late = m_options.delayMs > 0 && m_replies % m_options.delayEvery == 0;
            const bool split = m_options.split && m_replies % m_options.splitEvery == 0;
            const QVector<ReplyPart> parts = replyParts(reply.bytes, late ? m_options.delayMs : 0, split);
            for (qsizetype i = 0; i < parts.size(); ++i) {
                ScheduledWrite write{now + parts.at(i).offsetMs, parts.at(i).bytes, std::nullopt, split, late};
                // Marking the last part alone makes writeDue() count a reply once, after all its
                // bytes have been tried.
                if (i + 1 == parts.size())
                    write.completes = reply;
                m_queue.push_back(write);
            }
        }
    }

    void clientGone()
    {
        m_clientActive = false;
        // Runs again at each retry while nobody is there. The first call drops the half-received
        // command and the unsent replies, so the next client does not get them; later calls just
        // move the retry time.
        if (!m_hungUp) {
            m_hungUp = true;
            m_device.resetLine();
            m_queue.clear();
            if (m_options.verbose)
                std::fputs("-- client closed the line\n", stderr);
        }
        m_retryAtMs = m_clock.elapsed() + kHangUpRetryMs;
    }

    void writeDue()
    {
        // Later replies wait behind earlier ones, so parts never interleave.
        while (!m_queue.empty() && m_queue.front().dueMs <= m_clock.elapsed()) {
            // Copied because pop_front() destroys the element.
            const ScheduledWrite due = m_queue.front();
            m_queue.pop_front();
            if (!m_line.clientPresent()) {
                clientGone();
                // clientGone() has normally emptied the queue by now, and this part has no reader,
                // so it is dropped unwritten.
                return;
            }
            // One write per part: noise goes out between writes, never inside one.
            const qsizetype written = m_line.write(due.bytes);
            if (m_options.verbose) {
                std::fputs(frameLog("tx", due.bytes.left(written)).constData(), stderr);
                if (written < due.bytes.size())
                    std::fprintf(stderr, "-- dropped %lld bytes nobody read\n", static_cast<long long>(due.bytes.size() - written));
            }
            // Carried from part to part: if the first half was cut short, the reply counts as
            // dropped even when the second half goes out whole.
            m_replyDamaged = m_replyDamaged || written < due.bytes.size();
            if (due.completes) {
                if (m_replyDamaged)
                    ++m_stats.droppedReplies;
                else
                    m_stats.countSent(*due.completes);
                // Split and late are tallied for whole, unspoiled auto-read data; ASCII replies,
                // exceptions and parameter exchanges stay out.
                if (!m_replyDamaged && due.completes->kind == DeviceReply::Kind::ModbusData && !due.completes->corrupted
                    && !due.completes->parameter) {
                    m_stats.modbusReadSplit += due.split ? 1 : 0;
                    m_stats.modbusReadLate += due.late ? 1 : 0;
                }
                m_replyDamaged = false;
            }
        }
    }

    void sendDueNoise()
    {
        if (!m_noise || m_clock.elapsed() < m_noiseDueMs)
            return;
        // Must move on before the return below, or the deadline would stay in the past and the
        // loop would spin with a timeout of 0. Counting from now also means a long pause yields
        // one burst, not several.
        m_noiseDueMs = m_clock.elapsed() + m_noise->nextGapMs();
        // Only while a client is on the line: before the first one opens it the
        // pty would store the noise for whoever comes. A draw nobody hears is
        // skipped, not saved up.
        if (!m_clientActive || !m_line.clientPresent())
            return;
        const LineNoise::Burst burst = m_noise->next();
        const qsizetype written = m_line.write(burst.bytes);
        if (m_options.verbose)
            std::fputs(frameLog("nz", burst.bytes.left(written)).constData(), stderr);
        if (written > 0)
            ++m_stats.noiseBursts;
        m_stats.noiseBytes += written;
    }

    VirtualDevice &m_device;
    DeviceLine &m_line;
    const DeviceOptions &m_options;
    QElapsedTimer m_clock;
    std::deque<ScheduledWrite> m_queue;
    // Whether a part of the reply now being written came out short; cleared after its last part.
    bool m_replyDamaged = false;
    qint64 m_replies = 0;
    std::optional<LineNoise> m_noise;
    qint64 m_noiseDueMs = 0;
    LineStats m_stats;
    bool m_hungUp = false;
    bool m_clientActive = false; // from a client's first byte until it closes the line
    qint64 m_retryAtMs = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const DeviceOptionsResult parsed = parseDeviceOptions(arguments);
    // Leaves when the arguments call for an exit; the dereference below relies on options being
    // present otherwise.
    if (const auto code = exitForArguments("serialdesk-device", parsed, deviceUsage(), UsageAfterError::Yes))
        return *code;
    const DeviceOptions &options = *parsed.options;

    const ConfigReadResult config = readConfigFile(options.configPath);
    if (config.fault) {
        const ConfigFault &fault = *config.fault;
        QString place = options.configPath;
        // A fault without a position names just the file; with one the message starts like
        // "config.xml:12:5: ".
        if (fault.line > 0)
            place += QStringLiteral(":%1:%2").arg(fault.line).arg(fault.column);
        printError(place + QStringLiteral(": ") + fault.message);
        return 2;
    }

    VirtualDevice device(config.config);
    device.setCorruptCrcEvery(options.corruptCrcEvery);

    // The stop signals are only let through inside ppoll, so none slips in
    // between checking the flag and going to sleep.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stopSignals, sig);
    sigset_t waitMask;
    // waitMask receives the mask as it was before blocking. The loop then takes the stop signals
    // out of it, so they get through in ppoll even if the parent process had them blocked.
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        sigdelset(&waitMask, sig);
        struct sigaction action{};
        action.sa_handler = requestStop;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }

    // A stop signal during this setup stays pending until the first ppoll, so the program still
    // leaves by a normal return and its locals are destroyed.
    DeviceLine line;
    QString error;
    if (!line.open(&error)) {
        printError(error);
        return 1;
    }
    if (!options.linkPath.isEmpty() && !line.makeLink(options.linkPath, &error)) {
        printError(error);
        return 1;
    }
    std::printf("%s\n", QFile::encodeName(line.slavePath()).constData());
    // Stdout into a pipe is buffered, so without the flush a program waiting for the path would
    // not see it while the loop runs.
    std::fflush(stdout);
    if (options.verbose) {
        QStringList slaves;
        for (const quint8 slave : device.registers().servedSlaves())
            slaves.append(QString::number(slave));
        std::fprintf(stderr, "-- MODBUS slaves: %s\n",
                     slaves.isEmpty() ? "none" : slaves.join(QLatin1Char(' ')).toUtf8().constData());
        QStringList devices;
        for (const quint8 address : device.paramRegisters().devices())
            devices.append(QString::number(address));
        if (!devices.isEmpty())
            std::fprintf(stderr, "-- MODBUS parameter registers (functions 3, 6, 16) at: %s\n",
                         devices.join(QLatin1Char(' ')).toUtf8().constData());
    }

    DeviceRunner runner(device, line, options);
    if (options.noiseRate > 0) {
        // A seed is drawn only if none was given. It is logged and kept in the statistics, so that
        // the noise can be asked for again with the same seed.
        const quint32 seed = options.noiseSeed ? *options.noiseSeed : std::random_device()();
        runner.addNoise(config.config, seed);
        if (options.verbose)
            std::fprintf(stderr, "-- noise: %g bursts a second, seed %u\n", options.noiseRate, seed);
    }
    const int code = runner.run(waitMask);
    // Printed after a failed poll as well as after a stop signal, since both end in run()
    // returning.
    if (options.stats)
        std::fprintf(stderr, "%s\n", runner.stats().line().constData());
    return code;
}
