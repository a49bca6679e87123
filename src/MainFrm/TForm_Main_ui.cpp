// The window's fixed controls, at their designed positions (pixels at 96 dpi).
#include "TForm_Main.h"

#include "FlowTabWidget.h"
#include "LampWidget.h"
#include "LinkLabel.h"
#include "PortComboBox.h"
#include "SendArea.h"
#include "VclLook.h"
#include "WaterImage.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Builds the main window's controls in code and gives them fixed positions. Small helpers create a
// widget under a given parent, which then owns it, and return it so that setupFixedControls can
// keep it in a member. Coordinates count from the parent's corner, not the window's.
// setupFixedControls comes first and itself calls placeOnScreen once the window has its size.
// setKeyboardOrder reads those members and the tabs and pages the areas hold at that moment, so it
// must run after both exist.
template <typename W>
W *place(W *w, const char *name, int left, int top, int width, int height)
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(left, top, width, height);
    return w;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, int l, int t, int w, int h)
{
    return place(new QLabel(text, parent), name, l, t, w, h);
}

QGroupBox *groupBox(QWidget *parent, const char *name, const QString &title, int l, int t, int w, int h)
{
    return place(new QGroupBox(title, parent), name, l, t, w, h);
}

// An editable combo whose list only offers suggestions: NoInsert keeps what the user types and
// confirms out of the list. setEditable has to come before setEditText, because the edit field
// exists only from then on; fitItemsInto depends on that field too.
template <typename Combo = QComboBox>
Combo *editableCombo(QWidget *parent, const char *name, const QStringList &items,
                     const QString &text, int l, int t, int w, int h)
{
    auto *box = place(new Combo(parent), name, l, t, w, h);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(items);
    // Comes after addItems, which selects the first item of an empty combo and shows its text:
    // cbb_Baud would otherwise start at 1200, not 9600. Only the text changes here, the current
    // index stays at 0 there, so read the choice from currentText.
    box->setEditText(text);
    return box;
}

template <typename Edit = QPlainTextEdit>
Edit *memo(QWidget *parent, const char *name, const QColor &back, const QColor &fore, int l, int t, int w, int h)
{
    auto *edit = place(new Edit(parent), name, l, t, w, h);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves the focus on, as in a text box that does not want tabs; a TAB can still be pasted.
    edit->setTabChangesFocus(true);
    edit->setFont(VclLook::yaheiFont(16, true));
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, back);
    pal.setColor(QPalette::Text, fore);
    edit->setPalette(pal);
    return edit;
}

// The box keeps its designed width; its font shrinks until the widest item shows whole in the
// edit field: what the style leaves beside the arrow, less QLineEdit's own 2 px a side.
void fitItemsInto(QComboBox *box)
{
    // initFrom copies the general state, such as the rectangle and the font metrics; the
    // combo-specific fields are filled in by hand. The box must already have its size, its items
    // and an edit field, or the measurement is wrong or lineEdit is null.
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = true;
    option.frame = true;
    option.subControls = QStyle::SC_All;
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    const QMargins margins = box->lineEdit()->textMargins();
    // A field 45 px wide with no text margins leaves 45 - 4 = 41 px for the widest item.
    const int room = field.width() - margins.left() - margins.right() - 4;
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    box->setFont(VclLook::fittedFont(box->font(), items, room));
}

// A page area filling its group box below the caption.
FlowTabWidget *pageArea(QGroupBox *group, const char *name)
{
    auto *area = new FlowTabWidget(group);
    area->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(area);
    return area;
}

QTimer *timer(QObject *parent, const char *name, int interval, bool singleShot)
{
    auto *t = new QTimer(parent);
    t->setObjectName(QLatin1String(name));
    t->setInterval(interval);
    t->setSingleShot(singleShot);
    return t;
}

} // namespace

void TForm_Main::setupFixedControls()
{
    using namespace VclLook;
    setObjectName(QStringLiteral("Form_Main"));
    setWindowTitle(QStringLiteral("Form_Main"));
    // Set before the controls are made: fitItemsInto measures with the font that cbb_Baud inherits
    // from the window.
    setFont(defaultFont());
    setFixedSize(1322, 720);
    placeOnScreen();

    Panel1 = place(new QLabel(this), "Panel1", 0, 0, 1322, 97);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setWordWrap(true);
    CnWaterImage1 = place(new WaterImage(Panel1), "CnWaterImage1", 1, 1, 1320, 95);
    CnWaterImage1->setDamping(5);
    CnWaterImage1->setRippleRadius(3);
    CnWaterImage1->setInterval(20);
    CnWaterImage1->setRandomDropDelay(100);
    CnWaterImage1->setActive(false);
    // Created after CnWaterImage1 under the same parent, so it lies on top of it; made earlier, it
    // would be covered.
    lbl_Web = place(new LinkLabel(tr("联系我们"), Panel1), "lbl_Web", 1240, 1, 81, 24);
    QFont webFont = yaheiFont(16);
    webFont.setItalic(true);
    webFont.setUnderline(true);
    lbl_Web->setFont(webFont);
    setFixedTextColor(lbl_Web, clWhite);
    lbl_Web->setAttribute(Qt::WA_TranslucentBackground);
    lbl_Web->setCursor(Qt::PointingHandCursor);
    lbl_Web->setFocusPolicy(Qt::TabFocus);

    GroupBox1 = groupBox(this, "GroupBox1", tr("连接"), 8, 104, 457, 65);
    label(GroupBox1, "Label1", tr("端口："), 16, 24, 65, 17);
    QStringList ports;
    for (int i = 1; i <= 16; ++i)
        ports << QStringLiteral("COM%1").arg(i);
    cbb_Port = editableCombo<PortComboBox>(GroupBox1, "cbb_Port", ports, QStringLiteral("COM1"), 80, 24, 65, 21);
    label(GroupBox1, "Label2", tr("波特率："), 160, 24, 65, 17);
    const QStringList bauds = {"1200",  "2400",  "4800",   "9600",   "14400",  "19200", "38400",
                               "43000", "56000", "57600",  "115200", "128000", "256000"};
    cbb_Baud = editableCombo(GroupBox1, "cbb_Baud", bauds, QStringLiteral("9600"), 224, 24, 65, 21);
    fitItemsInto(cbb_Baud);
    shp_led = place(new LampWidget(clBlack, GroupBox1), "shp_led", 312, 24, 20, 20);
    btn_Connect = place(new QPushButton(tr("连接端口"), GroupBox1), "btn_Connect", 360, 24, 75, 25);

    GroupBox2 = groupBox(this, "GroupBox2", tr("数据收发"), 8, 184, 457, 409);
    chk_showDT = place(new QCheckBox(tr("显示时间"), GroupBox2), "chk_showDT", 16, 24, 97, 17);
    chk_showDT->setChecked(true);
    chk_autoClearRxmmo = place(new QCheckBox(tr("自动清空"), GroupBox2), "chk_autoClearRxmmo", 104, 24, 97, 17);
    chk_autoClearRxmmo->setChecked(true);
    rbtn_Ascii = place(new QRadioButton(tr("字符串"), GroupBox2), "rbtn_Ascii", 192, 24, 57, 17);
    rbtn_Ascii->setChecked(true);
    rbtn_Hex = place(new QRadioButton(tr("16进制"), GroupBox2), "rbtn_Hex", 256, 24, 57, 17);
    btn_ClearRxmmo = place(new QPushButton(tr("清空接收区"), GroupBox2), "btn_ClearRxmmo", 352, 20, 89, 25);
    mmo_RX = memo(GroupBox2, "mmo_RX", clYellow, clGreen, 8, 48, 433, 233);
    // Received text needs no complex-script shaping, which otherwise dominates its layout cost.
    QFont rxFont = mmo_RX->font();
    rxFont.setStyleStrategy(QFont::PreferNoShaping);
    mmo_RX->setFont(rxFont);
    mmo_TX = memo<SendArea>(GroupBox2, "mmo_TX", QApplication::palette().color(QPalette::Highlight), clWhite, 8, 288, 433, 69);
    shp_TX = place(new LampWidget(clOlive, GroupBox2), "shp_TX", 24, 368, 20, 20);
    // The second tr argument tells this caption from the identical one on btn_Send, so a
    // translation can differ for the two.
    setTextColor(label(GroupBox2, "Label19", tr("发送", "send lamp"), 56, 370, 33, 17), clGreen);
    shp_RX = place(new LampWidget(clOlive, GroupBox2), "shp_RX", 104, 368, 20, 20);
    setTextColor(label(GroupBox2, "Label18", tr("接收", "receive lamp"), 128, 370, 33, 17), clBlue);
    btn_Send = place(new QPushButton(tr("发送"), GroupBox2), "btn_Send", 168, 366, 75, 25);
    label(GroupBox2, "Label20", tr("常用指令："), 256, 370, 65, 17);
    ComboBox1 = editableCombo(GroupBox2, "ComboBox1", {}, QString(), 320, 368, 89, 21);

    GroupBox3 = groupBox(this, "GroupBox3", tr("动态指令"), 488, 104, 457, 385);
    GroupBox3->setFont(yaheiFont(11));
    setTextColor(GroupBox3, clGreen);
    pg_DYNC = pageArea(GroupBox3, "pg_DYNC");
    GroupBox4 = groupBox(this, "GroupBox4", tr("固定指令"), 488, 496, 457, 217);
    GroupBox4->setFont(yaheiFont(13));
    setTextColor(GroupBox4, clBlack);
    pg_FIX = pageArea(GroupBox4, "pg_FIX");

    GroupBox5 = groupBox(this, "GroupBox5", tr("使用说明"), 8, 600, 457, 113);
    // Pointers to the members let the loop assign them; both arrays must keep the same order. For
    // i = 2, lbl_Node3 gets number 3 and top 24 + 24 * 2 = 72.
    QLabel **nodes[] = {&lbl_Node1, &lbl_Node2, &lbl_Node3};
    const char *nodeNames[] = {"lbl_Node1", "lbl_Node2", "lbl_Node3"};
    for (int i = 0; i < 3; ++i) {
        *nodes[i] = label(GroupBox5, nodeNames[i], tr("使用说明%1").arg(i + 1), 8, 24 + 24 * i, 417, 25);
        (*nodes[i])->setFont(yaheiFont(16, true));
        setTextColor(*nodes[i], clBlue);
    }

    // A child of the window, not of GroupBox6, so disabling or hiding that group leaves it usable.
    chb_AutoRead = place(new QCheckBox(tr("自动读取"), this), "chb_AutoRead", 984, 112, 97, 17);
    GroupBox6 = groupBox(this, "GroupBox6", tr("自动读取"), 968, 136, 345, 577);
    GroupBox6->setFont(yaheiFont(11));
    setTextColor(GroupBox6, clGreen);
    pg_AUTO = pageArea(GroupBox6, "pg_AUTO");

    // Single shot: a start gives one timeout after 200 ms, and a start while it runs begins the
    // wait again. Timer1 repeats every second once started.
    tmr_RxLed = timer(this, "tmr_RxLed", 200, true);
    tmr_TxLed = timer(this, "tmr_TxLed", 200, true);
    Timer1 = timer(this, "Timer1", 1000, false);
}

void TForm_Main::placeOnScreen()
{
    const QPoint designed(212, 233);
    // screenAt gives null when no screen covers the designed point; the primary screen then stands
    // in, and with no screen at all the window goes to the designed point unadjusted.
    QScreen *screen = QGuiApplication::screenAt(designed);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        move(designed);
        return;
    }
    // The window manager adds its frame only once the window is shown: count a usual one.
    const QMargins usualFrame(1, 30, 1, 1);
    // With the assumed frame, 1322 x 720 counts as 1324 x 751. The available geometry leaves out
    // areas such as the taskbar.
    move(placeWindowFrame(designed, size().grownBy(usualFrame), screen->availableGeometry()));
}

void TForm_Main::setKeyboardOrder()
{
    // Top to bottom, left column first; each page area's tabs, then the rows of its pages.
    QList<QWidget *> order{cbb_Port, cbb_Baud, btn_Connect, chk_showDT, chk_autoClearRxmmo, rbtn_Ascii,
                           rbtn_Hex, btn_ClearRxmmo, mmo_RX, mmo_TX, btn_Send, ComboBox1};
    // Adds the tab buttons of an area first, then page by page the page itself and its descendants
    // that accept Tab. findChildren follows the order of the child lists, normally that of
    // creation, not the positions on screen, so rows must be created from top to bottom to be
    // visited that way.
    auto addArea = [&order](FlowTabWidget *area) {
        for (int i = 0; i < area->count(); ++i)
            order << area->tabButton(i);
        for (int i = 0; i < area->count(); ++i) {
            order << area->page(i);
            for (QWidget *w : area->page(i)->findChildren<QWidget *>())
                if (w->focusPolicy() & Qt::TabFocus)
                    order << w;
        }
    };
    addArea(pg_DYNC);
    addArea(pg_FIX);
    order << chb_AutoRead;
    addArea(pg_AUTO);
    order << lbl_Web;
    // Each call puts the second widget right after the first, so the chain has to be linked from
    // front to back. Starting at 1 pairs each widget with the one before it.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}
