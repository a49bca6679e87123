// Reasons for a lost or refused port, in the user's language.
#include "PortFault.h"

#include <QTest>

#include <cerrno>

class TestPortFault : public QObject
{
    Q_OBJECT
private slots:
    void reasons_data();
    void reasons();
};

// qt_error_string() returns the system's own wording for an errno value, so the rows hold whatever
// language the system uses for it. An empty reason means that the text must come back unchanged.
void TestPortFault::reasons_data()
{
    QTest::addColumn<QString>("systemText");
    QTest::addColumn<QString>("reason");  // what comes before the system's text

    QTest::newRow("unplugged: I/O error") << qt_error_string(EIO) << "设备已移除";
    QTest::newRow("unplugged: no such device") << qt_error_string(ENODEV) << "设备已移除";
    QTest::newRow("unplugged: no such device or address") << qt_error_string(ENXIO) << "设备已移除";
    QTest::newRow("device file gone") << qt_error_string(ENOENT) << "设备已移除";
    QTest::newRow("permission") << qt_error_string(EACCES) << "没有访问权限";
    QTest::newRow("not permitted") << qt_error_string(EPERM) << "没有访问权限";
    QTest::newRow("busy") << qt_error_string(EBUSY) << "端口正被其它程序占用";
    QTest::newRow("anything else as it is") << qt_error_string(EINVAL) << "";
    // Speaks of a disconnected device, yet it is already a finished sentence and must not get a
    // second reason in front.
    QTest::newRow("the program's own reason as it is") << "读取失败，设备已断开" << "";
    QTest::newRow("empty") << "" << "";
}

void TestPortFault::reasons()
{
    QFETCH(QString, systemText);
    QFETCH(QString, reason);
    const QString text = portFaultText(systemText);
    // Unrecognised text passes through as it is and is classed as Other, the empty string
    // included.
    if (reason.isEmpty()) {
        QCOMPARE(text, systemText);
        QCOMPARE(portFaultOf(systemText), PortFault::Other);
        return;
    }
    // The system's text is kept in full-width brackets behind the reason.
    QCOMPARE(text, reason + QStringLiteral("（") + systemText + QStringLiteral("）"));
}

QTEST_APPLESS_MAIN(TestPortFault)
#include "test_portfault.moc"
