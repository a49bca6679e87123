#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The "联系我们" address comes from a config file anyone may have written: only web and mail
// addresses are handed to the desktop, never a local file or program.
std::optional<QUrl> openableLinkAddress(const QString &text);
