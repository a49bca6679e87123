#pragma once

#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QMenu;
class QPushButton;

// What the window's connect button says, closed and open.
namespace WindowCaptions {
inline const QString kConnect = QStringLiteral("连接端口");
inline const QString kDisconnect = QStringLiteral("断开端口");
inline const QString kRead = QStringLiteral("读取");
inline const QString kWrite = QStringLiteral("修改");
} // namespace WindowCaptions

// A dark palette as desktops set it: window, base and button dark, text light.
QPalette desktopDarkPalette();

// A menu's entries as the user reads them, separators left out.
QStringList menuEntryTexts(QMenu *menu);
// Right-clicks target and picks the entry of the context menu named menuName that window opens;
// false when the menu or the entry is missing or disabled.
bool chooseFromContextMenu(QWidget *window, QWidget *target, const QString &menuName, const QString &entry);
// Right-clicks pos in widget as the desktop does: the event goes to the visible child deepest
// under pos and on up its parents until one takes it. The context menu the window then shows;
// null when none opened.
QMenu *rightClickMenu(QWidget *window, QWidget *widget, const QPoint &pos);
// The window's file dialog on screen, given path and accepted; false when none shows in time.
bool acceptFileDialog(QWidget *window, const QString &path);

// Drives the main window the way a user does, finding its controls by object name or caption.
class WindowDriver
{
public:
    explicit WindowDriver(QWidget *window = nullptr) : m_window(window) {}
    void setWindow(QWidget *window) { m_window = window; }

    // The control of that name and type; null when there is none, which
    // missingControls() then names.
    template <typename T>
    T *control(const char *name) const
    {
        T *found = m_window ? m_window->findChild<T *>(QLatin1String(name)) : nullptr;
        if (!found)
            m_missing << QStringLiteral("%1 %2").arg(QLatin1String(T::staticMetaObject.className()),
                                                      QLatin1String(name));
        return found;
    }
    // "the window has no QComboBox cbb_Port, ..."; empty when every control asked for was there.
    QString missingControls() const;

    // Types the port into the box and clicks the connect button, as a user
    // would; true when the button then offers to disconnect.
    bool connectTo(const QString &port);
    // The push button that shows caption, the first one made where several do; null when none does.
    QPushButton *button(const QString &caption) const;

    // Texts of the message boxes on screen.
    QStringList messages() const;
    void closeMessages();

private:
    QPointer<QWidget> m_window;
    mutable QStringList m_missing;
};
