#pragma once

#include <QColor>
#include <QVector>
#include <QWidget>

class QButtonGroup;
class QStackedWidget;
class QToolButton;

// Tabbed page area whose tabs wrap onto as many rows as they need, so no tab
// ever hides behind scroll arrows (QTabBar cannot wrap).
class FlowTabWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FlowTabWidget(QWidget *parent = nullptr);

    int addPage(const QString &caption, QWidget *page);
    int count() const { return int(m_tabs.size()); }
    int currentIndex() const;
    void setCurrentIndex(int index);
    QString tabText(int index) const;
    QWidget *page(int index) const;
    QToolButton *tabButton(int index) const { return m_tabs.value(index); }
    int tabRowCount() const { return m_rowCount; }
    void setTabTextColor(const QColor &color);

    QSize minimumSizeHint() const override;

signals:
    void currentChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void relayout();
    void applyTabTextColor(QToolButton *tab) const;

    QVector<QToolButton *> m_tabs;
    QButtonGroup *m_group;
    QStackedWidget *m_stack;
    int m_rowCount = 0;
    QColor m_tabTextColor;
};
