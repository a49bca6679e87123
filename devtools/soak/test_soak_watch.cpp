// The soak's oracle for the value labels: what each may show, and that a
// wrong or stale text is caught on the real window.

#include "TestSoakWatch.h"

#include "ConfigReader.h"
#include "DateTimeText.h"
#include "TForm_Main.h"
#include "ValueWatch.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Slave 1 reads registers 0..1, slave 2 registers 0..4; an answer fills only its own page's
// rows. "0x1" is a name the window never fills; register 9 is on a page that is never polled;
// register 1 has constants that are not numbers.
// Plain literals: moc does not read raw strings.
const QByteArray kConfig =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<KAVREL appName=\"Watch\" web=\"https://example.com\">\n"
    "  <COMM Port=\"COM1\" Baud=\"9600\"/>\n"
    "  <NODE node1=\"1\" node2=\"2\" node3=\"3\"/>\n"
    "  <GROUP_DYNC/>\n"
    "  <GROUP_FIX/>\n"
    "  <GROUP_AUTO>\n"
    "    <PAGE caption=\"A\" protocol=\"MODBUS\" equAddr=\"1\" startReg=\"0\" regLen=\"2\">\n"
    "      <ITEM caption=\"t\" hint=\"\" addr=\"0\" constA=\"-400\" constM=\"0.1\" unit=\"℃\"/>\n"
    "      <ITEM caption=\"bad\" hint=\"\" addr=\"1\" constA=\"x\" constM=\"1\" unit=\"\"/>\n"
    "    </PAGE>\n"
    "    <PAGE caption=\"B\" protocol=\"MODBUS\" equAddr=\"2\" startReg=\"0\" regLen=\"5\">\n"
    "      <ITEM caption=\"hex\" hint=\"\" addr=\"0x1\" constA=\"0\" constM=\"1\" unit=\"\"/>\n"
    "      <ITEM caption=\"v\" hint=\"\" addr=\"4\" constA=\"0\" constM=\"0.01\" unit=\"V\"/>\n"
    "    </PAGE>\n"
    "    <PAGE caption=\"C\" protocol=\"ASCII\" equAddr=\"1\" startReg=\"0\" regLen=\"1\">\n"
    "      <ITEM caption=\"none\" hint=\"\" addr=\"9\" constA=\"0\" constM=\"1\" unit=\"\"/>\n"
    "    </PAGE>\n"
    "  </GROUP_AUTO>\n"
    "</KAVREL>\n";

DeviceConfig watchConfig()
{
    const ConfigReadResult read = readConfig(kConfig);
    if (read.fault)
        qFatal("watch config: %s", qPrintable(read.fault->message));
    return read.config;
}

} // namespace

void TestSoakWatch::expectedTexts()
{
    const QHash<QString, QStringList> texts = ValueWatch::expectedTexts(watchConfig(), QLatin1Char('.'));
    QCOMPARE(texts.keys().size(), 4);
    QCOMPARE(texts.value(QStringLiteral("V4")).size(), 1);
    QCOMPARE(texts.value(QStringLiteral("V0")).size(), 1);
    QCOMPARE(texts.value(QStringLiteral("V1")), QStringList{QStringLiteral("错误")});
    QVERIFY(texts.contains(QStringLiteral("V9")));
    QVERIFY(texts.value(QStringLiteral("V9")).isEmpty());
    // The decimal point the window was given is the one expected.
    const QStringList comma = ValueWatch::expectedTexts(watchConfig(), QLatin1Char(',')).value(QStringLiteral("V0"));
    for (qsizetype i = 0; i < comma.size(); ++i)
        QCOMPARE(comma.at(i), QString(texts.value(QStringLiteral("V0")).at(i)).replace(QLatin1Char('.'), QLatin1Char(',')));
}

void TestSoakWatch::catchesWrongAndStaleTexts_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("shown"); // "=": an expected text; one check after each
    QTest::addColumn<int>("wrong");
    QTest::addColumn<bool>("settled");

    QTest::newRow("keeps its first text") << "V0" << QStringList{"0.00", "0.00"} << 0 << false;
    QTest::newRow("shows its value") << "V0" << QStringList{"0.00", "="} << 0 << true;
    QTest::newRow("a value the device does not hold") << "V0" << QStringList{"12.3"} << 1 << false;
    QTest::newRow("back to the first text after a reading") << "V0" << QStringList{"=", "0.00", "="} << 1 << true;
    QTest::newRow("a register no page reads changes") << "V9" << QStringList{"1"} << 1 << false;
}

void TestSoakWatch::catchesWrongAndStaleTexts()
{
    QFETCH(QString, label);
    QFETCH(QStringList, shown);
    QFETCH(int, wrong);
    QFETCH(bool, settled);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("config.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kConfig);
    file.close();
    TForm_Main window(dir.path());

    const QChar decimal = systemSeparators().decimal;
    const QString expected = ValueWatch::expectedTexts(watchConfig(), decimal).value(label).value(0);
    ValueWatch watch;
    QString error;
    QVERIFY2(watch.attach(&window, watchConfig(), decimal, &error), qPrintable(error));
    auto *target = window.findChild<QLabel *>(label);
    QVERIFY(target);
    qint64 at = 0;
    for (const QString &text : shown) {
        target->setText(text == QLatin1String("=") ? expected : text);
        watch.check(at += 100);
    }
    QCOMPARE(watch.wrongSightings(), qint64(wrong));
    QCOMPARE(watch.firstViolations().size(), wrong);
    QCOMPARE(!watch.unsettled().contains(label), settled || label == QLatin1String("V9"));
    // Labels nobody touched count as not yet settled, never as wrong.
    QVERIFY(watch.unsettled().contains(QStringLiteral("V1")));
}

QTEST_MAIN(TestSoakWatch)
