#include "SerialLine.h"

#include <QSerialPort>

bool openSerialLine(QSerialPort &port, const QString &systemName, qint32 baud, QString *reason)
{
    port.setPortName(systemName);
    port.setBaudRate(baud);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);

    if (!port.open(QIODevice::ReadWrite)) {
        if (reason)
            *reason = port.errorString();
        port.clearError();
        return false;
    }

    // A pty has no modem lines; the port is still usable, so that failure is not news.
    port.setDataTerminalReady(true);
    port.setRequestToSend(true);
    // Whatever waited in the driver before the open belongs to no request of ours.
    port.clear(QSerialPort::AllDirections);
    port.clearError();
    return true;
}
