#pragma once

#include "PortInfo.h"

#include <QComboBox>

#include <functional>

// The port drop-down. Its list is made afresh each time it opens (USB adapters come and go):
// each line shows a port with what is known of its device, and choosing one puts only the
// port's name in the box. The text stays free to type.
class PortComboBox : public QComboBox
{
    Q_OBJECT
public:
    using PortSource = std::function<QVector<PortEntry>()>;

    explicit PortComboBox(QWidget *parent = nullptr);

    // Where the lines come from; by default the system's ports and /dev/serial/by-id.
    void setPortSource(PortSource source) { m_source = std::move(source); }
    // Lists the source's ports now, keeping the typed text.
    void refreshPorts();
    void setPorts(const QVector<PortEntry> &entries);

    void showPopup() override;

signals:

private:
    void showCurrentToolTip();

    PortSource m_source;
};
