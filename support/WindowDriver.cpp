/*
 * Finds the main window's controls, menus, message boxes and dialogs among its child objects and
 * operates them through synthetic events. The WindowDriver methods work on the window it holds;
 * the free functions take theirs as an argument. findChildren() also returns hidden and closed
 * objects, so where only what is on screen counts, the code tests isVisible(). A fixed dark
 * palette for tests is built here too.
 */
#include "WindowDriver.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

QString WindowDriver::missingControls() const
{
    if (m_missing.isEmpty())
        return QString();
    return QStringLiteral("the window has no %1").arg(m_missing.join(QStringLiteral(", ")));
}

bool WindowDriver::connectTo(const QString &port)
{
    auto *box = control<QComboBox>("cbb_Port");
    auto *button = control<QPushButton>("btn_Connect");
    // Both lookups run before this check, so missingControls() can name both when both are absent.
    if (!box || !button)
        return false;
    // Needs an editable box, but no matching item in its list, so the path of a pty made for the
    // test works.
    box->setEditText(port);
    QTest::mouseClick(button, Qt::LeftButton);
    // In the language the window speaks (tests of the English window load its translation).
    return button->text() == QCoreApplication::translate("TForm_Main", WindowCaptions::kDisconnect.toUtf8().constData());
}

QPushButton *WindowDriver::button(const QString &caption) const
{
    if (m_window) {
        for (QPushButton *b : m_window->findChildren<QPushButton *>())
            if (b->text() == caption)
                return b;
    }
    return nullptr;
}

QStringList WindowDriver::messages() const
{
    QStringList texts;
    if (m_window) {
        for (QMessageBox *box : m_window->findChildren<QMessageBox *>())
            if (box->isVisible())
                texts << box->text();
    }
    return texts;
}

void WindowDriver::closeMessages()
{
    if (!m_window)
        return;
    for (QMessageBox *box : m_window->findChildren<QMessageBox *>())
        box->close();
}

QStringList menuEntryTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    return texts;
}

bool chooseFromContextMenu(QWidget *window, QWidget *target, const QString &menuName, const QString &entry)
{
    // The event is handled before sendEvent() returns, so the menu can be looked up right after
    // it. That needs a menu shown with popup(); one shown with exec() would block here until
    // closed.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), target->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(target, &event);
    QMenu *menu = window->findChild<QMenu *>(menuName);
    if (!menu)
        return false;
    QAction *found = nullptr;
    for (QAction *a : menu->actions())
        if (a->text() == entry)
            found = a;
    // Even a menu set to delete itself on close goes only when the event loop runs again, so found
    // is still valid below.
    menu->close();
    if (!found || !found->isEnabled())
        return false;
    found->trigger();
    return true;
}

QMenu *rightClickMenu(QWidget *window, QWidget *widget, const QPoint &pos)
{
    QWidget *target = widget->childAt(pos);
    if (!target)
        target = widget;
    // The event carries the position in the target's own coordinates: for a direct child at (10,
    // 20), pos (15, 30) becomes (5, 10).
    const QPoint local = target->mapFrom(widget, pos);
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
    QApplication::sendEvent(target, &event);
    // A menu closed before may linger until its deferred delete.
    for (QMenu *menu : window->findChildren<QMenu *>())
        if (menu->isVisible())
            return menu;
    return nullptr;
}

bool acceptFileDialog(QWidget *window, const QString &path)
{
    // The one on screen: a closed dialog lingers until its deferred delete.
    const auto open = [window]() -> QFileDialog * {
        for (QFileDialog *d : window->findChildren<QFileDialog *>(QStringLiteral("fileDialog")))
            if (d->isVisible())
                return d;
        return nullptr;
    };
    // qWaitFor() processes events while it polls, for 5 s by default, so a dialog opened from a
    // queued call can still appear.
    if (!QTest::qWaitFor([&] { return open() != nullptr; }))
        return false;
    QFileDialog *dialog = open();
    dialog->selectFile(path);
    static_cast<QDialog *>(dialog)->accept(); // QFileDialog hides accept() behind QDialog's
    return true;
}

QPalette desktopDarkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(53, 53, 53));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, QColor(35, 35, 35));
    p.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    p.setColor(QPalette::Button, QColor(60, 60, 60));
    p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    p.setColor(QPalette::ToolTipBase, QColor(40, 40, 40));
    p.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // The calls above name no group and so set active, inactive and disabled alike; these greys
    // must come after them.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(128, 128, 128));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 128));
    return p;
}
