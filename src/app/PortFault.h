#pragma once

#include <QString>

// Why a serial port was lost or would not open, from the system's text for it.
enum class PortFault { Other, Removed, Permission, Busy };

// The usual causes, told by the system's own text for their error numbers (in whatever language
// the system speaks).
PortFault portFaultOf(const QString &systemText);

// For a message: a Chinese reason for the usual causes, the system's own text after it in
// brackets; any other text as it is.
QString portFaultText(const QString &systemText);
