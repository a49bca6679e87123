#include "PortComboBox.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardItemModel>

namespace {

constexpr int kNameRole = Qt::UserRole + 1;
constexpr int kPopupMaxWidth = 520;

// An editable combo box puts an item's edit role into its line edit and shows the display role
// in the list: the name goes in, the label is shown.
class PortModel : public QStandardItemModel
{
public:
    using QStandardItemModel::QStandardItemModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::EditRole) {
            const QVariant name = QStandardItemModel::data(index, kNameRole);
            if (name.isValid())
                return name;
        }
        return QStandardItemModel::data(index, role);
    }
};

} // namespace

PortComboBox::PortComboBox(QWidget *parent)
    : QComboBox(parent)
    , m_source([] { return portEntries(systemPortRecords(), serialLinks()); })
{
    setModel(new PortModel(this));
    view()->setTextElideMode(Qt::ElideMiddle);
    connect(this, &QComboBox::currentTextChanged, this, &PortComboBox::showCurrentToolTip);
}

void PortComboBox::refreshPorts()
{
    if (m_source)
        setPorts(m_source());
}

void PortComboBox::setPorts(const QVector<PortEntry> &entries)
{
    const QString text = currentText();
    auto *items = static_cast<QStandardItemModel *>(model());
    blockSignals(true);
    clear();
    for (const PortEntry &entry : entries) {
        auto *item = new QStandardItem(entry.label);
        item->setData(entry.name, kNameRole);
        item->setToolTip(entry.toolTip);
        items->appendRow(item);
    }
    setEditText(text);
    blockSignals(false);
    showCurrentToolTip();
}

void PortComboBox::showPopup()
{
    refreshPorts();
    // The list may be wider than the box, so the details fit beside the names.
    const int wanted = view()->sizeHintForColumn(0) + view()->verticalScrollBar()->sizeHint().width() + 8;
    view()->setMinimumWidth(qBound(width(), wanted, kPopupMaxWidth));
    QComboBox::showPopup();
}

void PortComboBox::showCurrentToolTip()
{
    const int row = findData(currentText(), kNameRole);
    setToolTip(row >= 0 ? itemData(row, Qt::ToolTipRole).toString() : QString());
}
