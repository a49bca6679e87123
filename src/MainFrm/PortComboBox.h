#pragma once

#include <QComboBox>

// The port drop-down: tells when its list is about to open, so the system's ports can be
// listed afresh (USB adapters come and go).
class PortComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void showPopup() override
    {
        emit aboutToShowPopup();
        QComboBox::showPopup();
    }

signals:
    void aboutToShowPopup();
};
