#include "LinkAddress.h"

#include <QRegularExpression>

std::optional<QUrl> openableLinkAddress(const QString &text)
{
    QString address = text.trimmed();
    // Config files name their site as "www.example.com" or "example.com/support": a text with
    // no scheme that starts like a host name is a web address.
    static const QRegularExpression bareHost(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+(?::[0-9]+)?(?:[/?#]|$)"));
    if (bareHost.match(address).hasMatch())
        address.prepend(QLatin1String("http://"));

    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid())
        return std::nullopt;
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url;
    if (scheme == QLatin1String("mailto") && !url.path().isEmpty())
        return url;
    return std::nullopt;
}
