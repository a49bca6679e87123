/*
 * Measures what a plain cat costs as the reader of the pty, as a baseline for the window. The
 * writer is started first, cat is spawned on the slave, and cat's CPU time from /proc before and
 * after the stream gives the cost. The order matters: the first reading comes before go(), and the
 * second before kill and waitpid, because a reaped process has no /proc entry. Everything runs in
 * sequence on the calling thread, and the result is printed as text plus one @row line.
 */
#include "CatFloor.h"

#include "PtyPeer.h"
#include "StreamWriter.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// utime + stime of another process from /proc/<pid>/stat; -1 when it cannot be read.
double cpuSecondsOf(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The command name in parentheses may hold spaces; the fields after it are plain.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // After the cut, fields[0] is field 3 of the line, the state, so field n sits at index n - 3:
    // field 14 at 11 and field 15 at 12. That takes 13 entries. The last parenthesis is the one
    // searched for because the command name may contain one itself.
    if (fields.size() < 13)
        return -1;
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

void printLine(const QString &text)
{
    std::printf("%s\n", qPrintable(text));
    // stdout is fully buffered when it is a pipe; the flush hands each line on at once.
    std::fflush(stdout);
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// cat with the slave as its stdin and /dev/null as its stdout; -1 when it did not start.
pid_t spawnCat(const QString &slavePath, QString *error)
{
    // O_NOCTTY keeps the slave from becoming this process's controlling terminal. O_CLOEXEC closes
    // these two descriptors in cat, while the copies made by dup2 lose the flag and stay open.
    const int in = ::open(QFile::encodeName(slavePath).constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = -1;
    if (in >= 0 && out >= 0) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        char name[] = "cat";
        char *argv[] = {name, nullptr};
        // posix_spawnp returns the error number instead of reporting it through errno, so the
        // message is built from failed.
        const int failed = posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed) {
            pid = -1;
            *error = QStringLiteral("cannot start cat: %1").arg(QString::fromLocal8Bit(std::strerror(failed)));
        }
    } else {
        *error = QStringLiteral("cannot open %1: %2").arg(slavePath, QString::fromLocal8Bit(std::strerror(errno)));
    }
    for (int fd : {in, out})
        if (fd >= 0)
            ::close(fd);
    return pid;
}

} // namespace

int runCatFloor(const RxOptions &options, const RxCase &rxCase)
{
    PtyPeer pty;
    if (!pty.isValid()) {
        printLine(QStringLiteral("rxbench: no pty: %1").arg(pty.errorString()));
        return 2;
    }
    StreamWriter writer;
    const StreamWriter::Plan plan = options.writerPlan(rxCase, pty.masterFd());
    QString error;
    if (!writer.start(plan, &error)) {
        printLine(QStringLiteral("rxbench: cannot start the writer: %1").arg(error));
        return 2;
    }
    const pid_t cat = spawnCat(pty.slavePath(), &error);
    if (cat < 0) {
        printLine(QStringLiteral("rxbench: %1").arg(error));
        return 2;
    }

    // cat's own start (the loader, the C library) is not reading.
    const timespec startUp{0, 100 * 1000 * 1000};
    nanosleep(&startUp, nullptr);
    const double catBefore = cpuSecondsOf(cat);
    writer.go();
    StreamWriter::Result sent;
    const bool gotResult = writer.readResult(&sent);
    const double catCpu = cpuSecondsOf(cat) - catBefore;
    ::kill(cat, SIGTERM);
    ::waitpid(cat, nullptr, 0);
    if (!gotResult || catBefore < 0) {
        printLine(QStringLiteral("rxbench: the writer or cat gave no figures"));
        return 2;
    }

    const double seconds = sent.seconds();
    // For example, 20,000,000 B in 10 s with 0.5 s of cat CPU give 2 MB/s, 5 % of one core and
    // 0.025 s/MB. Each division has its own guard against an empty run.
    const double takenRate = seconds > 0 ? double(sent.sent) / 1e6 / seconds : 0;
    const double cpuPercent = seconds > 0 ? 100 * catCpu / seconds : 0;
    const double cpuPerMb = sent.sent > 0 ? catCpu / (double(sent.sent) / 1e6) : 0;
    printLine(QStringLiteral("rxbench: %1, %2 s").arg(rxCase.title()).arg(options.seconds));
    printLine(QStringLiteral("  sent into the pty  : %1 B in %2 s = %3 MB/s taken by cat%4")
                  .arg(sent.sent)
                  .arg(fixed(seconds, 2), fixed(takenRate, 2),
                       sent.error ? QStringLiteral(" - WRITER FAILED (errno %1)").arg(sent.error) : QString()));
    printLine(QStringLiteral("  cat CPU            : %1 s = %2 % of one core").arg(fixed(catCpu, 2), fixed(cpuPercent, 1)));

    const QString none = QStringLiteral("-");
    // Has the same eleven columns in the same order as the row RxRun::report prints; a dash fills
    // those that only a window can supply.
    const QStringList row{rxCase.title(), fixed(takenRate, 2), none, sent.error ? QStringLiteral("NO") : none,
                          fixed(cpuPerMb, 3), fixed(cpuPercent, 1), none, none, none, none, none};
    printLine(QStringLiteral("@row\t") + row.join(QLatin1Char('\t')));
    // 1 means the writer failed but figures were printed; 2, returned above, means there was no
    // measurement.
    return sent.error ? 1 : 0;
}
