// The page builder: tabs and rows of the device pages, from config.xml.
#include "TForm_Main.h"

#include "AppRoutines.h"
#include "ConfigReader.h"
#include "FlowTabWidget.h"
#include "LinkLabel.h"
#include "ModbusTypes.h"
#include "ParamBox.h"
#include "PortComboBox.h"
#include "VclLook.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

namespace {

constexpr int kRowPitch = 25;
constexpr int kRowTop = 10;
constexpr int kEditHeight = 21;
constexpr int kButtonHeight = 25;

template <typename W>
W *rowControl(W *w, int left, int top, int width, int height, const QString &tip = QString())
{
    w->setGeometry(left, top, width, height);
    if (!tip.isNull())
        w->setToolTip(tip);
    return w;
}

QLabel *staticText(QWidget *parent, const QString &text, int left, int top, int width, const QString &tip = QString())
{
    return rowControl(new QLabel(text, parent), left, top, width, 20, tip);
}

// A tab page: a flat scroll area whose content grows with its rows.
QWidget *addScrollPage(FlowTabWidget *area, const QString &caption, int rowCount, int contentWidth)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(false);
    auto *content = new QWidget;
    // Rows take their own font, not the page area's: set once here for all of them.
    content->setFont(VclLook::defaultFont());
    content->resize(contentWidth, rowCount * kRowPitch + kRowTop);
    scroll->setWidget(content);
    area->addPage(caption, scroll);
    return content;
}

int rowTop(int i)
{
    return i * kRowPitch + kRowTop;
}

// The unit of a parameter row. The 9-pixel gap between the box and 读取 takes a unit like "s"
// whole; a wider one ("m³/h") sits inside the edit box's right end instead, where a value rarely
// reaches, in a smaller font or cut short if need be, and the box keeps its text clear of it.
// Nothing moves. A drop-down draws its own arrow there: its unit shows only where the gap holds it.
QLabel *unitLabel(QWidget *content, const QString &unit, ParamBox *box)
{
    constexpr int kGapLeft = 311;
    constexpr int kGapWidth = 9;
    constexpr int kMostInBox = 50;  // a third of the box: the value keeps the rest
    const QRect boxRect = box->widget()->geometry();
    QLabel *label = staticText(content, unit, kGapLeft, boxRect.top(), kGapWidth);
    const QFont own = label->font();
    if (QFontMetrics(own).horizontalAdvance(unit) <= kGapWidth || !box->edit()) {
        label->setVisible(QFontMetrics(own).horizontalAdvance(unit) <= kGapWidth);
        return label;
    }
    QFont font = own;
    while (QFontMetrics(font).horizontalAdvance(unit) > kMostInBox && font.pixelSize() > VclLook::kReadablePixelSize)
        font.setPixelSize(font.pixelSize() - 1);
    const QFontMetrics metrics(font);
    const QString shown = metrics.elidedText(unit, Qt::ElideRight, kMostInBox);
    const int width = metrics.horizontalAdvance(shown);
    // Inside the frame and the two pixels the edit keeps clear of its own text.
    const int right = boxRect.right() - 3;
    label->setGeometry(right - width + 1, boxRect.top(), width, boxRect.height());
    label->setFont(font);
    label->setText(shown);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Drawn as the box draws its text, and clicks go through to the box.
    label->setForegroundRole(QPalette::Text);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->edit()->setTextMargins(0, 0, width + 2, 0);
    return label;
}

} // namespace

void TForm_Main::LoadConfigPages(const DeviceConfig &config)
{
    if (config.appName) {
        const QString exe = QCoreApplication::applicationFilePath();
        setWindowTitle(*config.appName + tr("   版本：") + GetFileVersionText(exe)
                       + tr("  最后编译于：")
                       + dateTimeText(GetFileDateTime(exe, FileTimeLastWrite), m_separators));
    }
    if (config.web)
        lbl_Web->setToolTip(*config.web);
    if (config.port)
        cbb_Port->setEditText(*config.port);
    if (config.baud)
        cbb_Baud->setEditText(*config.baud);
    if (config.nodes) {
        lbl_Node1->setText((*config.nodes)[0]);
        lbl_Node2->setText((*config.nodes)[1]);
        lbl_Node3->setText((*config.nodes)[2]);
    }

    // Set before any row exists, so these changes need not reach thousands of children.
    for (auto [group, area] : {std::pair{GroupBox3, pg_DYNC}, {GroupBox4, pg_FIX}, {GroupBox6, pg_AUTO}}) {
        area->setFont(group->font());
        area->setTabTextColor(group->palette().color(QPalette::WindowText));
        VclLook::setTextColor(area, VclLook::clBlack);  // rows: the window's text colour
    }

    // The rows are data first; each widget below is made for one of them and kept beside it.
    m_rows = PageRows(config);
    m_rowWidgets.fill(RowWidgets(), m_rows.size());
    m_valueLabelState.fill(ValueLabelState(), m_rows.size());

    for (const RowPage &page : m_rows.pages(RowKind::Param)) {
        QWidget *content = addScrollPage(pg_DYNC, page.caption, int(page.rows.size()), 430);
        for (int i = 0; i < page.rows.size(); ++i) {
            const int r = page.rows[i];
            const PageRow &row = m_rows.at(r);
            RowWidgets &w = m_rowWidgets[r];
            const int top = rowTop(i);
            w.name = staticText(content, row.caption, 8, top, 150, row.hint);
            VclLook::setFixedTextColor(w.name, VclLook::clRed);
            w.box = new ParamBox(row, content, QRect(160, top, 150, kEditHeight));
            w.edit = w.box->edit();
            w.choice = w.box->choice();
            QString readTip = QStringLiteral("$GETP=") + row.addrText + QStringLiteral("#");
            QString writeTip = QStringLiteral("$SETP=") + row.addrText + QStringLiteral(",XXXX#");
            if (row.modbusDevice) {
                const int count = modbusRegisterCount(row.dataType);
                readTip = tr("MODBUS 功能 3：设备 %1，寄存器 %2，%3 个").arg(*row.modbusDevice).arg(row.addr).arg(count);
                writeTip = tr("MODBUS 功能 %1：设备 %2，寄存器 %3，%4 个，写后读回")
                               .arg(row.writeFunc)
                               .arg(*row.modbusDevice)
                               .arg(row.addr)
                               .arg(count);
                if (!row.unit.isEmpty()) {
                    w.unit = unitLabel(content, row.unit, w.box);
                    w.unit->setObjectName(QStringLiteral("unit") + row.addrText);
                    readTip += tr("，单位：%1").arg(row.unit);
                }
            }
            w.read = rowControl(new QPushButton(tr("读取"), content), 320, top, 50, kButtonHeight, readTip);
            w.modify = rowControl(new QPushButton(tr("修改"), content), 370, top, 50, kButtonHeight, writeTip);
            if (row.readOnly) {
                // Still there, so no row moves; the parameter is only ever read.
                w.modify->setEnabled(false);
                w.modify->setToolTip(tr("只读参数，不能修改"));
                if (w.edit)
                    w.edit->setReadOnly(true);
            }
            // Each row's buttons act on its own box: an address may stand on several pages.
            connect(w.read, &QPushButton::clicked, this, [this, r] { ReadParamClick(r); });
            connect(w.modify, &QPushButton::clicked, this, [this, r] { WriteParamClick(r); });
        }
    }

    for (const RowPage &page : m_rows.pages(RowKind::Command)) {
        QWidget *content = addScrollPage(pg_FIX, page.caption, int(page.rows.size()), 410);
        for (int i = 0; i < page.rows.size(); ++i) {
            const int r = page.rows[i];
            const PageRow &row = m_rows.at(r);
            RowWidgets &w = m_rowWidgets[r];
            const int top = rowTop(i);
            w.name = staticText(content, row.caption, 8, top, 150, row.hint);
            w.button = rowControl(new QPushButton(row.caption, content), 250, top, 150, kButtonHeight, row.command);
            connect(w.button, &QPushButton::clicked, this, [this, r] { FixedCmdClick(r); });
        }
    }

    for (const RowPage &page : m_rows.pages(RowKind::Value)) {
        QWidget *content = addScrollPage(pg_AUTO, page.caption, int(page.rows.size()), 270);
        for (int i = 0; i < page.rows.size(); ++i) {
            const int r = page.rows[i];
            const PageRow &row = m_rows.at(r);
            RowWidgets &w = m_rowWidgets[r];
            const int top = rowTop(i);
            w.name = staticText(content, row.caption, 8, top, 150, row.hint);
            w.value = staticText(content, QStringLiteral("0.00"), 160, top, 50, row.scalingText);
            w.value->setObjectName(QLatin1Char('V') + row.addrText);
            w.unit = staticText(content, row.unit, 210, top, 50);
        }
    }
    m_poller.setAutoReads(config.autoReads);
    m_pageGrey.fill(false, m_rows.pages(RowKind::Value).size());

    // The group captions grow; the tab captions keep the design font they were given above.
    for (QGroupBox *group : {GroupBox3, GroupBox4, GroupBox6}) {
        group->setFont(VclLook::yaheiFont(16));
        VclLook::setTextColor(group, VclLook::clGreen);
    }
}
