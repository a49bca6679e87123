/*
 * Builds the lines of a port drop-down from plain records and links, and gathers both from the
 * system. portEntries() works only on its arguments; the queries are kept apart in
 * systemPortRecords() and serialLinks(). A link belongs to a port when its resolved target equals
 * the port's location as text, so both must be spelled alike.
 */
#include "PortInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

namespace {

struct PortText
{
    Q_DECLARE_TR_FUNCTIONS(PortInfo)
};

// "/dev/ttyUSB10" → ("/dev/ttyUSB", 10); a name without a trailing number has -1.
std::pair<QString, qint64> naturalKey(const QString &location)
{
    qsizetype digits = location.size();
    while (digits > 0 && location.at(digits - 1).isDigit())
        --digits;
    const QString number = location.mid(digits);
    // Fifteen digits fit a qint64. A longer run gets -1, and names with equal keys keep the order
    // they came in.
    return {location.left(digits), number.isEmpty() || number.size() > 15 ? -1 : number.toLongLong()};
}

// For "/dev/ttyUSB0" a description of "ttyUSB0" counts as unknown.
bool knows(const QString &detail, const PortRecord &port)
{
    // Some drivers repeat the device's name as its description.
    return !detail.isEmpty() && detail != QFileInfo(port.systemLocation).fileName();
}

// Empty when nothing is known; callers test for that before adding a line break.
QString details(const PortRecord &port)
{
    QStringList lines;
    if (knows(port.description, port))
        lines << port.description;
    if (knows(port.manufacturer, port))
        lines << PortText::tr("制造商：%1").arg(port.manufacturer);
    if (!port.serialNumber.isEmpty())
        lines << PortText::tr("序列号：%1").arg(port.serialNumber);
    if (!usbIdText(port).isEmpty())
        lines << QStringLiteral("USB ") + usbIdText(port);
    return lines.join(QLatin1Char('\n'));
}

// The name, then as many details as fit, in order of use to someone picking an adapter.
QString label(const PortRecord &port)
{
    QString label = port.systemLocation;
    QStringList pieces;
    if (knows(port.description, port))
        pieces << port.description;
    // A maker already named inside the description would only use up room.
    if (knows(port.manufacturer, port) && !port.description.contains(port.manufacturer))
        pieces << port.manufacturer;
    if (!port.serialNumber.isEmpty())
        pieces << port.serialNumber;
    if (!usbIdText(port).isEmpty())
        pieces << usbIdText(port);
    QString sep = QStringLiteral("  ");
    for (const QString &piece : std::as_const(pieces)) {
        // The first piece that does not fit ends the label, even if a later one is shorter.
        // "/dev/ttyUSB0" (12) plus two spaces plus "FT232R USB UART" (15) makes 29 of 56. The
        // location itself is never cut.
        if (label.size() + sep.size() + piece.size() > kPortLabelMax)
            break;
        label += sep + piece;
        sep = QStringLiteral(", ");
    }
    return label;
}

QString comLocation(int n)
{
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
}

} // namespace

QString usbIdText(const PortRecord &port)
{
    // Tests whether the ids are set, not their values, so an id of 0 is still printed.
    if (!port.vendorId || !port.productId)
        return QString();
    // Padded to four hex digits: 0x403 becomes "0403".
    return QStringLiteral("%1:%2").arg(*port.vendorId, 4, 16, QLatin1Char('0')).arg(*port.productId, 4, 16, QLatin1Char('0'));
}

QVector<PortEntry> portEntries(const QVector<PortRecord> &ports, const QVector<PortLink> &links)
{
    QVector<PortRecord> sorted;
    for (const PortRecord &port : ports)
        if (!port.systemLocation.isEmpty())
            sorted << port;
    // Stable, so of two records with the same location the one reported first is kept below.
    std::stable_sort(sorted.begin(), sorted.end(), [](const PortRecord &a, const PortRecord &b) {
        return naturalKey(a.systemLocation) < naturalKey(b.systemLocation);
    });

    QVector<PortEntry> entries;
    // All sixteen are listed whether or not the system reports such a port; a reported one only
    // adds its details to the tip.
    for (int n = 1; n <= 16; ++n) {
        const QString com = QStringLiteral("COM%1").arg(n);
        QString tip = comLocation(n);
        // Once details are added, tip no longer equals a location, so a second record of the same
        // port adds nothing.
        for (const PortRecord &port : std::as_const(sorted))
            if (port.systemLocation == tip && !details(port).isEmpty())
                tip += QLatin1Char('\n') + details(port);
        entries.append({com, com, tip});
    }
    QStringList listed;
    for (const PortRecord &port : std::as_const(sorted)) {
        if (listed.contains(port.systemLocation))
            continue;
        listed << port.systemLocation;
        const QString about = details(port);
        QString tip = port.systemLocation;
        if (!about.isEmpty())
            tip += QLatin1Char('\n') + about;
        QStringList stable;
        if (port.vendorId) {
            for (const PortLink &link : links)
                if (link.target == port.systemLocation && !listed.contains(link.path))
                    stable << link.path;
            // Sorted so that the order does not depend on how the links were passed in.
            stable.sort();
        }
        for (const QString &path : std::as_const(stable))
            tip += QLatin1Char('\n') + PortText::tr("固定名称：%1").arg(path);
        entries.append({port.systemLocation, label(port), tip});
        for (const QString &path : std::as_const(stable)) {
            // Marked as listed so that no later port repeats this path.
            listed << path;
            QString linkTip = PortText::tr("%1 的固定名称：拔出后重新插入，即使设备号变了也能找到同一个适配器。")
                                  .arg(port.systemLocation);
            if (!about.isEmpty())
                linkTip += QLatin1Char('\n') + about;
            entries.append({path, path, linkTip});
        }
    }
    return entries;
}

QVector<PortRecord> systemPortRecords()
{
    QVector<PortRecord> records;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        PortRecord r;
        r.systemLocation = info.systemLocation();
        r.description = info.description();
        r.manufacturer = info.manufacturer();
        r.serialNumber = info.serialNumber();
        // Ids are copied only when present; portEntries() takes a set vendorId as the sign of a
        // USB device that may have stable names.
        if (info.hasVendorIdentifier())
            r.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            r.productId = info.productIdentifier();
        records << r;
    }
    return records;
}

QVector<PortLink> serialLinks(const QString &byIdDir)
{
    QVector<PortLink> links;
    const QDir dir(byIdDir);
    // The links lead to device files, which QDir lists only with the System filter. A missing
    // directory gives an empty list.
    for (const QFileInfo &entry : dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!entry.isSymLink())
            continue;
        // Resolves a relative link such as "../../ttyUSB0" to "/dev/ttyUSB0", the form
        // portEntries() compares with.
        const QString target = entry.canonicalFilePath();  // empty when it points nowhere
        if (!target.isEmpty())
            links.append({entry.absoluteFilePath(), target});
    }
    return links;
}
