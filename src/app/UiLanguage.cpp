/*
 * Decides between Chinese and English for the interface and loads the translators for that choice.
 * Command-line text and desktop tags are both cut to a lowercase language code first, so "en_GB"
 * and "EN" compare alike.
 */
#include "UiLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

namespace {

// "en-Latn-US", "zh_CN", "C" → "en", "zh", "c"
QString languageCode(const QString &tag)
{
    // With no separator the whole tag is the code; "C.UTF-8" is cut at the dot and gives "c".
    const qsizetype end = tag.indexOf(QRegularExpression(QStringLiteral("[-_.@]")));
    return tag.left(end < 0 ? tag.size() : end).toLower();
}

bool isPosixLocale(const QString &name)
{
    const QString code = languageCode(name);
    return code == QLatin1String("c") || code == QLatin1String("posix");
}

} // namespace

std::optional<UiLanguage> parseUiLanguage(const QString &text)
{
    const QString code = languageCode(text.trimmed());
    if (code == QLatin1String("zh"))
        return UiLanguage::Chinese;
    if (code == QLatin1String("en"))
        return UiLanguage::English;
    return std::nullopt;
}

UiLanguage chooseUiLanguage(const QStringList &uiLanguages, const QString &systemLocaleName,
                            std::optional<UiLanguage> override)
{
    if (override)
        return *override;
    if (isPosixLocale(systemLocaleName))
        return UiLanguage::Chinese;
    for (const QString &tag : uiLanguages) {
        // A C or POSIX entry ends the search: for "de", "C", "en" the result is Chinese, and "en"
        // is not reached.
        if (isPosixLocale(tag))
            return UiLanguage::Chinese;
        if (const auto language = parseUiLanguage(tag))
            return *language;
    }
    return UiLanguage::Chinese;
}

UiLanguage systemUiLanguage(std::optional<UiLanguage> override)
{
    const QLocale system = QLocale::system();
    return chooseUiLanguage(system.uiLanguages(), system.name(), override);
}

bool installUiTranslators(QCoreApplication *app, UiLanguage language)
{
    const QString qtDir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *qt = new QTranslator(app);
    // A failed load here does not change the return value; the translator is deleted at once
    // rather than kept until app is destroyed.
    if (qt->load(language == UiLanguage::English ? QStringLiteral("qtbase_en") : QStringLiteral("qtbase_zh_CN"),
                 qtDir))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    if (language == UiLanguage::Chinese)
        return true;  // the texts are written in Chinese
    auto *own = new QTranslator(app);
    if (!own->load(QStringLiteral(":/i18n/serialdesk_en.qm"))) {
        delete own;
        return false;
    }
    // Qt searches the translator installed last first, so the program's own texts come before
    // Qt's.
    QCoreApplication::installTranslator(own);
    return true;
}
