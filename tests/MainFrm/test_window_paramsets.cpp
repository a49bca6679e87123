// Whole parameter sets in the window, driven through the context menus of the 动态指令 pages, with
// a scripted device on a pty that shows every command it got.
#include "Files.h"
#include "FormFixture.h"

#include "FlowTabWidget.h"
#include "SmallDisk.h"
#include "ParamPeer.h"
#include "ParamSetFile.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScrollArea>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

namespace {

// The example config's parameter addresses: pages 通讯参数, 测量与报警, 校准 (24 is on two pages).
QList<qint32> exampleAddresses()
{
    QList<qint32> addrs = {1, 2, 3, 4};
    for (qint32 a = 20; a <= 41; ++a)
        addrs << a;
    return addrs;
}

QColor baseColour(const QLineEdit *box)
{
    return box->palette().color(QPalette::Base);
}

} // namespace

class TestWindowParamSets : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FormFixture> fixture; // a fresh folder and window for every case
    std::unique_ptr<ParamPeer> peer;
    QTemporaryDir files;

    FlowTabWidget *pages() { return fixture->child<FlowTabWidget>("pg_DYNC"); }
    QWidget *pageContent(int page) { return qobject_cast<QScrollArea *>(pages()->page(page))->widget(); }
    QList<QLineEdit *> boxes(qint32 addr) { return paramEdits(*fixture->form, addr); }
    QLineEdit *box(qint32 addr) { return boxes(addr).value(0); }
    QList<QLineEdit *> boxesOn(int page, qint32 addr)
    {
        QList<QLineEdit *> out;
        for (const RowWidgets &w : paramRowWidgets(*fixture->form, addr, page))
            out << w.edit;
        return out;
    }
    QDialog *preview()
    {
        QDialog *dialog = nullptr;
        [&] { QTRY_VERIFY((dialog = fixture->form->findChild<QDialog *>(QStringLiteral("paramSetPreview")))); }();
        return dialog;
    }

    // Right-clicks target and picks the entry; false when the menu or the entry is missing.
    bool choose(QWidget *target, const QString &entry)
    {
        return chooseFromContextMenu(fixture->form.get(), target, QStringLiteral("paramSetMenu"), entry);
    }
    // The one message box that ends a job; its text, and it is closed.
    QString summary(int timeoutMs = 20000)
    {
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!fixture->messages().isEmpty(), timeoutMs); }();
        const QString text = fixture->messages().value(0);
        fixture->closeMessages();
        [&] { QTRY_VERIFY(fixture->messages().isEmpty()); }();
        return text;
    }
    void pickFile(const QString &path) { QVERIFY(acceptFileDialog(fixture->form.get(), path)); }
    // As a user types: the box then holds an edit, not a reading.
    void type(QLineEdit *box, const QString &text)
    {
        box->selectAll();
        QTest::keyClicks(box, text);
        QCOMPARE(box->text(), text);
    }
    void writeFile(const QString &path, const QByteArray &data)
    {
        QVERIFY(::writeFile(path, data));
    }

    // The example's parameter pages beside one auto-read page of regLen registers from device 1,
    // polled on; the peer answers the poll pollAnswerMs after it is free to, "$" commands at once.
    void startPolled(int baud, int regLen, int pollAnswerMs)
    {
        QFile example(QStringLiteral(SERIALDESK_EXAMPLES "/config.xml"));
        QVERIFY(example.open(QIODevice::ReadOnly));
        QByteArray xml = example.readAll();
        xml.replace("Baud=\"9600\"", "Baud=\"" + QByteArray::number(baud) + '"');
        const qsizetype from = xml.indexOf("<GROUP_AUTO>") + 12;
        xml = xml.left(from)
              + "<PAGE caption=\"大页\" protocol=\"MODBUS\" equAddr=\"1\" startReg=\"0\" regLen=\""
              + QByteArray::number(regLen)
              + "\"><ITEM caption=\"温度\" hint=\"\" addr=\"0\" constA=\"0\" constM=\"1\" unit=\"\"/></PAGE>"
              + xml.mid(xml.indexOf("</GROUP_AUTO>"));
        cleanup();
        peer = std::make_unique<ParamPeer>();
        QVERIFY(peer->isValid());
        for (qint32 a : exampleAddresses())
            peer->setValue(a, QByteArray::number(a * 10));
        peer->answerModbus(1, pollAnswerMs);
        peer->setRegister(0, 215);
        fixture = std::make_unique<FormFixture>();
        fixture->writeFile(QStringLiteral("config.xml"), xml);
        fixture->start();
        QVERIFY(fixture->connectTo(peer->slavePath()));
        fixture->child<QCheckBox>("chb_AutoRead")->setChecked(true);
    }

private slots:
    void init()
    {
        peer = std::make_unique<ParamPeer>();
        QVERIFY(peer->isValid());
        for (qint32 a : exampleAddresses())
            peer->setValue(a, QByteArray::number(a * 10));
        fixture = std::make_unique<FormFixture>();
        fixture->copyExample(QStringLiteral("config.xml"));
        fixture->start();
        QVERIFY(fixture->connectTo(peer->slavePath()));
    }
    void cleanup()
    {
        fixture->closeMessages();
        fixture.reset();
        peer.reset();
    }

    void roundTrip()
    {
        // Read every page from the tab's menu.
        QVERIFY(choose(pages()->tabButton(0), QStringLiteral("读取全部页")));
        QVERIFY(fixture->form->findChild<QProgressDialog *>(QStringLiteral("paramSetProgress")));
        QString text = summary();
        QVERIFY2(text.contains(QStringLiteral("27 行已读取")), qPrintable(text)); // rows, not addresses
        for (qint32 a : exampleAddresses())
            for (QLineEdit *b : boxes(a))
                QCOMPARE(b->text(), QString::number(a * 10));
        QCOMPARE(peer->commands().size(), 26); // address 24 is asked once for both its rows

        // Change two rows on the 校准 page; the one on another page is not this page's.
        type(box(40), QStringLiteral("4,01"));
        type(box(41), QStringLiteral("411"));
        type(box(20), QStringLiteral("999"));
        const int asked = int(peer->commands().size());
        QVERIFY(choose(pageContent(2), QStringLiteral("写入本页全部…")));
        QDialog *preview = nullptr;
        QTRY_VERIFY((preview = fixture->form->findChild<QDialog *>(QStringLiteral("paramSetPreview"))));
        auto *table = preview->findChild<QTableWidget *>();
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("校准/温度增益 (40)"));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("400"));
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("4,01"));
        QCOMPARE(table->item(1, 2)->text(), QStringLiteral("411"));
        QTest::qWait(0);
        QCOMPARE(peer->commands().size(), asked); // nothing before the user confirms
        preview->accept();
        text = summary();
        QVERIFY2(text.contains(QStringLiteral("2 行已写入")), qPrintable(text));
        QCOMPARE(peer->value(40), QByteArray("4,01"));
        QCOMPARE(peer->value(41), QByteArray("411"));
        QCOMPARE(peer->value(20), QByteArray("200"));
        QCOMPARE(peer->commands().mid(asked),
                 (QList<QByteArray>{"$SETP=40,4,01#", "$GETP=40#", "$SETP=41,411#", "$GETP=41#"}));

        // Save, change the saved file, load it back.
        const QString path = files.filePath(QStringLiteral("set.csv"));
        QVERIFY(choose(pageContent(0), QStringLiteral("保存参数…")));
        pickFile(path);
        summary();
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QByteArray data = saved.readAll();
        QVERIFY(data.startsWith("\xEF\xBB\xBF# appName=温湿度变送器调试工具\r\n# port=" + peer->slavePath().toUtf8()));
        QVERIFY(data.contains(",40,\"4,01\"\r\n"));
        QVERIFY(data.contains(",20,999\r\n")); // the boxes as they stand
        data.replace(",41,411\r\n", ",41,412\r\n");
        data.replace(",24,240\r\n", ",24,241\r\n"); // both rows of 24
        data += "别的页,别的参数,99,1\r\n";
        writeFile(path, data);
        const QColor plain = baseColour(box(1));
        QVERIFY(choose(pages()->tabButton(1), QStringLiteral("载入参数…")));
        pickFile(path);
        text = summary();
        QVERIFY2(text.contains(QStringLiteral("其中 2 个与原值不同")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("别的参数 (99)")), qPrintable(text)); // named as skipped
        QCOMPARE(box(41)->text(), QStringLiteral("412"));
        for (QLineEdit *b : boxes(24)) {
            QCOMPARE(b->text(), QStringLiteral("241"));
            QVERIFY(baseColour(b) != plain);
        }
        QVERIFY(baseColour(box(41)) != plain);
        QVERIFY(box(41)->toolTip().contains(QStringLiteral("411")));
        QCOMPARE(baseColour(box(40)), plain);
        QCOMPARE(peer->value(41), QByteArray("411")); // loading sends nothing

        // A file that cannot be parsed changes no box.
        writeFile(path, "page,caption,addr,value\r\n校准,温度增益,40,\"7");
        QVERIFY(choose(pageContent(2), QStringLiteral("载入参数…")));
        pickFile(path);
        text = summary();
        QVERIFY2(text.contains(QStringLiteral("第 2 行")), qPrintable(text));
        QCOMPARE(box(40)->text(), QStringLiteral("4,01"));
    }

    // The poll and the job share the line: each command waits until the answer before it is in or
    // can no longer come, and its reply is the job's, prompt as the device sent it.
    void jobTakesTurnsWithThePoll_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("regLen");
        QTest::addColumn<int>("pollAnswerMs"); // when the poll's answer has left the device
        QTest::addColumn<int>("replyMs");      // when a reply has left the device

        // 255 bytes at 1200 baud take 2.1 s on the line.
        QTest::newRow("1200 baud, 125 registers: the job waits for the poll's answer") << 1200 << 125 << 2100 << 50;
        QTest::newRow("a slow reply: the poll waits for the job's answer") << 9600 << 4 << 20 << 700;
    }
    void jobTakesTurnsWithThePoll()
    {
        QFETCH(int, baud);
        QFETCH(int, regLen);
        QFETCH(int, pollAnswerMs);
        QFETCH(int, replyMs);

        const QList<qint32> rows = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
        startPolled(baud, regLen, pollAnswerMs);
        if (QTest::currentTestFailed())
            return;
        for (qint32 a : rows)
            peer->delay(a, replyMs);
        // The job starts while the first poll's answer is on its way.
        QTRY_COMPARE(peer->modbusRequests(), 1);
        QVERIFY(choose(pageContent(1), QStringLiteral("读取本页全部")));
        const QString text = summary(60000);
        QVERIFY2(!text.contains(QStringLiteral("无应答")), qPrintable(text));
        for (qint32 a : rows)
            QCOMPARE(box(a)->text(), QString::number(a * 10));
        QCOMPARE(peer->overlaps(), 0);
        QVERIFY2(peer->modbusRequests() >= 2, "the poll went on beside the job");
        const QString tip = fixture->child<FlowTabWidget>("pg_AUTO")->tabButton(0)->toolTip();
        QVERIFY2(tip.contains(QStringLiteral("无应答 0")) && !tip.contains(QStringLiteral("地址错")), qPrintable(tip));
        QCOMPARE(fixture->form->findChild<QLabel *>(QStringLiteral("V0"))->text(), QStringLiteral("215"));
    }
    // Noise ahead of a poll's answer is refused, but the answer may still come: the poll keeps
    // the line until it does, and a job waiting for the line goes after it.
    void aPollHoldsTheLineThroughNoise()
    {
        // 1200 baud, 125 registers: the answer may take 2.2 s, and comes 1 s after the noise.
        startPolled(1200, 125, 2100);
        if (QTest::currentTestFailed())
            return;
        peer->noiseBeforeAnswers(QByteArray("\x55\xaa\x13", 3), 1000);
        QSignalSpy missed(fixture->form.get(), &TForm_Main::autoReadMissed);
        QSignalSpy answered(fixture->form.get(), &TForm_Main::autoReadValues);
        QTRY_COMPARE(peer->modbusRequests(), 1);
        QVERIFY(choose(pageContent(0), QStringLiteral("读取本页全部")));
        const QString text = summary(60000);
        QVERIFY2(!text.contains(QStringLiteral("无应答")), qPrintable(text));
        QTRY_VERIFY_WITH_TIMEOUT(answered.count() >= 2 || !missed.isEmpty(), 10000);
        QVERIFY2(missed.isEmpty(), qPrintable(missed.value(0).value(1).toString()));
        QVERIFY2(missed.isEmpty(), qPrintable(missed.value(0).value(1).toString()));
        QCOMPARE(peer->overlaps(), 0);
    }
    // A row's 读取 holds the line until its reply is in: a poll tick meanwhile waits.
    void rowReadTakesItsTurn()
    {
        startPolled(9600, 4, 20);
        if (QTest::currentTestFailed())
            return;
        peer->delay(20, 700);
        QTRY_VERIFY(peer->modbusRequests() >= 1);
        QPushButton *read = fixture->rowButton(QStringLiteral("读取"), 20);
        QVERIFY(read);
        for (const char *value : {"201", "202", "203"}) {
            peer->setValue(20, value);
            read->click();
            QTRY_COMPARE_WITH_TIMEOUT(box(20)->text(), QString::fromLatin1(value), 3000);
        }
        // The ticks that waited for the reads go out after them; a slow machine may still owe one.
        QTRY_VERIFY_WITH_TIMEOUT(peer->modbusRequests() >= 3, 5000);
        QCOMPARE(peer->overlaps(), 0);
    }
    void failedRowsAreMarkedUntilTheirNextGoodRead()
    {
        peer->mute(21);
        const QColor plain = baseColour(box(21));
        const QString hint = box(21)->toolTip();
        QVERIFY(choose(pageContent(1), QStringLiteral("读取本页全部")));
        const QString text = summary();
        QVERIFY2(text.contains(QStringLiteral("19 行已读取，1 行失败")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("测量与报警/温度下限 (21)：无应答")), qPrintable(text));
        QVERIFY(baseColour(box(21)) != plain);
        QVERIFY(box(21)->toolTip().contains(QStringLiteral("无应答")));
        QCOMPARE(baseColour(box(22)), plain);

        peer->unmute(21);
        // The row's own 读取 button is a good read as well.
        QTest::mouseClick(fixture->rowButton(WindowCaptions::kRead, 21), Qt::LeftButton);
        QTRY_COMPARE(box(21)->text(), QStringLiteral("210"));
        QCOMPARE(baseColour(box(21)), plain);
        QCOMPARE(box(21)->toolTip(), hint);
    }

    // The first answer to one row is lost on the line: the job asks that row once more, and
    // says how many rows needed it.
    void aRowUnansweredOnceIsAskedAgain()
    {
        peer->mute(21);
        ParamPeer *device = peer.get();
        connect(device, &ParamPeer::commandReceived, device, [device](const QByteArray &line) {
            if (line == "$GETP=21#")
                device->unmute(21);
        });
        QVERIFY(choose(pageContent(1), QStringLiteral("读取本页全部")));
        const QString text = summary();
        QVERIFY2(text.contains(QStringLiteral("20 行已读取。")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("其中 1 行第一次没有得到可用的应答，又问了一次")), qPrintable(text));
        QCOMPARE(box(21)->text(), QStringLiteral("210"));
        QCOMPARE(peer->commands().count("$GETP=21#"), 2);
        QCOMPARE(peer->commands().count("$GETP=22#"), 1);
    }

    void cancellingStopsAfterTheRowInFlight()
    {
        for (qint32 a : exampleAddresses())
            peer->delay(a, 30);
        QVERIFY(choose(pageContent(1), QStringLiteral("读取本页全部")));
        QProgressDialog *progress = fixture->form->findChild<QProgressDialog *>(QStringLiteral("paramSetProgress"));
        QVERIFY(progress);
        QTRY_VERIFY(progress->value() >= 3);
        QTest::mouseClick(progress->findChild<QPushButton *>(), Qt::LeftButton);
        const QString text = summary();
        QVERIFY2(text.contains(QStringLiteral("已取消")), qPrintable(text));
        const int sent = int(peer->commands().size());
        QVERIFY2(sent < 20, qPrintable(QString::number(sent)));
        // Every row asked was answered and shown; the rest kept their empty boxes.
        const QList<QByteArray> commands = peer->commands();
        for (const QByteArray &c : commands) {
            const qint32 a = c.mid(6, c.size() - 7).toInt();
            QCOMPARE(box(a)->text(), QString::number(a * 10));
        }
        QVERIFY(box(39)->text().isEmpty());
        // The normal reply parse is back: a row's own 读取 fills its box.
        QTest::mouseClick(fixture->rowButton(WindowCaptions::kRead, 39), Qt::LeftButton);
        QTRY_COMPARE(box(39)->text(), QStringLiteral("390"));
    }

    void aPageWriteNamesItsOwnRowsAndTrustsOnlyTheReadBack()
    {
        // 40 answers everything 300 ms late, echoes a write and keeps the old value: the echo
        // comes after the read-back went out.
        peer->delay(40, 300);
        peer->echoWrites(40, 300);
        peer->refuseWrites(40);
        QVERIFY(choose(pageContent(2), QStringLiteral("读取本页全部")));
        summary();
        type(boxesOn(2, 40).value(0), QStringLiteral("401"));
        type(boxesOn(2, 24).value(0), QStringLiteral("-7")); // 24 stands on page 1 as well
        QVERIFY(choose(pageContent(2), QStringLiteral("写入本页全部…")));
        QDialog *dialog = preview();
        QVERIFY(dialog);
        auto *table = dialog->findChild<QTableWidget *>();
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("校准/温度增益 (40)"));
        QCOMPARE(table->item(1, 0)->text(), QStringLiteral("校准/温度修正 (24)"));
        dialog->accept();
        const QString text = summary();
        QVERIFY2(text.contains(QStringLiteral("1 行已写入，1 行失败")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("校准/温度增益 (40)：回读不符")), qPrintable(text));
        QCOMPARE(peer->value(40), QByteArray("400"));
        QCOMPARE(peer->value(24), QByteArray("-7"));
        QVERIFY(boxesOn(2, 40).value(0)->toolTip().contains(QStringLiteral("回读不符")));
    }

    void oneAddressShownTwiceOnAPageWithTwoValuesIsNotWritten()
    {
        // A second row of 40 on the 校准 page.
        QByteArray config = readFile(QStringLiteral(SERIALDESK_EXAMPLES "/config.xml"));
        const QByteArray row = "<ITEM caption=\"温度增益\" hint=\"温度校准系数 ×1000\" addr=\"40\"/>";
        QVERIFY(config.contains(row));
        config.replace(row, row + "<ITEM caption=\"温度增益复核\" hint=\"\" addr=\"40\"/>");
        fixture.reset();
        fixture = std::make_unique<FormFixture>();
        fixture->writeFile(QStringLiteral("config.xml"), config);
        fixture->start();
        QVERIFY(fixture->connectTo(peer->slavePath()));
        const QList<QLineEdit *> twice = boxesOn(2, 40);
        QCOMPARE(twice.size(), 2);

        type(twice[0], QStringLiteral("401"));
        type(twice[1], QStringLiteral("402"));
        QVERIFY(choose(pageContent(2), QStringLiteral("写入本页全部…")));
        const QString text = summary();
        for (const QString &named : {QStringLiteral("校准/温度增益 (40)"), QStringLiteral("校准/温度增益复核 (40)"),
                                    QStringLiteral("401"), QStringLiteral("402")})
            QVERIFY2(text.contains(named), qPrintable(text));
        QVERIFY(!fixture->form->findChild<QDialog *>(QStringLiteral("paramSetPreview")));
        QCOMPARE(peer->commands(), QList<QByteArray>());

        // One value in both: one parameter to write.
        type(twice[1], QStringLiteral("401"));
        QVERIFY(choose(pageContent(2), QStringLiteral("写入本页全部…")));
        QDialog *dialog = preview();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QTableWidget *>()->rowCount(), 1);
        dialog->reject();
    }

    void aSetItsOwnLoadWouldRefuseIsNotSaved()
    {
        type(boxesOn(1, 24).value(0), QStringLiteral("240"));
        type(boxesOn(2, 24).value(0), QStringLiteral("999"));
        QVERIFY(choose(pageContent(0), QStringLiteral("保存参数…")));
        const QString text = summary();
        for (const QString &named : {QStringLiteral("测量与报警/温度修正 (24)"), QStringLiteral("校准/温度修正 (24)"),
                                    QStringLiteral("240"), QStringLiteral("999")})
            QVERIFY2(text.contains(named), qPrintable(text));
        for (QFileDialog *d : fixture->form->findChildren<QFileDialog *>())
            QVERIFY(!d->isVisible()); // refused before a file is chosen
    }

    void nothingIsWrittenWhenAValueIsRefused()
    {
        QVERIFY(choose(pageContent(2), QStringLiteral("读取本页全部")));
        summary();
        const int asked = int(peer->commands().size());
        type(box(40), QStringLiteral("1 2"));
        type(box(41), QStringLiteral("5"));
        QVERIFY(choose(pageContent(2), QStringLiteral("写入本页全部…")));
        const QString text = summary();
        QVERIFY2(text.contains(QStringLiteral("空格")) && text.contains(QStringLiteral("(40)")), qPrintable(text));
        QVERIFY(!fixture->form->findChild<QDialog *>(QStringLiteral("paramSetPreview")));
        QCOMPARE(peer->commands().size(), asked);
    }

    // A loaded value that would end the command and send the rest as commands of its own.
    void aLoadedValueCannotAddCommands_data()
    {
        QTest::addColumn<QByteArray>("value"); // as the file holds it
        QTest::addColumn<QString>("mentions");
        QTest::newRow("a second write") << QByteArray("\"8#$SETP=1,0\"") << "#";
        QTest::newRow("a factory reset") << QByteArray("\"1#\r\n$FACTORY\"") << "#";
        QTest::newRow("a line end") << QByteArray("\"1\r\n$FACTORY\"") << "控制字符";
        QTest::newRow("a tab") << QByteArray("1\t2") << "控制字符";
    }

    void aLoadedValueCannotAddCommands()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, mentions);
        QVERIFY(choose(pageContent(2), QStringLiteral("读取本页全部")));
        summary();
        const int asked = int(peer->commands().size());
        const QString path = files.filePath(QStringLiteral("smuggled.csv"));
        writeFile(path, "page,caption,addr,value\r\n校准,温度增益,40," + value + "\r\n校准,x,41,5\r\n");
        QVERIFY(choose(pageContent(2), QStringLiteral("载入参数…")));
        pickFile(path);
        summary();
        QVERIFY(choose(pageContent(2), QStringLiteral("写入本页全部…")));
        const QString text = summary();
        QVERIFY2(text.contains(mentions) && text.contains(QStringLiteral("(40)")), qPrintable(text));
        QVERIFY(!fixture->form->findChild<QDialog *>(QStringLiteral("paramSetPreview")));
        QCOMPARE(peer->commands().size(), asked); // not even the good row
    }

    void aFileFarTooLargeIsNotLoaded()
    {
        const QString path = files.filePath(QStringLiteral("huge.csv"));
        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(32'000'000));
        huge.close();
        QVERIFY(choose(pageContent(2), QStringLiteral("载入参数…")));
        pickFile(path);
        const QString text = summary();
        QVERIFY2(text.contains(QStringLiteral("4 MiB")) && text.contains(QStringLiteral("没有改动任何参数")),
                 qPrintable(text));
    }

    void aFullDiskKeepsTheOldSet()
    {
        SmallDisk disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        const QString path = disk.filePath(QStringLiteral("set.csv"));
        const QByteArray old = "page,caption,addr,value\r\n校准,温度增益,40,1\r\n";
        writeFile(path, old);
        QVERIFY(disk.fill());
        QVERIFY(choose(pageContent(2), QStringLiteral("读取本页全部")));
        summary();
        QVERIFY(choose(pageContent(2), QStringLiteral("保存参数…")));
        // The file dialog asks whether to replace the file: yes.
        QTimer replace;
        connect(&replace, &QTimer::timeout, this, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible() && box->button(QMessageBox::Yes))
                    box->button(QMessageBox::Yes)->click();
        });
        replace.start(10);
        pickFile(path);
        replace.stop();
        const QString text = summary();
        QVERIFY2(text.contains(QStringLiteral("无法保存")) && text.contains(path), qPrintable(text));
        QCOMPARE(readFile(path), old);
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files), (QStringList{"filler", "set.csv"}));
    }
};

QTEST_MAIN(TestWindowParamSets)
#include "test_window_paramsets.moc"
