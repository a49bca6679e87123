// The receive area's file functions against a pty peer: the traffic log holds every byte both
// ways, in order, and saving the area writes what it shows.
#include "Files.h"
#include "FormFixture.h"
#include "WindowDriver.h"

#include "TrafficRecorder.h"

#include <QCheckBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>

namespace {

// Bytes decoded from a log, up to its first malformed line. An empty fault means the whole log
// parsed.
struct LoggedBytes
{
    QByteArray rx, tx;
    QString fault;  // the first malformed line
};

// Puts the hex columns of a log back together, per direction.
LoggedBytes parseLog(const QByteArray &log)
{
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
    LoggedBytes out;
    const QList<QByteArray> lines = log.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // A log that ends in a newline splits into one empty last element, which is no fault. A
        // blank line anywhere else is one.
        if (lines[i].isEmpty() && i == lines.size() - 1)
            break;
        const QList<QByteArray> fields = lines[i].split('\t');
        // The field count is tested first, so fields[1] and fields[2] exist when they are read.
        // The fourth field must be there, but its content is not looked at.
        if (fields.size() != 4 || !stamp.match(QString::fromUtf8(fields[0])).hasMatch()
            || (fields[1] != "RX" && fields[1] != "TX")) {
            // The bytes of the lines before the bad one are kept, so a log read while its last
            // line is half written still yields the earlier ones.
            out.fault = QString::fromUtf8(lines[i]);
            return out;
        }
        (fields[1] == "RX" ? out.rx : out.tx) += QByteArray::fromHex(fields[2]);
    }
    return out;
}

} // namespace

// Each test builds its own PeerForm, so no window, peer or log carries over to the next.
class TestTrafficLog : public QObject
{
    Q_OBJECT
private slots:
    void logsEveryByteBothWays();
    void savesWhatTheAreaShows();
    void logStopsOnWriteFailure();
};

void TestTrafficLog::logsEveryByteBothWays()
{
    PeerForm f;
    f.open();
    auto *rx = f.child<QPlainTextEdit>("mmo_RX");
    // The menu also has the form as parent. Declared after f, the pointer deletes it first, and
    // the form no longer has it to delete.
    std::unique_ptr<QMenu> menu(f.form->trafficRecorder()->createMenu(f.form.get()));
    QVERIFY(menuEntryTexts(menu.get()).contains(QStringLiteral("保存接收区…")));
    QVERIFY(menuEntryTexts(menu.get()).contains(QStringLiteral("记录收发到文件…")));
    QVERIFY(menu->actions().size() > 4);  // the text box's own entries stay

    const QString path = f.dir.filePath(QStringLiteral("traffic.txt"));
    QVERIFY(f.form->trafficRecorder()->startLog(path));
    menu.reset(f.form->trafficRecorder()->createMenu(f.form.get()));
    QVERIFY(menuEntryTexts(menu.get()).contains(QStringLiteral("停止记录")));

    // Out: typed text and the polls of auto-read. In: every byte value, in several chunks.
    f.child<QPlainTextEdit>("mmo_TX")->setPlainText(QStringLiteral("hello 温度"));
    QTest::mouseClick(f.child<QPushButton>("btn_Send"), Qt::LeftButton);
    f.child<QCheckBox>("chb_AutoRead")->setChecked(true);
    // The typed text is 12 bytes in UTF-8, so this waits for 28: at least 16 bytes of polls must
    // reach the peer before auto-read goes off.
    QTRY_VERIFY_WITH_TIMEOUT(f.peer.received().size() >= QByteArray("hello 温度").size() + 2 * 8, 8000);
    f.child<QCheckBox>("chb_AutoRead")->setChecked(false);
    const QByteArray pattern = PtyPeer::testPattern(5000);
    // Pieces of 1, 2999 and 2000 bytes, which must add up to the pattern again in the log.
    f.peer.sendPieces({pattern.left(1), pattern.mid(1, 2999), pattern.mid(3000)}, 250);
    QVERIFY(f.peer.sync());
    // The log is still open here, so the file is read and parsed afresh on each try.
    QTRY_VERIFY_WITH_TIMEOUT(parseLog(readFile(path)).rx.size() == pattern.size(), 10000);
    f.form->trafficRecorder()->stopLog();

    const LoggedBytes logged = parseLog(readFile(path));
    // Checked before the bytes, since a malformed line cuts both directions short.
    QVERIFY2(logged.fault.isEmpty(), qPrintable(logged.fault));
    QCOMPARE(logged.rx, pattern);
    QCOMPARE(logged.tx, f.peer.received());
    QVERIFY(logged.tx.startsWith("hello 温度"));
    QVERIFY(rx->toPlainText().size() > 0);
}

void TestTrafficLog::savesWhatTheAreaShows()
{
    PeerForm f;
    f.open();
    f.child<QCheckBox>("chk_autoClearRxmmo")->setChecked(false);
    f.peer.send("第一行\r\nline two\r\n");
    auto *rx = f.child<QPlainTextEdit>("mmo_RX");
    QTRY_VERIFY(rx->toPlainText().contains(QStringLiteral("line two")));
    const QString path = f.dir.filePath(QStringLiteral("shown.txt"));
    QVERIFY(f.form->trafficRecorder()->saveShown(path));
    // toPlainText() separates lines with a bare \n, so the file must too, although the peer sent
    // \r\n.
    QCOMPARE(QString::fromUtf8(readFile(path)), rx->toPlainText());
    QVERIFY(!f.form->trafficRecorder()->saveShown(f.dir.filePath(QStringLiteral("no/such/folder.txt"))));
    QTRY_COMPARE(f.messages().size(), 1);
}

void TestTrafficLog::logStopsOnWriteFailure()
{
    PeerForm f;
    f.open();
    // On Linux /dev/full opens normally and fails each write as if the disk were full, so the log
    // starts and only breaks once data is written out.
    QVERIFY(f.form->trafficRecorder()->startLog(QStringLiteral("/dev/full")));
    f.peer.send("abc");
    QTRY_COMPARE(f.messages().size(), 1);
    QVERIFY2(f.messages().first().contains(QStringLiteral("收发记录已停止")), qPrintable(f.messages().first()));
    QVERIFY(!f.form->trafficRecorder()->isLogging());
    // The terminal goes on: later bytes are shown, and no further message comes.
    f.peer.send("xyz");
    QTRY_VERIFY(f.child<QPlainTextEdit>("mmo_RX")->toPlainText().contains(QStringLiteral("xyz")));
    QCOMPARE(f.messages().size(), 1);
}

QTEST_MAIN(TestTrafficLog)
#include "test_traffic_log.moc"
