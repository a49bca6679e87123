#pragma once

#include "CommandLine.h"

#include <QString>
#include <QStringList>

#include <optional>

struct SoakOptions
{
    QString configPath;
    QString devicePath;        // empty: serialdesk-device beside this program
    int seconds = 600;
    int pollMs = 0;            // 0: the window's own Timer1 interval (1000 ms)
    double noiseRate = 2;
    std::optional<quint32> seed;
    int warmupSeconds = -1;    // -1: a tenth of the run, 5..60 s
    double rssLimitMiB = 8;
    int minTakenPercent = 99;  // of the responses that arrived whole, the share the window must take
    int progressSeconds = 60;
    enum class Display { Toggle, Text, Hex };
    Display display = Display::Toggle;
    int toggleSeconds = 7;     // with Display::Toggle
    // Unplug storms: the device goes away every unplugMin..unplugMax seconds at random; 0: never.
    int unplugMinSeconds = 60;
    int unplugMaxSeconds = 300;
    int longOutageSeconds = 20;  // the outage after which the soak reconnects by hand
    int corruptCrcEvery = 50;    // every Nth MODBUS response spoilt by the device; 0: none
    int lateEvery = 23;          // every Nth reply held back lateMs by the device; 0: none
    int lateMs = 1500;
    int splitEvery = 31;         // every Nth reply sent in two parts 150 ms apart; 0: none
    // Parameter sets as a technician handles them: every page read (then saved) every readSet
    // seconds or so, and one page written with read-back every writeSet seconds; 0: never.
    int readSetSeconds = 180;
    int writeSetSeconds = 600;
};

using SoakOptionsResult = ParsedOptions<SoakOptions>;

QString soakUsage();

// arguments[0] is the program name.
SoakOptionsResult parseSoakOptions(const QStringList &arguments);

// The warm-up actually used for a run of the given options.
int warmupSecondsFor(const SoakOptions &options);
