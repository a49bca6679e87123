// Device pages built from config.xml: rows, their data, and what a faulty file leaves standing.
#include "FormFixture.h"

#include "FlowTabWidget.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace {

QWidget *pageContent(FlowTabWidget *area, int index)
{
    auto *scroll = qobject_cast<QScrollArea *>(area->page(index));
    return scroll ? scroll->widget() : nullptr;
}

// Row controls of a page in creation order.
QList<QWidget *> rowControls(FlowTabWidget *area, int index)
{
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
    const QVector<RowWidgets> &all = form.rowWidgets();
    for (int r = 0; r < all.size(); ++r) {
        const RowWidgets &x = all[r];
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

class TestPages : public QObject
{
    Q_OBJECT
private slots:
    void exampleHeader();
    void exampleRows();
    void twentyRowsScroll();
    void tabsWrapInsteadOfHiding();
    void faultKeepsWhatWasBuilt();
};

void TestPages::exampleHeader()
{
    FormFixture f;
    f.copyExample(QStringLiteral("config.xml"));
    f.start();
    QVERIFY(f.messages().isEmpty());
    const QRegularExpression title(QStringLiteral(
        "^温湿度变送器调试工具   版本：\\d+\\.\\d+\\.\\d+\\.\\d+  最后编译于：\\d{4}\\D\\d{2}\\D\\d{2} \\d{2}\\D\\d{2}\\D\\d{2}$"));
    QVERIFY2(title.match(f.form->windowTitle()).hasMatch(), qPrintable(f.form->windowTitle()));
    QCOMPARE(f.child<QComboBox>("cbb_Port")->currentText(), QStringLiteral("COM1"));
    QCOMPARE(f.child<QComboBox>("cbb_Baud")->currentText(), QStringLiteral("9600"));
    QCOMPARE(f.child<QLabel>("lbl_Web")->toolTip(), QStringLiteral("https://example.com/support"));
    QVERIFY(f.child<QLabel>("lbl_Node1")->text().startsWith(QStringLiteral("1. ")));
    QVERIFY(f.child<QLabel>("lbl_Node3")->text().startsWith(QStringLiteral("3. ")));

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
    QCOMPARE(params.size(), 4 * 4);
    auto *name = qobject_cast<QLabel *>(params[8]);
    auto *edit = qobject_cast<QLineEdit *>(params[9]);
    auto *read = qobject_cast<QPushButton *>(params[10]);
    auto *modify = qobject_cast<QPushButton *>(params[11]);
    QVERIFY(name && edit && read && modify);
    QCOMPARE(name->text(), QStringLiteral("校验方式"));
    QCOMPARE(name->geometry(), QRect(8, 60, 150, 20));
    QCOMPARE(name->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(edit->geometry(), QRect(160, 60, 150, 21));
    QCOMPARE(edit->toolTip(), name->toolTip());
    QCOMPARE(read->geometry(), QRect(320, 60, 50, 25));
    QCOMPARE(read->text(), QStringLiteral("读取"));
    QCOMPARE(read->toolTip(), QStringLiteral("$GETP=3#"));
    QCOMPARE(modify->geometry(), QRect(370, 60, 50, 25));
    QCOMPARE(modify->toolTip(), QStringLiteral("$SETP=3,XXXX#"));
    // All four belong to the one row of the window's list that has them, with its address.
    const int paramRow = rowOf(*f.form, name);
    QVERIFY(paramRow >= 0);
    for (QWidget *w : {static_cast<QWidget *>(edit), static_cast<QWidget *>(read), static_cast<QWidget *>(modify)})
        QCOMPARE(rowOf(*f.form, w), paramRow);
    QCOMPARE(f.form->rows().at(paramRow).kind, RowKind::Param);
    QCOMPARE(f.form->rows().at(paramRow).addr, 3);
    QCOMPARE(f.form->rows().at(paramRow).page, 0);
    QCOMPARE(f.form->rows().at(paramRow).caption, name->text());

    // Fixed-command row 1: "同步时间".
    const QList<QWidget *> fixed = rowControls(fix, 0);
    auto *fixLabel = qobject_cast<QLabel *>(fixed[2]);
    auto *fixButton = qobject_cast<QPushButton *>(fixed[3]);
    QVERIFY(fixLabel && fixButton);
    QCOMPARE(fixLabel->geometry(), QRect(8, 35, 150, 20));
    QCOMPARE(fixButton->geometry(), QRect(250, 35, 150, 25));
    QCOMPARE(fixButton->text(), QStringLiteral("同步时间"));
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
    QCOMPARE(f.form->rows().valueRowOf(101), valueRow);
    QCOMPARE(value->toolTip(), QStringLiteral("0|1"));
    const QList<QWidget *> autoRow = rowControls(autoArea, 1);
    QCOMPARE(qobject_cast<QLabel *>(autoRow[3])->text(), QStringLiteral("继电器1"));
    QCOMPARE(rowOf(*f.form, autoRow[3]), valueRow);
    QCOMPARE(rowOf(*f.form, autoRow[5]), valueRow);
    QCOMPARE(autoRow[5]->geometry(), QRect(210, 35, 50, 20));
    QCOMPARE(qobject_cast<QLabel *>(rowControls(autoArea, 0)[2])->text(), QStringLiteral("℃"));
}

void TestPages::twentyRowsScroll()
{
    FormFixture f;
    f.copyExample(QStringLiteral("config.xml"));
    f.start();
    auto *dync = f.child<FlowTabWidget>("pg_DYNC");
    dync->setCurrentIndex(1);
    const QList<QWidget *> rows = rowControls(dync, 1);
    QCOMPARE(rows.size(), 20 * 4);
    QCOMPARE(rows.last()->y(), 19 * 25 + 10);
    auto *scroll = qobject_cast<QScrollArea *>(dync->page(1));
    QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
}

void TestPages::tabsWrapInsteadOfHiding()
{
    FormFixture f;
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
    QVERIFY(dync->tabRowCount() > 1);
    for (int i = 0; i < dync->count(); ++i) {
        QToolButton *tab = dync->tabButton(i);
        QVERIFY2(dync->rect().contains(tab->geometry()), qPrintable(dync->tabText(i)));
        QVERIFY(tab->isVisible());
    }
    QVERIFY(dync->page(0)->mapTo(dync, QPoint(0, 0)).y() > dync->tabButton(11)->geometry().bottom());
    QTest::mouseClick(dync->tabButton(7), Qt::LeftButton);
    QCOMPARE(dync->currentIndex(), 7);
}

void TestPages::faultKeepsWhatWasBuilt()
{
    FormFixture f;
    f.writeFile(QStringLiteral("config.xml"),
                "<KAVREL appName=\"t\" web=\"\"><COMM Port=\"COM20\" Baud=\"9600\"/>"
                "<NODE node1=\"n1\" node2=\"n2\" node3=\"n3\"/>"
                "<GROUP_DYNC><P caption=\"p\"><R caption=\"a\" hint=\"\" addr=\"7\"/>"
                "<R caption=\"b\" hint=\"\" addr=\"12a\"/></P></GROUP_DYNC>"
                "<GROUP_FIX/><GROUP_AUTO/></KAVREL>");
    f.start();
    const QStringList texts = f.messages();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].contains(QStringLiteral("12a")) && texts[0].contains(QStringLiteral("addr")),
             qPrintable(texts[0]));
    QCOMPARE(f.child<QComboBox>("cbb_Port")->currentText(), QStringLiteral("COM20"));
    auto *dync = f.child<FlowTabWidget>("pg_DYNC");
    QCOMPARE(dync->count(), 1);
    QCOMPARE(rowControls(dync, 0).size(), 4);
    QCOMPARE(f.child<FlowTabWidget>("pg_FIX")->count(), 0);
    QVERIFY(f.form->autoReads().isEmpty());
}

QTEST_MAIN(TestPages)
#include "test_pages.moc"
