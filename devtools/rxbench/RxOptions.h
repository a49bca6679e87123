#pragma once

#include "StreamWriter.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// One measured run: who reads the pty, how the window shows the data and how fast it comes.
struct RxCase
{
    enum class Reader { Window, Cat };
    // What the writer does when the pty is full: try again within 10 ms, or wait for room.
    enum class Writer { Retry, Wait };
    static constexpr double kIdle = -1; // bytesPerSecond: connected, no data at all

    bool hex = true;
    bool stamps = true;
    bool autoClear = true;
    double bytesPerSecond = 0; // 0: full speed
    Reader reader = Reader::Window;
    Writer writer = Writer::Retry;

    bool idle() const { return bytesPerSecond < 0; }

    QString title() const;
    QStringList arguments() const;
};

// The command line. Every mode option narrows one dimension; the runs are all
// combinations, each in a fresh process so memory figures do not mix.
struct RxOptions
{
    static constexpr double kPacedRate = 300 * 1024;

    QVector<bool> hexModes{true};
    QVector<bool> stampModes{true};
    QVector<bool> autoClearModes{true, false};
    QVector<double> rates{0, kPacedRate};
    QVector<RxCase::Reader> readers{RxCase::Reader::Window};
    QVector<RxCase::Writer> writers{RxCase::Writer::Retry};
    int repeat = 1; // each case this many times, in turn, then the median
    double seconds = 10;
    double idleSeconds = 2;
    double drainTimeoutSeconds = 60;
    bool banner = true;
    int burstMs = 1;
    qint64 prefill = 0; // bytes handed to the window, as received, before anything is measured
    bool profile = false; // where the GUI thread's time goes, by event
    QString appDir = QStringLiteral(SERIALDESK_EXAMPLES_DIR);
    bool singleRun = false; // --run: exactly one combination, in this process

    // arguments[0] is the program. --help and malformed options end the
    // program (QCommandLineParser::process); bad values give nullopt and error.
    static std::optional<RxOptions> fromArguments(const QStringList &arguments, QString *error);

    // Each combination once; an idle case only with the window as reader.
    QVector<RxCase> cases() const;
    // What a child run needs besides its case.
    QStringList sharedArguments() const;
    // What the writer sends into masterFd for this case.
    StreamWriter::Plan writerPlan(const RxCase &rxCase, int masterFd) const;
};
