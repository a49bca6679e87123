#pragma once

#include <QLoggingCategory>

// Off unless asked for, e.g. QT_LOGGING_RULES="serialdesk.*=true": the program prints nothing by default.
Q_DECLARE_LOGGING_CATEGORY(lcModbus)   // "serialdesk.modbus": requests, and each response taken or refused
Q_DECLARE_LOGGING_CATEGORY(lcCommand)  // "serialdesk.command": commands sent and "$" replies
