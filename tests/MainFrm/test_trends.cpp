// The trend window and value recording, end to end: the window polls a libmodbus RTU slave
// through a pair of ptys; values, gaps and files are checked as the user would see them.
#include "Files.h"
#include "FormFixture.h"
#include "WindowDriver.h"

#include "Csv.h"
#include "ModbusPeers.h"
#include "TrendWindow.h"
#include "ValueHistory.h"

#include <QCheckBox>
#include <QChart>
#include <QGroupBox>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QValueAxis>

namespace {

// Page "main" reads registers 100-101 of device 1; page "other" register 0.
const QByteArray kConfig =
    "<KAVREL appName=\"m\" web=\"\"><COMM Port=\"\" Baud=\"9600\"/><NODE node1=\"\" node2=\"\" node3=\"\"/>"
    "<GROUP_DYNC/><GROUP_FIX/>"
    "<GROUP_AUTO>"
    "<P caption=\"main\" protocol=\"MODBUS\" equAddr=\"1\" startReg=\"100\" regLen=\"2\">"
    "<R caption=\"电压\" hint=\"\" addr=\"100\" constA=\"0\" constM=\"0.1\" unit=\"V\"/>"
    "<R caption=\"运行时间\" hint=\"\" addr=\"101\" constA=\"-4000\" constM=\"1\" unit=\"min\"/></P>"
    "<P caption=\"other\" protocol=\"MODBUS\" equAddr=\"1\" startReg=\"0\" regLen=\"1\">"
    "<R caption=\"计数,总\" hint=\"\" addr=\"0\" constA=\"0\" constM=\"1\" unit=\"\"/></P>"
    "</GROUP_AUTO></KAVREL>";

// Values a float cannot hold and one it cannot place on an axis: a uint32 of ten digits at
// 0-1, a float32 at 2-3, a uint32 of eight digits at 4-5.
const QByteArray kWideConfig =
    "<KAVREL appName=\"m\" web=\"\"><COMM Port=\"\" Baud=\"9600\"/><NODE node1=\"\" node2=\"\" node3=\"\"/>"
    "<GROUP_DYNC/><GROUP_FIX/>"
    "<GROUP_AUTO>"
    "<P caption=\"wide\" protocol=\"MODBUS\" equAddr=\"1\" startReg=\"0\" regLen=\"6\">"
    "<R caption=\"计数\" hint=\"\" addr=\"0\" constA=\"0\" constM=\"1\" unit=\"\" dataType=\"uint32\"/>"
    "<R caption=\"流量\" hint=\"\" addr=\"2\" constA=\"0\" constM=\"1\" unit=\"L\" dataType=\"float32\"/>"
    "<R caption=\"小计\" hint=\"\" addr=\"4\" constA=\"0\" constM=\"1\" unit=\"\" dataType=\"uint32\"/></P>"
    "</GROUP_AUTO></KAVREL>";

// 100 holds 1234 (123.4 V), 101 holds 4000 (0 min), 0 holds 77.
QVector<quint16> mainRegisters()
{
    QVector<quint16> registers(102);
    registers[0] = 77;
    registers[100] = 0x04D2;
    registers[101] = 0x0FA0;
    return registers;
}

// One page of float32 values, high word first: 1.5, NaN, +Inf, -Inf.
const QByteArray kFloatConfig =
    "<KAVREL appName=\"m\" web=\"\"><COMM Port=\"\" Baud=\"9600\"/><NODE node1=\"\" node2=\"\" node3=\"\"/>"
    "<GROUP_DYNC/><GROUP_FIX/>"
    "<GROUP_AUTO>"
    "<P caption=\"floats\" protocol=\"MODBUS\" equAddr=\"1\" startReg=\"0\" regLen=\"8\">"
    "<R caption=\"a\" hint=\"\" addr=\"0\" constA=\"0\" constM=\"1\" unit=\"\" dataType=\"float32\"/>"
    "<R caption=\"b\" hint=\"\" addr=\"2\" constA=\"0\" constM=\"1\" unit=\"\" dataType=\"float32\"/>"
    "<R caption=\"c\" hint=\"\" addr=\"4\" constA=\"0\" constM=\"1\" unit=\"\" dataType=\"float32\"/>"
    "<R caption=\"d\" hint=\"\" addr=\"6\" constA=\"0\" constM=\"1\" unit=\"\" dataType=\"float32\"/></P>"
    "</GROUP_AUTO></KAVREL>";
const QVector<quint16> kFloatRegisters = {0x3FC0, 0, 0x7FC0, 0, 0x7F80, 0, 0xFF80, 0};

} // namespace

class TestTrends : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void trendWindowShowsSlaveValuesWithGaps();
    void recordsValuesToCsv();
    void recordsWhatTheWindowShows();
    void recordingStopsOnWriteFailure();
    void nothingKeptBeforeAutoRead();
    void wideValuesReadAsTheWindowShowsThem();
    void missedPollBreaksOnlyItsPage();
};

void TestTrends::init()
{
    if (!ModbusPeers::available())
        QSKIP(ModbusPeers::kMissing);
}

void TestTrends::trendWindowShowsSlaveValuesWithGaps()
{
    SlaveForm f;
    const QString error = f.open(kConfig, mainRegisters());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    f.child<QCheckBox>("chb_AutoRead")->setChecked(true);
    QTRY_COMPARE_WITH_TIMEOUT(f.label("V100")->text(), QStringLiteral("123.4"), 5000);

    // Double-clicking a value opens its page's window; the menu and a second click raise the same.
    QTest::mouseDClick(f.label("V100"), Qt::LeftButton);
    TrendWindow *window = f.history()->trendWindow(0);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    std::unique_ptr<QMenu> menu(f.history()->createMenu(0, f.form.get()));
    QCOMPARE(menuEntryTexts(menu.get()), (QStringList{QStringLiteral("趋势图"), QStringLiteral("开始记录…")}));
    menu->actions().first()->trigger();
    QTest::mouseDClick(f.label("V101"), Qt::LeftButton);
    QCOMPARE(f.form->findChildren<TrendWindow *>().size(), 1);

    // A line per value named with its unit, and an axis per unit.
    QStringList names;
    for (QLegendMarker *marker : window->chart()->legend()->markers())
        if (marker->isVisible())
            names << marker->label();
    QCOMPARE(names, (QStringList{QStringLiteral("电压 [V]"), QStringLiteral("运行时间 [min]")}));
    QCOMPARE(window->chart()->axes(Qt::Vertical).size(), 2);

    auto lastPoint = [&](int line) {
        const auto segments = window->drawnSegments(line);
        return segments.isEmpty() ? QPointF(0, -1) : segments.last().last();
    };
    QTRY_VERIFY_WITH_TIMEOUT(window->drawnSegments(0).size() == 1 && window->drawnSegments(0)[0].size() >= 2, 8000);
    QCOMPARE(float(lastPoint(0).y()), float(123.4));
    QCOMPARE(lastPoint(1).y(), 0.0);
    QVERIFY(window->readoutAt(qint64(lastPoint(0).x())).contains(QStringLiteral("电压 123.4 V")));

    // The slave falls silent: its polls leave a gap, and the line does not cross it.
    f.slave.setAnswering(false);
    QTRY_VERIFY_WITH_TIMEOUT(f.history()->store().newest(0) && f.history()->store().newest(0)->isGap(), 8000);
    const qint64 gapAt = f.history()->store().newest(0)->timeMs;
    f.slave.setRegister(100, 0x04D3);
    f.slave.setAnswering(true);
    QTRY_COMPARE_WITH_TIMEOUT(f.label("V100")->text(), QStringLiteral("123.5"), 8000);
    QTRY_COMPARE_WITH_TIMEOUT(float(lastPoint(0).y()), float(123.5), 3000);
    const auto segments = window->drawnSegments(0);
    QVERIFY2(segments.size() >= 2, qPrintable(QString::number(segments.size())));
    for (const auto &segment : segments)
        QVERIFY(segment.first().x() > double(gapAt) || segment.last().x() < double(gapAt));

    // Paused, the view stays where it was while answers come in; resumed, it follows again.
    window->setPaused(true);
    const qint64 frozenTo = window->visibleTo();
    const int answered = f.slave.answered();
    QTRY_VERIFY_WITH_TIMEOUT(f.slave.answered() >= answered + 2, 8000);
    QCOMPARE(window->visibleTo(), frozenTo);
    window->setPaused(false);
    QVERIFY(window->visibleTo() > frozenTo);

    // Closing the main window takes its trend windows along.
    QPointer<TrendWindow> guard(window);
    f.form->close();
    QTRY_VERIFY(!guard);
}

void TestTrends::recordsValuesToCsv()
{
    SlaveForm f;
    const QString error = f.open(kConfig, mainRegisters());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString path = f.dir.filePath(QStringLiteral("values.csv"));
    QVERIFY(!QFile::exists(path));
    auto *group = f.child<QGroupBox>("GroupBox6");
    const QString caption = group->title();
    QVERIFY(f.history()->startRecording(path));
    QLabel *mark = f.history()->recordingMark();
    QVERIFY(mark->isVisible());
    QCOMPARE(mark->text(), QStringLiteral("● 记录中"));
    QCOMPARE(mark->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(group->title(), caption);
    std::unique_ptr<QMenu> menu(f.history()->createMenu(1, f.form.get()));
    QVERIFY(menuEntryTexts(menu.get()).contains(QStringLiteral("停止记录")));

    f.child<QCheckBox>("chb_AutoRead")->setChecked(true);
    // Both pages answered twice: each answer is in the file as soon as it was taken.
    QTRY_VERIFY_WITH_TIMEOUT(readFile(path).count('\n') >= 5, 10000);
    f.history()->stopRecording();
    QVERIFY(!mark->isVisible());
    const int lines = readFile(path).count('\n');
    const int answered = f.slave.answered();
    QTRY_VERIFY_WITH_TIMEOUT(f.slave.answered() >= answered + 2, 5000);
    QCOMPARE(readFile(path).count('\n'), lines);  // stopped means stopped

    const QByteArray data = readFile(path);
    QVERIFY(data.startsWith("\xEF\xBB\xBF"));
    const auto parsed = csv::parse(data);
    QVERIFY(std::holds_alternative<QList<csv::Record>>(parsed));
    const QList<csv::Record> records = std::get<QList<csv::Record>>(parsed);
    QCOMPARE(records.first().fields, (QStringList{QStringLiteral("时间"), QStringLiteral("电压 [V]"),
                                                  QStringLiteral("运行时间 [min]"), QStringLiteral("计数,总")}));
    QVERIFY(records.size() >= 5);
    const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
    int mainLines = 0, otherLines = 0;
    for (int i = 1; i < records.size(); ++i) {
        const QStringList cells = records[i].fields;
        QCOMPARE(cells.size(), 4);
        QVERIFY2(iso.match(cells[0]).hasMatch(), qPrintable(cells[0]));
        if (cells[1].isEmpty()) {
            ++otherLines;
            QCOMPARE(cells.mid(1), (QStringList{QString(), QString(), QStringLiteral("77")}));
        } else {
            ++mainLines;
            QCOMPARE(cells.mid(1), (QStringList{QStringLiteral("123.4"), QStringLiteral("0"), QString()}));
        }
    }
    QVERIFY(mainLines >= 2 && otherLines >= 2);
}

void TestTrends::recordsWhatTheWindowShows()
{
    SlaveForm f;
    const QString error = f.open(kFloatConfig, kFloatRegisters);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString path = f.dir.filePath(QStringLiteral("values.csv"));
    QVERIFY(f.history()->startRecording(path));
    f.child<QCheckBox>("chb_AutoRead")->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(readFile(path).count('\n') >= 2, 10000);
    f.history()->stopRecording();

    const auto parsed = csv::parse(readFile(path));
    QVERIFY(std::holds_alternative<QList<csv::Record>>(parsed));
    const QStringList cells = std::get<QList<csv::Record>>(parsed).value(1).fields.mid(1);
    const QStringList shown{f.label("V0")->text(), f.label("V2")->text(), f.label("V4")->text(),
                            f.label("V6")->text()};
    QCOMPARE(shown, (QStringList{QStringLiteral("1.5"), QStringLiteral("NaN"), QStringLiteral("+Inf"),
                                 QStringLiteral("-Inf")}));
    // An empty cell would say the poll did not carry the value. A leading apostrophe may keep a
    // spreadsheet from taking a sign for a formula.
    QCOMPARE(cells.size(), shown.size());
    for (int i = 0; i < cells.size(); ++i)
        QVERIFY2(cells[i] == shown[i] || cells[i] == QLatin1Char('\'') + shown[i], qPrintable(cells.join(u',')));
}

void TestTrends::recordingStopsOnWriteFailure()
{
    SlaveForm f;
    const QString error = f.open(kConfig, mainRegisters());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // A disk that is full from the start: the header cannot be written.
    QVERIFY(!f.history()->startRecording(QStringLiteral("/dev/full")));
    QTRY_COMPARE(f.messages().size(), 1);
    QVERIFY2(f.messages().first().contains(QStringLiteral("无法开始记录")), qPrintable(f.messages().first()));
    QVERIFY(!f.history()->recordingMark()->isVisible());
    f.closeMessages();

    // The folder goes away while recording: the next answer stops it with a message.
    const QString folder = f.dir.filePath(QStringLiteral("stick"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(f.history()->startRecording(folder + QStringLiteral("/v.csv")));
    QVERIFY(QDir(folder).removeRecursively());
    f.child<QCheckBox>("chb_AutoRead")->setChecked(true);
    QTRY_COMPARE_WITH_TIMEOUT(f.messages().size(), 1, 5000);
    QVERIFY2(f.messages().first().contains(QStringLiteral("记录已停止")), qPrintable(f.messages().first()));
    QVERIFY(!f.history()->isRecording());
    QVERIFY(!f.history()->recordingMark()->isVisible());
    // The window goes on polling and showing values.
    f.slave.setAnswering(false);
    f.slave.setRegister(100, 0x04D3);
    f.slave.setAnswering(true);
    QTRY_COMPARE_WITH_TIMEOUT(f.label("V100")->text(), QStringLiteral("123.5"), 5000);
    QCOMPARE(f.messages().size(), 1);
}

void TestTrends::nothingKeptBeforeAutoRead()
{
    SlaveForm f;
    const QString error = f.open(kConfig, mainRegisters());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QSignalSpy ticks(f.form->findChild<QTimer *>(QStringLiteral("Timer1")), &QTimer::timeout);
    QVERIFY(ticks.wait(3000) && ticks.wait(3000));  // ticks pass unpolled
    QCOMPARE(f.history()->store().sampleCount(0), qint64(0));
    QCOMPARE(f.slave.answered(), 0);
    auto *box = f.child<QCheckBox>("chb_AutoRead");
    box->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(f.history()->store().sampleCount(0) > 0, 5000);
    // Unchecked, nothing is polled: no line may join the values across that time.
    box->setChecked(false);
    QVERIFY(f.history()->store().newest(0)->isGap());
    QVERIFY(f.history()->store().newest(1)->isGap());
}

void TestTrends::wideValuesReadAsTheWindowShowsThem()
{
    SlaveForm f;
    const QString error = f.open(kWideConfig, {0xFFFF, 0xFFFF, 0xFF80, 0x0000, 0x00BC, 0x614E});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    f.child<QCheckBox>("chb_AutoRead")->setChecked(true);
    // The label shows ten digits rounded to fit, with all of them in its tooltip.
    QTRY_COMPARE_WITH_TIMEOUT(f.label("V0")->toolTip(), QStringLiteral("0|1\n4294967295"), 5000);
    QCOMPARE(f.label("V2")->text(), QStringLiteral("-Inf"));

    // The trend readout has every digit the window had.
    TrendWindow *window = f.history()->openTrend(0);
    const qint64 t = f.history()->store().newest(0)->timeMs;
    const QString readout = window->readoutAt(t);
    QVERIFY2(readout.contains(QStringLiteral("计数 4294967295   流量 -Inf L   小计 12345678")), qPrintable(readout));
}

void TestTrends::missedPollBreaksOnlyItsPage()
{
    FormFixture f;
    f.writeFile(QStringLiteral("config.xml"), kConfig);
    f.start();
    ValueHistory *history = f.history();
    history->pollAnswered(1, {77});
    history->pollMissed(0);
    QVERIFY(history->store().newest(0)->isGap());
    QVERIFY(history->store().newest(1)->isGap());
    // The page after it answered: its line goes on.
    QVERIFY(!history->store().newest(2)->isGap());
}

QTEST_MAIN(TestTrends)
#include "test_trends.moc"
