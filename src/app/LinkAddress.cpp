#include "LinkAddress.h"

#include <QRegularExpression>

std::optional<QUrl> openableLinkAddress(const QString &text)
{
    QString address = text.trimmed();
    // Config files name their site as "www.example.com", "例子.中国" or "localhost:8080/status": a
    // text with no scheme that starts like a host name is a web address. Without this,
    // "localhost:8080" would read as the scheme "localhost".
    static const QRegularExpression bareHost(
        QStringLiteral("^(?:localhost|[\\p{L}\\p{N}](?:[\\p{L}\\p{N}-]*[\\p{L}\\p{N}])?"
                       "(?:\\.[\\p{L}\\p{N}](?:[\\p{L}\\p{N}-]*[\\p{L}\\p{N}])?)+)(?::[0-9]+)?(?:[/?#]|$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (bareHost.match(address).hasMatch())
        address.prepend(QLatin1String("http://"));

    // Tolerant, as a browser's address bar: a blank in the path is sent encoded.
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url;
    if (scheme == QLatin1String("mailto") && !url.path().isEmpty())
        return url;
    return std::nullopt;
}
