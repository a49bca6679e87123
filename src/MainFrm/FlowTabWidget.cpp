/*
 * Places tab buttons by hand in wrapping rows above a page stack, with no QLayout involved. A
 * tab's position in m_tabs, its id in the button group and its page's index in the stack are one
 * number, so addPage has to append to all three together. A click and a call from code both go
 * through setCurrentIndex; a new tab, a resize or a changed size hint leads to relayout.
 */
#include "FlowTabWidget.h"

#include "VclLook.h"

#include <QButtonGroup>
#include <QEvent>
#include <QStackedWidget>
#include <QToolButton>

FlowTabWidget::FlowTabWidget(QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this)), m_stack(new QStackedWidget(this))
{
    m_group->setExclusive(true);
    m_stack->setFrameShape(QFrame::StyledPanel);
    connect(m_group, &QButtonGroup::idClicked, this, &FlowTabWidget::setCurrentIndex);
}

int FlowTabWidget::addPage(const QString &caption, QWidget *page)
{
    const int index = int(m_tabs.size());
    auto *tab = new QToolButton(this);
    tab->setText(caption);
    tab->setCheckable(true);
    tab->setAutoRaise(false);
    tab->setFocusPolicy(Qt::TabFocus);
    applyTabTextColor(tab);
    m_group->addButton(tab, index);
    m_tabs.append(tab);
    m_stack->addWidget(page);
    // QStackedWidget makes its first page current by itself, so here the call just checks the tab
    // and emits no currentChanged.
    if (index == 0)
        setCurrentIndex(0);
    tab->show();
    relayout();
    return index;
}

int FlowTabWidget::currentIndex() const
{
    return m_tabs.isEmpty() ? -1 : m_stack->currentIndex();
}

void FlowTabWidget::setCurrentIndex(int index)
{
    if (index < 0 || index >= m_tabs.size())
        return;
    // After a click the button is already checked; a call from code needs this, and the exclusive
    // group unchecks the old tab.
    m_tabs[index]->setChecked(true);
    if (m_stack->currentIndex() != index) {
        m_stack->setCurrentIndex(index);
        emit currentChanged(index);
    }
}

QString FlowTabWidget::tabText(int index) const
{
    return index >= 0 && index < m_tabs.size() ? m_tabs[index]->text() : QString();
}

QWidget *FlowTabWidget::page(int index) const
{
    return m_stack->widget(index);
}

void FlowTabWidget::setTabTextColor(const QColor &color)
{
    m_tabTextColor = color;
    for (QToolButton *tab : std::as_const(m_tabs))
        applyTabTextColor(tab);
}

void FlowTabWidget::applyTabTextColor(QToolButton *tab) const
{
    if (!m_tabTextColor.isValid())
        return;
    QPalette pal = tab->palette();
    // The tab is a button: on a dark palette the caption must stand out from the button's face.
    pal.setColor(QPalette::ButtonText, VclLook::readableOn(m_tabTextColor, pal.color(QPalette::Button), 4.5));
    tab->setPalette(pal);
}

QSize FlowTabWidget::minimumSizeHint() const
{
    return {50, 50};
}

void FlowTabWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool FlowTabWidget::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // These can change a tab's size hint without a resize of this widget.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutRequest)
        relayout();
    return handled;
}

void FlowTabWidget::relayout()
{
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    m_rowCount = m_tabs.isEmpty() ? 0 : 1;
    for (QToolButton *tab : std::as_const(m_tabs)) {
        const QSize hint = tab->sizeHint();
        rowHeight = std::max(rowHeight, hint.height());
        // With width 200 and three tabs of 80 by 24, the third would end at 240, so it starts the
        // second row at y 24 and the pages begin at 48. Requiring x > 0 keeps a tab wider than the
        // widget from leaving an empty row before it.
        if (x > 0 && x + hint.width() > width()) {
            x = 0;
            y += rowHeight;
            ++m_rowCount;
        }
        tab->setGeometry(x, y, hint.width(), hint.height());
        x += hint.width();
    }
    const int top = m_tabs.isEmpty() ? 0 : y + rowHeight;
    m_stack->setGeometry(0, top, width(), std::max(0, height() - top));
}
