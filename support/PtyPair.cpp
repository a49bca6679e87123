/*
 * Runs socat to create two connected ptys and stops it with the object.
 */
#include "PtyPair.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTest>

PtyPair::~PtyPair()
{
    m_socat.terminate();
    m_socat.waitForFinished(3000);
}

bool PtyPair::start()
{
    m_socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + a,
                                            QStringLiteral("pty,raw,echo=0,link=") + b});
    if (!m_socat.waitForStarted(5000))
        return false;
    // socat makes the links some time after it starts, so they are polled for every 20 ms, up to 5
    // seconds.
    const QDeadlineTimer deadline(5000);
    while (!(QFileInfo::exists(a) && QFileInfo::exists(b)) && !deadline.hasExpired())
        QTest::qWait(20);
    return QFileInfo::exists(a) && QFileInfo::exists(b);
}
