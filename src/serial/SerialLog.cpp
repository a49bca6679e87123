#include "SerialLog.h"

// Debug messages only, and those are off by default.
Q_LOGGING_CATEGORY(lcSerial, "serialdesk.serial", QtInfoMsg)
