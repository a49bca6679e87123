#pragma once

#include "PageRows.h"

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>

class QComboBox;
class QLineEdit;
class QRect;
class QWidget;

// The value box of a parameter row: an edit box, or for a row with options a drop-down in the
// same place that offers only them. A value outside the row's limits (the device or a file can
// bring one) is shown as it is, in the mark colour, with why in the tooltip.
class ParamBox : public QObject
{
    Q_OBJECT
public:
    static inline const QColor kOutsideLimitsColour{200, 70, 0};

    ParamBox(const PageRow &row, QWidget *parent, const QRect &geometry);

    QWidget *widget() const;
    QLineEdit *edit() const { return m_edit; }     // null for a drop-down
    QComboBox *choice() const { return m_choice; } // null for an edit box

    // What 修改 sends: the text typed, the option picked, or the value last set.
    QString value() const;
    // A value from the device or a file, shown as it came.
    void setValue(const QString &value);
    // A whole-set job's mark: a background colour and why, first in the tooltip; an invalid
    // colour clears it.
    void setJobMark(const QColor &colour, const QString &why = QString());

signals:
    // byUser: typed or picked, not set by setValue.
    void valueChanged(bool byUser);

private:
    void changed(bool byUser);
    void dropStray();
    void refreshLook();

    PageRow m_row;
    QLineEdit *m_edit = nullptr;
    QComboBox *m_choice = nullptr;
    QString m_value; // drop-down: the value as set or picked
    bool m_setting = false;
    QColor m_jobColour;
    QString m_jobWhy;
    QString m_limitMark;
    bool m_styled = false; // the widget's own palette is kept aside in m_palette
    QPalette m_palette;
};
