// The page builder: tabs and rows of the device pages, from config.xml.
#include "TForm_Main.h"

#include "AppRoutines.h"
#include "ConfigReader.h"
#include "FlowTabWidget.h"
#include "LinkLabel.h"
#include "PortComboBox.h"
#include "VclLook.h"

#include <QComboBox>
#include <QCoreApplication>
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

// Row controls carry their data like the rest of the program expects: a tag, a tooltip and,
// for value labels, an object name.
template <typename W>
W *rowControl(W *w, int left, int top, int width, int height, qint32 tag, const QString &tip = QString())
{
    w->setGeometry(left, top, width, height);
    w->setProperty("tag", tag);
    if (!tip.isNull())
        w->setToolTip(tip);
    return w;
}

QLabel *staticText(QWidget *parent, const QString &text, int left, int top, int width, qint32 tag,
                   const QString &tip = QString())
{
    return rowControl(new QLabel(text, parent), left, top, width, 20, tag, tip);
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

    for (const auto &page : config.paramPages) {
        QWidget *content = addScrollPage(pg_DYNC, page.caption, int(page.rows.size()), 430);
        for (int i = 0; i < page.rows.size(); ++i) {
            const ParamRow &row = page.rows[i];
            const int top = rowTop(i);
            QLabel *name = staticText(content, row.caption, 8, top, 150, row.addr, row.hint);
            VclLook::setFixedTextColor(name, VclLook::clRed);
            auto *edit = rowControl(new QLineEdit(content), 160, top, 150, kEditHeight, row.addr, row.hint);
            auto *read = rowControl(new QPushButton(tr("读取"), content), 320, top, 50,
                                    kButtonHeight, row.addr,
                                    QStringLiteral("$GETP=") + row.addrText + QStringLiteral("#"));
            auto *modify = rowControl(new QPushButton(tr("修改"), content), 370, top, 50,
                                      kButtonHeight, row.addr,
                                      QStringLiteral("$SETP=") + row.addrText + QStringLiteral(",XXXX#"));
            // Each row's buttons act on its own box: an address may stand on several pages.
            connect(read, &QPushButton::clicked, this, [this, edit] { ReadParamClick(edit); });
            connect(modify, &QPushButton::clicked, this, [this, edit] { WriteParamClick(edit); });
        }
    }

    for (const auto &page : config.fixedPages) {
        QWidget *content = addScrollPage(pg_FIX, page.caption, int(page.rows.size()), 410);
        for (int i = 0; i < page.rows.size(); ++i) {
            const FixedRow &row = page.rows[i];
            const int top = rowTop(i);
            staticText(content, row.caption, 8, top, 150, -1, row.hint);
            auto *button = rowControl(new QPushButton(row.caption, content), 250, top, 150,
                                      kButtonHeight, 0, row.cmdStr);
            connect(button, &QPushButton::clicked, this, &TForm_Main::FixedCmdClick);
        }
    }

    for (const auto &page : config.autoPages) {
        QWidget *content = addScrollPage(pg_AUTO, page.caption, int(page.rows.size()), 270);
        m_pageValueLabels.append(QVector<QLabel *>());
        for (int i = 0; i < page.rows.size(); ++i) {
            const AutoRow &row = page.rows[i];
            const int top = rowTop(i);
            staticText(content, row.caption, 8, top, 150, -1, row.hint);
            QLabel *value = staticText(content, QStringLiteral("0.00"), 160, top, 50, row.addr,
                                       row.constA + QLatin1Char('|') + row.constM);
            value->setObjectName(QLatin1Char('V') + row.addrText);
            staticText(content, row.unit, 210, top, 50, -1);
            m_valueLabels.insert(value->objectName(), value);
            m_valueCaptions.insert(value, row.caption);
            m_pageValueLabels.last().append(value);
        }
    }
    m_poller.setAutoReads(config.autoReads);
    m_pageGrey.fill(false, m_pageValueLabels.size());

    // The group captions grow; the tab captions keep the design font they were given above.
    for (QGroupBox *group : {GroupBox3, GroupBox4, GroupBox6}) {
        group->setFont(VclLook::yaheiFont(16));
        VclLook::setTextColor(group, VclLook::clGreen);
    }
}
