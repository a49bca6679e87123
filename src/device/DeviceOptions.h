#pragma once

#include "CommandLine.h"

#include <QString>
#include <QStringList>

#include <optional>

struct DeviceOptions
{
    QString configPath;
    QString linkPath;
    int delayMs = 0;
    bool split = false;
    int delayEvery = 1;      // --delay holds back every Nth reply only
    int splitEvery = 1;      // --split cuts every Nth reply only
    int corruptCrcEvery = 0; // 0: every response is sound
    bool verbose = false;
    bool frozen = false;     // registers keep their values at t = 0
    double noiseRate = 0;    // unrequested bursts per second; 0: a quiet line
    std::optional<quint32> noiseSeed; // unset: a fresh seed each run
    bool stats = false;      // what was sent, on stderr at exit
};

using DeviceOptionsResult = ParsedOptions<DeviceOptions>;

QString deviceUsage();

// arguments[0] is the program name, as in QCoreApplication::arguments().
DeviceOptionsResult parseDeviceOptions(const QStringList &arguments);
