#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QCoreApplication;

// The window's texts are written in Chinese; English comes from the embedded translation.
enum class UiLanguage { Chinese, English };

// "zh" or "en" as given to --lang (a region such as "en_GB" or "zh-CN" is accepted and ignored);
// nothing for any other text.
std::optional<UiLanguage> parseUiLanguage(const QString &text);

// Which language the window speaks. An override wins. Under the C or POSIX locale the program
// stays Chinese even when LANGUAGE names English, as gettext programs do. Otherwise the first of
// the desktop's user-interface languages that is English or Chinese decides; a language the
// program has no texts for is passed over, so "de:en" gives English and plain "de" Chinese.
// systemLocaleName is QLocale::system().name(), uiLanguages its uiLanguages().
UiLanguage chooseUiLanguage(const QStringList &uiLanguages, const QString &systemLocaleName,
                            std::optional<UiLanguage> override = std::nullopt);

// The same choice for this process's environment.
UiLanguage systemUiLanguage(std::optional<UiLanguage> override = std::nullopt);

// Installs the program's texts and Qt's own (dialog buttons, the command line's help) for the
// language. Qt's come from the system's Qt translations when installed; without them Qt's
// buttons stay English. Returns false when the program's English texts could not be loaded.
bool installUiTranslators(QCoreApplication *app, UiLanguage language);
