/*
 * Turns the system's error text back into a cause by comparing it with the text Qt gives for
 * chosen errno values, then words that cause for the user. The whole string must match, so a text
 * with anything added counts as Other and is shown unchanged.
 */
#include "PortFault.h"

#include <QCoreApplication>

#include <cerrno>
#include <initializer_list>

namespace {

bool isTextOf(const QString &systemText, std::initializer_list<int> errors)
{
    for (int error : errors)
        if (systemText == qt_error_string(error))
            return true;
    return false;
}

} // namespace

PortFault portFaultOf(const QString &systemText)
{
    if (systemText.isEmpty())
        return PortFault::Other;
    // An unplugged adapter answers EIO, ENODEV or ENXIO; its device file is then gone (ENOENT).
    if (isTextOf(systemText, {ENODEV, ENXIO, EIO, ENOENT}))
        return PortFault::Removed;
    if (isTextOf(systemText, {EACCES, EPERM}))
        return PortFault::Permission;
    if (isTextOf(systemText, {EBUSY}))
        return PortFault::Busy;
    return PortFault::Other;
}

QString portFaultText(const QString &systemText)
{
    QString reason;
    switch (portFaultOf(systemText)) {
    case PortFault::Removed:
        reason = QCoreApplication::translate("PortFault", "设备已移除");
        break;
    case PortFault::Permission:
        reason = QCoreApplication::translate("PortFault", "没有访问权限");
        break;
    case PortFault::Busy:
        reason = QCoreApplication::translate("PortFault", "端口正被其它程序占用");
        break;
    case PortFault::Other:
        return systemText;
    }
    // Both texts go in through one arg call, so a "%1" or "%2" inside the system's text stays as
    // written.
    return QCoreApplication::translate("PortFault", "%1（%2）").arg(reason, systemText);
}
