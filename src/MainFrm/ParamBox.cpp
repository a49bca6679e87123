/*
 * Puts one value interface over either a line edit or a combo box, chosen once in the constructor
 * by whether the row has options. A value that is typed, picked or newly set ends in changed(),
 * which works out the limit mark, refreshes the look and then emits valueChanged, so a listener
 * finds value() and the mark up to date. refreshLook merges that mark with the job mark into one
 * palette and tooltip.
 */
#include "ParamBox.h"

#include "ParamLimits.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>

ParamBox::ParamBox(const PageRow &row, QWidget *parent, const QRect &geometry) : QObject(parent), m_row(row)
{
    if (row.options.isEmpty()) {
        m_edit = new QLineEdit(parent);
        // setText clears the modified flag and typing sets it, which tells the two sources apart.
        connect(m_edit, &QLineEdit::textChanged, this, [this] { changed(m_edit->isModified()); });
    } else {
        m_choice = new QComboBox(parent);
        // A list view, whatever the style: a value no option has sits in it hidden.
        m_choice->setView(new QListView(m_choice));
        for (const ParamOption &option : row.options)
            m_choice->addItem(optionLabel(option), option.value);
        m_choice->setCurrentIndex(-1); // nothing read yet, as an empty edit box
        connect(m_choice, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (m_setting || index < 0 || index >= m_row.options.size())
                return;
            m_value = m_choice->itemData(index).toString();
            dropStray();
            changed(true);
        });
    }
    widget()->setGeometry(geometry);
    widget()->setToolTip(row.hint);
}

QWidget *ParamBox::widget() const
{
    return m_edit ? static_cast<QWidget *>(m_edit) : m_choice;
}

QString ParamBox::value() const
{
    return m_edit ? m_edit->text() : m_value;
}

void ParamBox::setValue(const QString &value)
{
    if (m_edit) {
        // The textChanged handler does the rest; setting the text already shown gives no
        // valueChanged.
        m_edit->setText(value);
        return;
    }
    // Keeps the index changes below from being taken for a pick by the user.
    m_setting = true;
    m_value = value;
    dropStray();
    const int index = optionIndex(m_row, value);
    if (index >= 0 || value.isEmpty()) {
        m_choice->setCurrentIndex(index);
    } else {
        // Shown as the bare value; disabled and hidden so the list still offers only the options.
        m_choice->addItem(value, value);
        const int stray = m_choice->count() - 1;
        if (auto *model = qobject_cast<QStandardItemModel *>(m_choice->model()))
            model->item(stray)->setEnabled(false);
        if (auto *list = qobject_cast<QListView *>(m_choice->view()))
            list->setRowHidden(stray, true);
        m_choice->setCurrentIndex(stray);
    }
    m_setting = false;
    changed(false);
}

void ParamBox::dropStray()
{
    // setValue calls this with the flag already up, so the earlier state is put back rather than
    // false.
    const bool wasSetting = m_setting;
    m_setting = true;
    // The options fill the first places: with 3 of them, an entry at index 3 is the stray one.
    while (m_choice->count() > m_row.options.size())
        m_choice->removeItem(m_choice->count() - 1);
    m_setting = wasSetting;
}

void ParamBox::changed(bool byUser)
{
    m_limitMark = readLimitMark(m_row, value());
    refreshLook();
    emit valueChanged(byUser);
}

void ParamBox::setJobMark(const QColor &colour, const QString &why)
{
    m_jobColour = colour;
    m_jobWhy = colour.isValid() ? why : QString();
    refreshLook();
}

void ParamBox::refreshLook()
{
    QWidget *w = widget();
    QStringList tip;
    for (const QString &line : {m_jobWhy, m_limitMark, m_row.hint})
        if (!line.isEmpty())
            tip << line;
    const QString tooltip = tip.join(QLatin1Char('\n'));
    if (w->toolTip() != tooltip)
        w->setToolTip(tooltip);

    const bool marked = m_jobColour.isValid() || !m_limitMark.isEmpty();
    if (!marked && !m_styled)
        return;
    // The palette is saved on the first mark only; saving again while marked would keep the mark's
    // colours as the widget's own.
    if (!m_styled) {
        m_palette = w->palette();
        m_styled = true;
    }
    if (!marked) {
        w->setPalette(m_palette);
        m_styled = false;
        return;
    }
    // Starting from the saved palette drops the colours of a mark that has since gone.
    QPalette p = m_palette;
    if (m_jobColour.isValid()) {
        p.setColor(QPalette::Base, m_jobColour);
        p.setColor(QPalette::Button, m_jobColour);
    }
    if (!m_limitMark.isEmpty()) {
        p.setColor(QPalette::Text, kOutsideLimitsColour);
        p.setColor(QPalette::ButtonText, kOutsideLimitsColour);
    }
    w->setPalette(p);
}
