#pragma once

#include "DeviceConfig.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Reads config.xml in the same single pass the window is built in: the first fault
// stops the reading, and everything read before it is kept in the result.
ConfigReadResult readConfig(const QByteArray &xml);

// As readConfig; a file that cannot be read is a fault with wellFormed = false.
ConfigReadResult readConfigFile(const QString &path);

// The config file's integer syntax; see ConfigInteger.h for the exact rules.
std::optional<qint32> parseConfigInteger(const QString &text);
