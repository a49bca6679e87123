// What a parameter may hold, in the window: a range, a drop-down of options and a read-only row,
// against a scripted device on a pty that shows every command it got.
#include "FormFixture.h"
#include "WindowDriver.h"

#include "FlowTabWidget.h"
#include "ParamBox.h"
#include "ParamPeer.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableWidget>

namespace {

// One page: options, a range, a read-only row and a free row, in that order.
const QByteArray kConfig =
    "<KAVREL appName=\"limits\" web=\"\"><COMM Port=\"\" Baud=\"9600\"/><NODE node1=\"\" node2=\"\" node3=\"\"/>"
    "<GROUP_DYNC><P caption=\"串口\">"
    "<R caption=\"校验方式\" hint=\"0 无校验，1 奇校验，2 偶校验\" addr=\"3\" options=\"0:无校验|1:奇校验|2:偶校验\"/>"
    "<R caption=\"显示亮度\" hint=\"数码管亮度\" addr=\"34\" min=\"1\" max=\"8\"/>"
    "<R caption=\"固件版本\" hint=\"\" addr=\"4\" readOnly=\"1\"/>"
    "<R caption=\"备注\" hint=\"\" addr=\"5\"/>"
    "</P></GROUP_DYNC><GROUP_FIX/><GROUP_AUTO/></KAVREL>";

// A line edit paints its text with the Text role, while any other box, here the drop-down, is
// looked up under ButtonText. Asking for the wrong role would compare a colour the box does not
// draw with.
bool markedAsOutside(const QWidget *box)
{
    const QPalette::ColorRole role = qobject_cast<const QLineEdit *>(box) ? QPalette::Text : QPalette::ButtonText;
    return box->palette().color(role) == ParamBox::kOutsideLimitsColour;
}

} // namespace

// Qt Test runs init() and cleanup() around each test and each data row, so every case starts with
// its own window and device and an empty command list. The helpers stand outside the slots section
// because private slots would be run as tests.
class TestWindowLimits : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FormFixture> fixture;
    std::unique_ptr<ParamPeer> peer;
    // Unlike the window and the device, this folder lasts as long as the test object, so tests
    // share it.
    QTemporaryDir files;

    // Looks the row up anew on each call. With no row at that address, value(0) yields a
    // default-constructed RowWidgets rather than failing here.
    RowWidgets row(qint32 addr) { return paramRowWidgets(*fixture->form, addr).value(0); }
    void click(const QString &caption, qint32 addr)
    {
        QTest::mouseClick(fixture->rowButton(caption, addr), Qt::LeftButton);
    }
    // Reads addr and waits for the box to show what the device holds.
    void readRow(qint32 addr)
    {
        // The device's list grows through the whole test, so the wait is for one command more than
        // before, not for a fixed count.
        const qsizetype before = peer->commands().size();
        click(QStringLiteral("读取"), addr);
        QTRY_COMPARE(peer->commands().size(), before + 1);
        // The command reaches the device before its answer reaches the window, hence a second wait
        // on the box itself.
        QTRY_COMPARE(row(addr).box->value(), QString::fromUtf8(peer->value(addr)));
    }
    // Proof that nothing went out before: a read of the free row is the next thing the device hears.
    void expectNothingSentBefore(const QList<QByteArray> &earlier)
    {
        // Nothing can be awaited to show that a command was not sent, so a marker is sent instead.
        // With earlier = {"$GETP=4#"} the list must end up as exactly {"$GETP=4#", "$GETP=5#"}; a
        // stray write would stand between the two and break the comparison.
        click(QStringLiteral("读取"), 5);
        QTRY_COMPARE(peer->commands().size(), earlier.size() + 1);
        QCOMPARE(peer->commands(), earlier + QList<QByteArray>{"$GETP=5#"});
    }
    QString takeMessage()
    {
        QString text;
        // QTRY_VERIFY leaves its function with a bare return, which does not compile where a
        // QString is returned; the lambda takes that return. After a timeout the failure is
        // recorded, the code runs on and value(0) gives an empty text.
        [&] { QTRY_VERIFY(!fixture->messages().isEmpty()); }();
        text = fixture->messages().value(0);
        fixture->closeMessages();
        // Waits until the box is really gone, or the next takeMessage() could pick up this text
        // again.
        [&] { QTRY_VERIFY(fixture->messages().isEmpty()); }();
        return text;
    }
    void type(QLineEdit *box, const QString &text)
    {
        // Selecting everything makes the typed keys replace the old text. The comparison
        // afterwards catches keys the box swallowed, which matters for entries such as "max" or
        // "8.01".
        box->selectAll();
        QTest::keyClicks(box, text);
        QCOMPARE(box->text(), text);
    }
    bool choose(QWidget *target, const QString &entry)
    {
        return chooseFromContextMenu(fixture->form.get(), target, QStringLiteral("paramSetMenu"), entry);
    }
    QWidget *pageContent()
    {
        auto *pages = fixture->child<FlowTabWidget>("pg_DYNC");
        return qobject_cast<QScrollArea *>(pages->page(0))->widget();
    }
    QDialog *preview()
    {
        QDialog *dialog = nullptr;
        // The assignment sits inside the retried condition, so the lookup is repeated until the
        // dialog exists. The result is null if it never appears.
        [&] { QTRY_VERIFY((dialog = fixture->form->findChild<QDialog *>(QStringLiteral("paramSetPreview")))); }();
        return dialog;
    }

private slots:
    void init()
    {
        peer = std::make_unique<ParamPeer>();
        QVERIFY(peer->isValid());
        // Starting values for the four rows; 5 lies within row 34's range of 1 to 8.
        peer->setValue(3, "1");
        peer->setValue(34, "5");
        peer->setValue(4, "V1.2");
        peer->setValue(5, "50");
        fixture = std::make_unique<FormFixture>();
        fixture->writeFile(QStringLiteral("config.xml"), kConfig);
        fixture->start();
        QVERIFY(fixture->connectTo(peer->slavePath()));
    }
    void cleanup()
    {
        fixture->closeMessages();
        // The window goes before the device, so it is never left connected to a pty whose other
        // end has been destroyed.
        fixture.reset();
        peer.reset();
    }

    void valueOutsideTheRangeIsNeverSent_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("above max") << "9" << "1～8";
        QTest::newRow("below min") << "0" << "1～8";
        // 8.01 would pass if the value were cut or rounded to a whole number before being compared
        // with 8.
        QTest::newRow("just above, as a fraction") << "8.01" << "1～8";
        QTest::newRow("no number") << "max" << "不是数字";
    }

    void valueOutsideTheRangeIsNeverSent()
    {
        QFETCH(QString, typed);
        QFETCH(QString, mentions);
        QLineEdit *box = row(34).edit;
        type(box, typed);
        click(QStringLiteral("修改"), 34);
        const QString message = takeMessage();
        // The message has to name the row, the reason and the refused text.
        QVERIFY2(message.contains(QStringLiteral("显示亮度")) && message.contains(mentions) && message.contains(typed),
                 qPrintable(message));
        // The refusal puts the user back in the box with the entry untouched, ready to be
        // corrected.
        QTRY_COMPARE(QApplication::focusWidget(), box);
        QCOMPARE(box->text(), typed);
        expectNothingSentBefore({});
    }

    void valueWithinTheRangeIsSent()
    {
        // 8 is the maximum itself, so this also pins the upper limit as inclusive.
        type(row(34).edit, QStringLiteral("8"));
        QVERIFY(!markedAsOutside(row(34).edit));
        click(QStringLiteral("修改"), 34);
        QTRY_COMPARE(peer->commands(), QList<QByteArray>{"$SETP=34,8#"});
        QVERIFY(fixture->messages().isEmpty());
    }

    void readValueOutsideTheRangeIsShownMarked()
    {
        peer->setValue(34, "50");
        readRow(34);
        QLineEdit *box = row(34).edit;
        QCOMPARE(box->text(), QStringLiteral("50")); // the device's word, as it came
        QVERIFY(markedAsOutside(box));
        // The reason comes first and the configured hint is kept behind it; once the mark goes,
        // the hint stands alone again.
        QVERIFY2(box->toolTip().contains(QStringLiteral("1～8")) && box->toolTip().endsWith(QStringLiteral("数码管亮度")),
                 qPrintable(box->toolTip()));
        // Back within the range, the mark goes.
        peer->setValue(34, "7");
        readRow(34);
        QVERIFY(!markedAsOutside(box));
        QCOMPARE(box->toolTip(), QStringLiteral("数码管亮度"));
    }

    void dropDownReadsWritesAndShowsAnUnknownValue()
    {
        const RowWidgets w = row(3);
        QVERIFY(w.choice);
        QVERIFY(!w.edit);
        // Where an edit box would stand, as big.
        QCOMPARE(w.choice->geometry(), QRect(160, 10, 150, 21));
        QStringList offered;
        for (int i = 0; i < w.choice->count(); ++i)
            offered << w.choice->itemText(i);
        QCOMPARE(offered, (QStringList{"0 无校验", "1 奇校验", "2 偶校验"}));
        QCOMPARE(w.choice->currentText(), QString()); // nothing read yet

        readRow(3);
        QCOMPARE(w.choice->currentText(), QStringLiteral("1 奇校验"));
        QVERIFY(!markedAsOutside(w.choice));
        QCOMPARE(w.choice->toolTip(), QStringLiteral("0 无校验，1 奇校验，2 偶校验"));

        w.choice->setCurrentIndex(2);
        click(QStringLiteral("修改"), 3);
        // Entry 0 is the read made above, so the write is entry 1. Until it arrives, value(1) is
        // an empty array and the comparison is retried.
        QTRY_COMPARE(peer->commands().value(1), QByteArray("$SETP=3,2#"));

        // A value no option has: shown bare and marked, never offered in the list.
        peer->setValue(3, "7");
        readRow(3);
        QCOMPARE(w.choice->currentText(), QStringLiteral("7"));
        QVERIFY(markedAsOutside(w.choice));
        QVERIFY2(w.choice->toolTip().startsWith(QStringLiteral("值“7”")), qPrintable(w.choice->toolTip()));
        auto *list = qobject_cast<QListView *>(w.choice->view());
        QVERIFY(list);
        // The bare value is a real fourth entry of the combo box, as it must be to be current.
        // Hiding its row keeps it out of the popup, and clearing the enabled flag keeps keys and
        // wheel from landing on it.
        const int current = w.choice->currentIndex();
        QVERIFY(list->isRowHidden(current));
        QVERIFY(!(w.choice->model()->flags(w.choice->model()->index(current, 0)) & Qt::ItemIsEnabled));
        for (int i = 0; i < 3; ++i)
            QVERIFY(!list->isRowHidden(i));
        // Writing it back is refused as a value outside a range is.
        click(QStringLiteral("修改"), 3);
        const QString message = takeMessage();
        QVERIFY2(message.contains(QStringLiteral("校验方式")) && message.contains(QStringLiteral("2 偶校验")),
                 qPrintable(message));
        const QList<QByteArray> sent = peer->commands();
        expectNothingSentBefore(sent);

        // Picking an option again: the bare value leaves the list, the mark goes.
        w.choice->setCurrentIndex(0);
        QCOMPARE(w.choice->count(), 3);
        QVERIFY(!markedAsOutside(w.choice));
        // The device writing an option its own way still shows as that option.
        peer->setValue(3, "2.0");
        // readRow() also requires value() to return "2.0" as the device wrote it, while the text
        // shows option 2. Matching an option therefore cannot be a plain text comparison.
        readRow(3);
        QCOMPARE(w.choice->currentText(), QStringLiteral("2 偶校验"));
        QVERIFY(!markedAsOutside(w.choice));
    }

    void readOnlyRowReadsButNeverWrites()
    {
        const RowWidgets ro = row(4);
        const RowWidgets free = row(5);
        QVERIFY(!ro.modify->isEnabled());
        QVERIFY(ro.modify->isVisible());
        // and looks it: the row's text colour leaves the disabled group greyed
        const QPalette look = ro.modify->palette();
        // A colour set for all palette groups alike would leave the disabled button looking
        // clickable.
        QVERIFY(look.color(QPalette::Disabled, QPalette::ButtonText) != look.color(QPalette::Active, QPalette::ButtonText));
        QCOMPARE(ro.modify->geometry().x(), free.modify->geometry().x());
        QCOMPARE(ro.modify->geometry().size(), free.modify->geometry().size());
        QCOMPARE(ro.edit->geometry().size(), free.edit->geometry().size());
        QVERIFY(ro.edit->isReadOnly());
        QVERIFY(ro.read->isEnabled());
        readRow(4);
        QCOMPARE(ro.edit->text(), QStringLiteral("V1.2"));
        QTest::mouseClick(ro.modify, Qt::LeftButton);
        // The only command before the marker is the read of row 4; the click on the disabled
        // button added none.
        expectNothingSentBefore({"$GETP=4#"});
    }

    void pageWriteWithARefusedRowSendsNothing()
    {
        type(row(34).edit, QStringLiteral("9"));
        type(row(5).edit, QStringLiteral("77"));
        QVERIFY(choose(pageContent(), QStringLiteral("写入本页全部…")));
        QDialog *dialog = preview();
        auto *table = dialog->findChild<QTableWidget *>();
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 3); // the refused row, then the two changes
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("串口/显示亮度 (34)"));
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("9"));
        QVERIFY2(table->item(0, 3)->text().contains(QStringLiteral("1～8")), qPrintable(table->item(0, 3)->text()));
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        QVERIFY(!buttons->buttons().isEmpty());
        for (QAbstractButton *b : buttons->buttons())
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                QVERIFY(!b->isEnabled());
        // Calling accept() goes round the disabled button, so the refusal has to hold in the code
        // behind the dialog as well.
        dialog->accept(); // even so: nothing goes
        QVERIFY(fixture->messages().isEmpty());
        expectNothingSentBefore({});
    }

    void pageWriteSkipsAReadOnlyRow()
    {
        // Reads first, so both boxes hold the device's values, V1.2 and 50, before the file brings
        // in V9.9 and 55.
        readRow(4);
        readRow(5);
        const QString path = files.filePath(QStringLiteral("set.csv"));
        QVERIFY(writeFile(path, QStringLiteral("page,caption,addr,value\n串口,固件版本,4,V9.9\n串口,备注,5,55\n").toUtf8()));
        QVERIFY(choose(pageContent(), QStringLiteral("载入参数…")));
        QVERIFY(acceptFileDialog(fixture->form.get(), path));
        // Loading reports with a message of its own; it is cleared here so that the later
        // takeMessage() returns the write summary.
        takeMessage();
        // Loading does fill a read-only row's box. It is the page write that leaves the row out
        // and lists it as skipped.
        QCOMPARE(row(4).edit->text(), QStringLiteral("V9.9"));

        QVERIFY(choose(pageContent(), QStringLiteral("写入本页全部…")));
        QDialog *dialog = preview();
        auto *table = dialog->findChild<QTableWidget *>();
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("串口/备注 (5)"));
        auto *skipped = dialog->findChild<QLabel *>(QStringLiteral("paramSetPreviewSkipped"));
        QVERIFY(skipped);
        QVERIFY2(skipped->text().contains(QStringLiteral("串口/固件版本 (4)")), qPrintable(skipped->text()));
        dialog->accept();
        const QString summary = takeMessage();
        QVERIFY2(summary.contains(QStringLiteral("1 行已写入")), qPrintable(summary));
        for (const QByteArray &command : peer->commands())
            QVERIFY2(!command.startsWith("$SETP=4,"), command.constData());
        QVERIFY(peer->commands().contains("$SETP=5,55#"));
        QCOMPARE(peer->value(4), QByteArray("V1.2"));
    }
};

// The test class is declared in this source file, so its moc output has to be included below it.
QTEST_MAIN(TestWindowLimits)
#include "test_window_limits.moc"
