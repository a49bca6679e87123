// Device pages built from config.xml: rows, their data, and what a faulty file leaves standing.
#include "FormFixture.h"

#include "ConfigXml.h"
#include "FlowTabWidget.h"
#include "VclLook.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace {

// Returns the widget inside the page's scroll area that the row controls are children of, or null
// if the page is not a scroll area. rowControls turns that null into an empty list.
QWidget *pageContent(FlowTabWidget *area, int index)
{
    auto *scroll = qobject_cast<QScrollArea *>(area->page(index));
    return scroll ? scroll->widget() : nullptr;
}

// Row controls of a page in creation order.
QList<QWidget *> rowControls(FlowTabWidget *area, int index)
{
    // children() holds direct children in the order they were added, and the tests index into this
    // list: with four controls to a parameter row, row 2 starts at 8. Calling raise() or lower()
    // on a control moves it within children() and would shift those indexes.
    QList<QWidget *> out;
    if (QWidget *content = pageContent(area, index))
        for (QObject *o : content->children())
            if (auto *w = qobject_cast<QWidget *>(o))
                out << w;
    return out;
}

// The row the window's list says a widget was made for; -1 for none.
int rowOf(const TForm_Main &form, const QWidget *w)
{
    // The index found here is also used with form.rows(), so the two lists must stay in step, one
    // entry per row in the same order.
    const QVector<RowWidgets> &all = form.rowWidgets();
    for (int r = 0; r < all.size(); ++r) {
        const RowWidgets &x = all[r];
        // The casts give the different pointer types one common type, which the braced list needs.
        // Row kinds leave the controls they lack null, and those are skipped.
        for (const QWidget *made : {static_cast<QWidget *>(x.name), static_cast<QWidget *>(x.edit),
                                    static_cast<QWidget *>(x.read), static_cast<QWidget *>(x.modify),
                                    static_cast<QWidget *>(x.button), static_cast<QWidget *>(x.value),
                                    static_cast<QWidget *>(x.unit)})
            if (made && made == w)
                return r;
    }
    return -1;
}

} // namespace

// Each test starts a window of its own from a config.xml placed before start(), so no state passes
// from one to the next. The rows are looked at from two sides: rowControls reads the controls from
// the widget tree, and rowOf finds the same controls in the window's own list. exampleRows ties
// the two together, which is what lets a click on a button be traced to the right address.
class TestPages : public QObject
{
    Q_OBJECT
private slots:
    void exampleHeader();
    void exampleRows();
    void twentyRowsScroll();
    void tabsWrapInsteadOfHiding();
    void faultKeepsWhatWasBuilt();
    void unitsShowWithoutMovingARow_data();
    void unitsShowWithoutMovingARow();
    void contextMenuOnTabAndBlankArea_data();
    void contextMenuOnTabAndBlankArea();
};

void TestPages::exampleHeader()
{
    FormFixture f;
    f.copyExample(QStringLiteral("config.xml"));
    f.start();
    QVERIFY(f.messages().isEmpty());
    // Version and build time change with every build, so only their shape is checked: four
    // numbers, then date and time. \D accepts whatever separator is used between the digits.
    const QRegularExpression title(QStringLiteral(
        "^温湿度变送器调试工具   版本：\\d+\\.\\d+\\.\\d+\\.\\d+  最后编译于：\\d{4}\\D\\d{2}\\D\\d{2} \\d{2}\\D\\d{2}\\D\\d{2}$"));
    QVERIFY2(title.match(f.form->windowTitle()).hasMatch(), qPrintable(f.form->windowTitle()));
    QCOMPARE(f.child<QComboBox>("cbb_Port")->currentText(), QStringLiteral("COM1"));
    QCOMPARE(f.child<QComboBox>("cbb_Baud")->currentText(), QStringLiteral("9600"));
    QCOMPARE(f.child<QLabel>("lbl_Web")->toolTip(), QStringLiteral("https://example.com/support"));
    QVERIFY(f.child<QLabel>("lbl_Node1")->text().startsWith(QStringLiteral("1. ")));
    QVERIFY(f.child<QLabel>("lbl_Node3")->text().startsWith(QStringLiteral("3. ")));

    // The count is checked before entries are picked by index. Two entries with different function
    // codes, 3 and 4, show that the code is taken from the file and not the same for all.
    const QVector<TAutoRead> &polls = f.form->autoReads();
    QCOMPARE(polls.size(), 3);
    QCOMPARE(polls[1].protocol, QStringLiteral("MODBUS"));
    QCOMPARE(polls[1].equAddr, 1);
    QCOMPARE(polls[1].startReg, 100);
    QCOMPARE(polls[1].regLen, 3);
    QCOMPARE(polls[1].funcCode, 3);
    QCOMPARE(polls[2].funcCode, 4);
}

void TestPages::exampleRows()
{
    FormFixture f;
    f.copyExample(QStringLiteral("config.xml"));
    f.start();
    auto *dync = f.child<FlowTabWidget>("pg_DYNC");
    auto *fix = f.child<FlowTabWidget>("pg_FIX");
    auto *autoArea = f.child<FlowTabWidget>("pg_AUTO");
    QCOMPARE(dync->count(), 4);
    QCOMPARE(dync->tabText(0), QStringLiteral("通讯参数"));
    QCOMPARE(dync->tabText(3), QStringLiteral("寄存器参数"));
    QCOMPARE(fix->count(), 2);
    QCOMPARE(autoArea->count(), 3);

    // Parameter row 2 of page 0: "校验方式", addr 3.
    const QList<QWidget *> params = rowControls(dync, 0);
    // Four rows of four controls each, in the order name, edit, read, modify. Row r starts at
    // index 4 * r, so row 2 has 8 to 11.
    QCOMPARE(params.size(), 4 * 4);
    auto *name = qobject_cast<QLabel *>(params[8]);
    auto *edit = qobject_cast<QLineEdit *>(params[9]);
    auto *read = qobject_cast<QPushButton *>(params[10]);
    auto *modify = qobject_cast<QPushButton *>(params[11]);
    QVERIFY(name && edit && read && modify);
    QCOMPARE(name->text(), QStringLiteral("校验方式"));
    // Rows are 25 px apart and start at 10, so row 2 lies at 2 * 25 + 10 = 60. The same sum gives
    // the other y values in this file.
    QCOMPARE(name->geometry(), QRect(8, 60, 150, 20));
    QCOMPARE(name->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(edit->geometry(), QRect(160, 60, 150, 21));
    QCOMPARE(edit->toolTip(), name->toolTip());
    QCOMPARE(read->geometry(), QRect(320, 60, 50, 25));
    QCOMPARE(read->text(), QStringLiteral("读取"));
    // The read button's tooltip is the command with the row's address 3 filled in. In the modify
    // button's tooltip XXXX stands where the value will go.
    QCOMPARE(read->toolTip(), QStringLiteral("$GETP=3#"));
    QCOMPARE(modify->geometry(), QRect(370, 60, 50, 25));
    QCOMPARE(modify->toolTip(), QStringLiteral("$SETP=3,XXXX#"));
    // All four belong to the one row of the window's list that has them, with its address.
    const int paramRow = rowOf(*f.form, name);
    // Checked first because rowOf gives -1 for a widget the list does not know, and at() must not
    // be called with that.
    QVERIFY(paramRow >= 0);
    for (QWidget *w : {static_cast<QWidget *>(edit), static_cast<QWidget *>(read), static_cast<QWidget *>(modify)})
        QCOMPARE(rowOf(*f.form, w), paramRow);
    QCOMPARE(f.form->rows().at(paramRow).kind, RowKind::Param);
    QCOMPARE(f.form->rows().at(paramRow).addr, 3);
    QCOMPARE(f.form->rows().at(paramRow).page, 0);
    QCOMPARE(f.form->rows().at(paramRow).caption, name->text());

    // Fixed-command row 1: "同步时间".
    const QList<QWidget *> fixed = rowControls(fix, 0);
    // Fixed-command rows have two controls, label and button, so row 1 has indexes 2 and 3.
    auto *fixLabel = qobject_cast<QLabel *>(fixed[2]);
    auto *fixButton = qobject_cast<QPushButton *>(fixed[3]);
    QVERIFY(fixLabel && fixButton);
    QCOMPARE(fixLabel->geometry(), QRect(8, 35, 150, 20));
    QCOMPARE(fixButton->geometry(), QRect(250, 35, 150, 25));
    QCOMPARE(fixButton->text(), QStringLiteral("同步时间"));
    // [NOW] is still in the tooltip and in the stored command as written in the config.
    QCOMPARE(fixButton->toolTip(), QStringLiteral("$TIME=[NOW]#"));
    QCOMPARE(rowOf(*f.form, fixButton), rowOf(*f.form, fixLabel));
    QCOMPARE(f.form->rows().at(rowOf(*f.form, fixButton)).command, QStringLiteral("$TIME=[NOW]#"));

    // Auto-read row: value label named after its register, scaling in its tooltip.
    auto *value = f.form->findChild<QLabel *>(QStringLiteral("V101"));
    QVERIFY(value);
    QCOMPARE(value->text(), QStringLiteral("0.00"));
    QCOMPARE(value->geometry(), QRect(160, 35, 50, 20));
    const int valueRow = rowOf(*f.form, value);
    QVERIFY(valueRow >= 0);
    QCOMPARE(f.form->rows().at(valueRow).addr, 101);
    // Looking up the row from the register must lead back to the same row as looking it up from
    // the label.
    QCOMPARE(f.form->rows().valueRowOf(101), valueRow);
    QCOMPARE(value->toolTip(), QStringLiteral("0|1"));
    const QList<QWidget *> autoRow = rowControls(autoArea, 1);
    // Auto-read rows have three controls: name, value and unit. Row 1 therefore has its name at
    // index 3 and its unit at 5, and the unit begins at 210, where the value label at 160 with a
    // width of 50 ends.
    QCOMPARE(qobject_cast<QLabel *>(autoRow[3])->text(), QStringLiteral("继电器1"));
    QCOMPARE(rowOf(*f.form, autoRow[3]), valueRow);
    QCOMPARE(rowOf(*f.form, autoRow[5]), valueRow);
    QCOMPARE(autoRow[5]->geometry(), QRect(210, 35, 50, 20));
    QCOMPARE(qobject_cast<QLabel *>(rowControls(autoArea, 0)[2])->text(), QStringLiteral("℃"));

    // The MODBUS page's flow unit, too wide for the gap before 读取, shows all the same.
    auto *flowUnit = f.form->findChild<QLabel *>(QStringLiteral("unit302"));
    // isHidden() asks only whether the label itself was hidden. isVisible() would be false on a
    // page that is not the current one, whatever the label's own state.
    QVERIFY(flowUnit && !flowUnit->isHidden());
    QCOMPARE(flowUnit->text(), QStringLiteral("m³/h"));
    // Being shown is not enough: the text must also fit, or part of it would be cut off.
    QVERIFY(QFontMetrics(flowUnit->font()).horizontalAdvance(flowUnit->text()) <= flowUnit->contentsRect().width());
}

void TestPages::twentyRowsScroll()
{
    FormFixture f;
    f.copyExample(QStringLiteral("config.xml"));
    f.start();
    auto *dync = f.child<FlowTabWidget>("pg_DYNC");
    // The scroll bar can only become visible on the page that is being shown, so page 1 is
    // selected first.
    dync->setCurrentIndex(1);
    const QList<QWidget *> rows = rowControls(dync, 1);
    QCOMPARE(rows.size(), 20 * 4);
    // The last control belongs to row 19, counted from 0, so it lies at 19 * 25 + 10 = 485.
    QCOMPARE(rows.last()->y(), 19 * 25 + 10);
    auto *scroll = qobject_cast<QScrollArea *>(dync->page(1));
    // The scroll range is settled while events are processed, so this waits instead of checking at
    // once.
    QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
}

void TestPages::tabsWrapInsteadOfHiding()
{
    FormFixture f;
    // Twelve captions of about seven characters are too many for one line of tabs.
    QByteArray pages;
    for (int i = 0; i < 12; ++i)
        pages += "<P caption=\"第" + QByteArray::number(i) + "页参数设置\"><R caption=\"a\" hint=\"\" addr=\"1\"/></P>";
    f.writeFile(QStringLiteral("config.xml"),
                "<KAVREL appName=\"t\" web=\"\"><COMM Port=\"COM2\" Baud=\"115200\"/>"
                "<NODE node1=\"\" node2=\"\" node3=\"\"/><GROUP_DYNC>" + pages
                    + "</GROUP_DYNC><GROUP_FIX/><GROUP_AUTO/></KAVREL>");
    f.start();
    auto *dync = f.child<FlowTabWidget>("pg_DYNC");
    QCOMPARE(dync->count(), 12);
    // Makes sure the tabs really wrapped; in a single row the checks below would prove nothing
    // about wrapping.
    QVERIFY(dync->tabRowCount() > 1);
    for (int i = 0; i < dync->count(); ++i) {
        QToolButton *tab = dync->tabButton(i);
        // Every tab must lie fully inside the area, since one pushed past the edge could not be
        // clicked.
        QVERIFY2(dync->rect().contains(tab->geometry()), qPrintable(dync->tabText(i)));
        QVERIFY(tab->isVisible());
    }
    // The page has to start below the last tab row. mapTo() puts its top edge into the coordinates
    // the tab button uses.
    QVERIFY(dync->page(0)->mapTo(dync, QPoint(0, 0)).y() > dync->tabButton(11)->geometry().bottom());
    // Tab 7 stands for the tabs in the middle of the set: clicking it must select the page of the
    // same index.
    QTest::mouseClick(dync->tabButton(7), Qt::LeftButton);
    QCOMPARE(dync->currentIndex(), 7);
}

void TestPages::faultKeepsWhatWasBuilt()
{
    FormFixture f;
    // The second row's addr "12a" is not a number. What was read before it, the connection
    // settings and the first row, has to stay, and reading must not go on as if nothing had
    // happened.
    f.writeFile(QStringLiteral("config.xml"),
                "<KAVREL appName=\"t\" web=\"\"><COMM Port=\"COM20\" Baud=\"9600\"/>"
                "<NODE node1=\"n1\" node2=\"n2\" node3=\"n3\"/>"
                "<GROUP_DYNC><P caption=\"p\"><R caption=\"a\" hint=\"\" addr=\"7\"/>"
                "<R caption=\"b\" hint=\"\" addr=\"12a\"/></P></GROUP_DYNC>"
                "<GROUP_FIX/><GROUP_AUTO/></KAVREL>");
    f.start();
    const QStringList texts = f.messages();
    QCOMPARE(texts.size(), 1);
    // The one message must name both the faulty value and its attribute, so that the user can find
    // the place in the file.
    QVERIFY2(texts[0].contains(QStringLiteral("12a")) && texts[0].contains(QStringLiteral("addr")),
             qPrintable(texts[0]));
    // COM20 is not among the sixteen ports the box lists at start-up; it can be shown because the
    // box is editable.
    QCOMPARE(f.child<QComboBox>("cbb_Port")->currentText(), QStringLiteral("COM20"));
    auto *dync = f.child<FlowTabWidget>("pg_DYNC");
    QCOMPARE(dync->count(), 1);
    // Four controls are one full row: the row before the fault is complete, and the faulty one
    // left no control behind.
    QCOMPARE(rowControls(dync, 0).size(), 4);
    QCOMPARE(f.child<FlowTabWidget>("pg_FIX")->count(), 0);
    QVERIFY(f.form->autoReads().isEmpty());
}

void TestPages::unitsShowWithoutMovingARow_data()
{
    // The bytes are put unchanged into the single R element, so they have to be valid XML
    // attributes.
    QTest::addColumn<QByteArray>("attributes");
    QTest::addColumn<bool>("inGap");  // whole in the gap before 读取, in the label's own font

    // The box ends at 160 + 150 = 310 and 读取 begins at 320, which leaves a gap of 10 px. A single
    // letter fits there; the other two units do not.
    QTest::newRow("a short unit") << QByteArray("unit=\"s\"") << true;
    QTest::newRow("the example's flow unit") << QByteArray("dataType=\"float32\" unit=\"m³/h\"") << false;
    // A third of the 150 px box is 50 px. This unit is wider, so it is the case most likely to be
    // cut short.
    QTest::newRow("a unit wider than a third of the box")
        << QByteArray("unit=\"kg·m²/s per revolution\"") << false;
}

// Box, 读取 and 修改 keep their places; the unit's text is there to read, whole or cut short with
// "…", fits its label and lies beside the value, clear of 读取 and of the text the box can show.
void TestPages::unitsShowWithoutMovingARow()
{
    QFETCH(QByteArray, attributes);
    QFETCH(bool, inGap);
    FormFixture f;
    f.writeFile(QStringLiteral("config.xml"),
                configXml("<P caption=\"r\" protocol=\"MODBUS\" equAddr=\"1\"><R caption=\"a\" hint=\"\" addr=\"10\" "
                          + attributes + "/></P>"));
    f.start();
    // The row is looked up by its address, the addr="10" written above, not by its place in the
    // widget tree.
    const RowWidgets w = paramRowWidgets(*f.form, 10).value(0);
    QVERIFY(w.edit && w.read && w.modify && w.unit);
    QCOMPARE(w.edit->geometry(), QRect(160, 10, 150, 21));
    QCOMPARE(w.read->geometry(), QRect(320, 10, 50, 25));
    QCOMPARE(w.modify->geometry(), QRect(370, 10, 50, 25));

    // The row's data keeps the full unit, whatever the label shows. The label's text is checked
    // against it.
    const QString unit = f.form->rows().at(f.form->rows().rowsOf(RowKind::Param).value(0)).unit;
    QVERIFY(w.unit->isVisible());
    QVERIFY(!w.unit->text().isEmpty());
    // A shortened text must be a true beginning of the unit followed by "…". For instance "kg·m²…"
    // without its last character is "kg·m²", with which the unit begins. The size check rules out
    // a lone "…", which would tell the reader nothing.
    QVERIFY2(w.unit->text() == unit || (w.unit->text().endsWith(QChar(0x2026)) && w.unit->text().size() > 1
                                         && unit.startsWith(w.unit->text().chopped(1))),
             qPrintable(w.unit->text()));
    QVERIFY2(QFontMetrics(w.unit->font()).horizontalAdvance(w.unit->text()) <= w.unit->contentsRect().width(),
             qPrintable(w.unit->text()));
    // Shrinking the font is allowed, but only down to this size; beyond it the text has to be cut
    // instead.
    QVERIFY(w.unit->font().pixelSize() >= VclLook::kReadablePixelSize);
    QVERIFY(w.unit->geometry().right() < w.read->x());
    if (inGap) {
        // right() is the last pixel inside, 309 for the box, so the label starts at 310 or later
        // and, by the check above, ends before 320.
        QVERIFY(w.unit->x() > w.edit->geometry().right());
        QCOMPARE(w.unit->font(), w.edit->font());
        return;
    }
    // Inside the box's frame, which keeps its own text clear of it; clicks there reach the box.
    QVERIFY(w.edit->geometry().contains(w.unit->geometry()));
    QVERIFY(w.unit->geometry().right() < w.edit->geometry().right());
    // The label lies over the box, so without this attribute a click on the unit would not put the
    // cursor into the box.
    QVERIFY(w.unit->testAttribute(Qt::WA_TransparentForMouseEvents));
    // About the lowest value a float32 can hold, written with 15 characters, so it stands for the
    // longest text a float row has to show.
    const QString longest = QStringLiteral("-3.40282347e+38");
    // As a read shows it: shrunk to fit whatever room the box has.
    VclLook::setFittedText(w.edit, longest);
    // With the cursor at the end of the text, its rectangle tells where the text stops on screen.
    w.edit->setCursorPosition(int(longest.size()));
    w.edit->grab();  // the box scrolls its text as it paints
    const QRect cursor = w.edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // The cursor rectangle is in the box's coordinates and the unit's position in the page's,
    // hence mapToParent(). The text's end must lie left of the unit, or the two would be drawn
    // over each other.
    QVERIFY2(w.edit->mapToParent(cursor.center()).x() < w.unit->x(), qPrintable(QStringLiteral("cursor %1,%2 unit %3,%4 margin %5 text %6").arg(cursor.x()).arg(cursor.width()).arg(w.unit->x()).arg(w.unit->width()).arg(w.edit->textMargins().right()).arg(w.unit->text())));
    // The box's own text colour, which a dark desktop makes light.
    QCOMPARE(w.unit->foregroundRole(), QPalette::Text);
}

void TestPages::contextMenuOnTabAndBlankArea_data()
{
    QTest::addColumn<QByteArray>("area");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("firstEntry");

    const QList<std::tuple<QByteArray, QString, QString>> kinds = {
        {"pg_DYNC", QStringLiteral("paramSetMenu"), QStringLiteral("读取本页全部")},
        {"pg_AUTO", QStringLiteral("autoReadMenu"), QStringLiteral("趋势图")}};
    // Two kinds of page times three places make six rows, named for instance "pg_DYNC tab". The
    // place is a plain key that the test compares as text, so both spellings must agree.
    for (const auto &[area, menu, entry] : kinds)
        for (const QString &place : {QStringLiteral("tab"), QStringLiteral("below the rows"), QStringLiteral("beside a row")})
            QTest::newRow(qPrintable(QString::fromLatin1(area) + QLatin1Char(' ') + place)) << area << place << menu << entry;
}

// Each kind of page offers its menu on its tab and wherever a right-click finds no row control.
void TestPages::contextMenuOnTabAndBlankArea()
{
    QFETCH(QByteArray, area);
    QFETCH(QString, place);
    QFETCH(QString, menu);
    QFETCH(QString, firstEntry);
    FormFixture f;
    f.copyExample(QStringLiteral("config.xml"));
    f.start();
    auto *pages = f.child<FlowTabWidget>(area.constData());
    QVERIFY(pages);
    auto *scroll = qobject_cast<QScrollArea *>(pages->page(0));
    QVERIFY(scroll && scroll->isVisible());
    QWidget *content = scroll->widget();

    // The tab's centre is the default and serves the "tab" rows; the other two places replace both
    // widget and point together, since pos is in the coordinates of where.
    QWidget *where = pages->tabButton(0);
    QPoint pos = where->rect().center();
    if (place == QLatin1String("below the rows")) {
        where = scroll;
        // 10 px under the lower edge of the content. That childAt() returns the viewport proves
        // the point is on neither a row control nor the content widget, and also that the page is
        // short enough to leave blank space.
        pos = QPoint(20, content->height() + 10);
        QCOMPARE(scroll->childAt(pos), scroll->viewport());
    } else if (place == QLatin1String("beside a row")) {
        // Right of the row's last control, level with it.
        where = content;
        // 4 px from the right edge, at a height of 20, which is inside the first row as its
        // controls begin at 10. The two checks make sure that the point is on screen and that no
        // control lies under it.
        pos = QPoint(content->width() - 4, 20);
        QVERIFY(scroll->viewport()->rect().contains(content->mapTo(scroll->viewport(), pos)));
        QCOMPARE(content->childAt(pos), nullptr);
    }
    // The click goes to the widget as a user's would, and the menu that opens is returned, or null
    // if there is none.
    QMenu *shown = rightClickMenu(f.form.get(), where, pos);
    QVERIFY2(shown, "no menu opened");
    QCOMPARE(shown->objectName(), menu);
    // value(0) gives an empty string for a menu without entries, so this fails cleanly instead of
    // reading out of range.
    QCOMPARE(menuEntryTexts(shown).value(0), firstEntry);
    // The menu is closed before the fixture goes, so no open popup is left over for the next row.
    shown->close();
}

// Supplies main() with the application object; the moc include is needed because TestPages is
// declared in this source file.
QTEST_MAIN(TestPages)
#include "test_pages.moc"
