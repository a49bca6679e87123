#pragma once

#include <QString>
#include <QtGlobal>

class QSerialPort;

// Opens port on the line every device of this tool speaks: baud, 8 data bits, no parity, one stop
// bit, no flow control, DTR and RTS on, with what waited in the driver before the open dropped.
// False, with the reason, when the port cannot be opened so.
bool openSerialLine(QSerialPort &port, const QString &systemName, qint32 baud, QString *reason);
