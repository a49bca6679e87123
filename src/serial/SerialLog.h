#pragma once

#include <QLoggingCategory>

// "serialdesk.serial": ports opened, closed, lost and reopened. Off by default.
Q_DECLARE_LOGGING_CATEGORY(lcSerial)
