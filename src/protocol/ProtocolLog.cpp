#include "ProtocolLog.h"

// Debug messages only, and those are off by default.
Q_LOGGING_CATEGORY(lcModbus, "serialdesk.modbus", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCommand, "serialdesk.command", QtInfoMsg)
