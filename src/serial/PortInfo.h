#pragma once

#include <QString>
#include <QVector>

#include <optional>

// What the system tells of one serial port (as QSerialPortInfo does), as plain data.
struct PortRecord
{
    QString systemLocation;  // "/dev/ttyUSB0"
    QString description;     // "FT232R USB UART"; empty when unknown
    QString manufacturer;
    QString serialNumber;
    std::optional<quint16> vendorId;  // set for USB devices
    std::optional<quint16> productId;
};

// A stable name of a port, as udev makes them in /dev/serial/by-id: the link and the device
// it points at now.
struct PortLink
{
    QString path;    // "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"
    QString target;  // "/dev/ttyUSB0"
};

// One line of the port drop-down: name is what goes into the box and is opened; label is shown
// in the list; toolTip tells everything known of the device.
struct PortEntry
{
    QString name;
    QString label;
    QString toolTip;

    bool operator==(const PortEntry &o) const
    {
        return name == o.name && label == o.label && toolTip == o.toolTip;
    }
};

// Labels longer than this keep only the details that fit.
constexpr int kPortLabelMax = 56;

// The drop-down's lines: COM1 to COM16 first (they name /dev/ttyS0 to /dev/ttyS15), then every
// port the system reports in natural order (ttyS2 before ttyS10), each USB adapter followed by
// its stable names. Ports and links the system does not report (ptys, other links) are not
// listed; they still open when typed.
QVector<PortEntry> portEntries(const QVector<PortRecord> &ports, const QVector<PortLink> &links);

// "0403:6001"; empty unless both are known.
QString usbIdText(const PortRecord &port);

// The system's ports and the links in byIdDir (each resolved to the device it points at).
QVector<PortRecord> systemPortRecords();
QVector<PortLink> serialLinks(const QString &byIdDir = QStringLiteral("/dev/serial/by-id"));
