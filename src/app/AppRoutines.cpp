#include "AppRoutines.h"

#include "ElfVersion.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kVersionParts = 4;
constexpr uint kMaxVersionPart = 65535;

QString noVersion()
{
    return QStringLiteral("0.0.0.0");
}

QString normalizedVersion(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() > kVersionParts)
        return noVersion();
    QStringList numbers;
    for (const QString &part : parts) {
        // toUInt alone would accept "+1" or " 1".
        if (part.isEmpty() || !std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
            return noVersion();
        bool ok = false;
        const uint value = part.toUInt(&ok);
        if (!ok || value > kMaxVersionPart)
            return noVersion();
        numbers << QString::number(value);
    }
    while (numbers.size() < kVersionParts)
        numbers << QStringLiteral("0");
    return numbers.join(QLatin1Char('.'));
}

QDateTime dateTimeEpoch()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

} // namespace

void Delay(qint32 ms)
{
    if (!QCoreApplication::instance()) {
        // No event loop to keep alive; waiting is all that is left to do.
        if (ms > 0)
            QThread::msleep(ulong(ms));
        return;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (ms <= 0)
        return;

    // Fixed once before the loop, so a wait that ends early is followed only by the time still
    // left.
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    // Event handlers run during the wait and may change the caller's objects, so a caller cannot
    // count on its state being the same afterwards.
    QEventLoop loop;
    QTimer wakeUp;
    wakeUp.setSingleShot(true);
    wakeUp.setTimerType(Qt::PreciseTimer);
    QObject::connect(&wakeUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Repeat in case something quits the nested loop early or the timer fires a little soon.
    while (!deadline.hasExpired()) {
        // At least 1 ms, so that a rest of less than a millisecond does not start the timer with
        // 0.
        wakeUp.start(int(std::max<qint64>(1, deadline.remainingTime())));
        loop.exec();
    }
}

QString GetFileVersionText(const QString &path)
{
    const QByteArray payload = ElfVersion::readPackageNote(path);
    if (payload.isEmpty())
        return noVersion();
    const QJsonDocument doc = QJsonDocument::fromJson(payload);
    // Broken JSON gives an empty object and a missing key an undefined value, so the one isString
    // test covers both.
    const QJsonValue version = doc.object().value(QLatin1String("version"));
    if (!version.isString())
        return noVersion();
    return normalizedVersion(version.toString());
}

QDateTime GetFileDateTime(const QString &path, qint32 which)
{
    QFileInfo info(path);
    info.setCaching(false);
    if (!info.exists())
        return dateTimeEpoch();

    QDateTime stamp;
    switch (which) {
    case FileTimeCreation:
        stamp = info.birthTime();
        if (!stamp.isValid())
            stamp = info.metadataChangeTime();
        break;
    case FileTimeLastWrite:
        stamp = info.lastModified();
        break;
    case FileTimeLastAccess:
        stamp = info.lastRead();
        break;
    default:
        return dateTimeEpoch();
    }
    if (!stamp.isValid())
        return dateTimeEpoch();
    stamp = stamp.toLocalTime();
    const QTime time = stamp.time();
    // The odd second and the milliseconds are taken off together: 12:30:45.678 loses 1678 ms and
    // becomes 12:30:44.000.
    return stamp.addMSecs(-qint64(time.second() % 2) * 1000 - time.msec());
}

void pinLocalTimeZone()
{
    // The leading colon tells glibc that a file name follows, not a zone rule.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
}
