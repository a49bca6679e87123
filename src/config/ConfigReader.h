#pragma once

#include "DeviceConfig.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Reads config.xml in the same single pass the window is built in: the first fault
// stops the reading, and everything read before it is kept in the result. With
// ConfigReadMode::AllFaults a faulty element is left out and the reading goes on, so that
// result.faults lists every fault; XML that is not well-formed still ends the reading.
ConfigReadResult readConfig(const QByteArray &xml, ConfigReadMode mode = ConfigReadMode::FirstFault);

// As readConfig; a file that cannot be read is a fault with wellFormed = false.
ConfigReadResult readConfigFile(const QString &path, ConfigReadMode mode = ConfigReadMode::FirstFault);

// The config file's integer syntax; see ConfigInteger.h for the exact rules.
std::optional<qint32> parseConfigInteger(const QString &text);

// The number syntax of min, max and option values: a decimal fraction with "." and no blanks.
std::optional<double> parseConfigNumber(const QString &text);
