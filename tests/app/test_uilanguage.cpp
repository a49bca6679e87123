// Which language the window speaks, from the desktop's languages and --lang.
#include "UiLanguage.h"

#include <QTranslator>
#include <QtTest>

// Makes the optional known to Qt's meta-type system, through which addColumn and QFETCH carry a
// column's values. An empty optional stands for "no --lang given" in one table and for "names no
// language" in the other.
Q_DECLARE_METATYPE(std::optional<UiLanguage>)

class TestUiLanguage : public QObject
{
    Q_OBJECT
private slots:
    void choice_data();
    void choice();
    void parse_data();
    void parse();
    void englishCountsOne_data();
    void englishCountsOne();
};

// The list is walked in order and the first entry that settles the matter wins: de is passed over,
// so de then en gives English, while zh before en gives Chinese. With nothing that settles it, as
// for de_DE alone, the answer is not English.
void TestUiLanguage::choice_data()
{
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<std::optional<UiLanguage>>("override");
    QTest::addColumn<bool>("english");

    const std::optional<UiLanguage> none;
    // The lists are what QLocale::system() reports for those environments.
    QTest::newRow("nothing set") << QStringList{"C"} << "C" << none << false;
    QTest::newRow("empty list") << QStringList{} << "" << none << false;
    QTest::newRow("LANG=en_US") << QStringList{"en-US", "en-Latn-US", "en"} << "en_US" << none << true;
    // There is no bare "en" in this list, so a language with a region must count as English too.
    QTest::newRow("LANG=en_GB") << QStringList{"en-GB", "en-Latn-GB"} << "en_GB" << none << true;
    QTest::newRow("LANG=zh_CN") << QStringList{"zh-CN", "zh-Hans-CN", "zh"} << "zh_CN" << none << false;
    QTest::newRow("LANG=zh_TW") << QStringList{"zh-TW", "zh-Hant-TW", "zh"} << "zh_TW" << none << false;
    QTest::newRow("LANG=de_DE") << QStringList{"de-DE", "de-Latn-DE", "de"} << "de_DE" << none << false;
    QTest::newRow("LANGUAGE=de:en") << QStringList{"de", "de-Latn-DE", "de-DE", "en", "en-US"} << "de_DE" << none
                                    << true;
    QTest::newRow("LANGUAGE=zh_CN:en") << QStringList{"zh-CN", "zh", "en", "en-US"} << "zh_CN" << none << false;
    // The list outranks the locale name: en comes first although the locale is zh_CN.
    QTest::newRow("LANGUAGE=en:zh_CN") << QStringList{"en", "zh-CN"} << "zh_CN" << none << true;
    // gettext ignores LANGUAGE under the C locale; Qt still lists it.
    QTest::newRow("LANG=C LANGUAGE=en") << QStringList{"en", "en-Latn-US", "en-US"} << "C" << none << false;
    QTest::newRow("LANG=POSIX LANGUAGE=en") << QStringList{"en"} << "POSIX" << none << false;
    // A C entry at the head of the list ends the search, so neither the later "en" nor the en_US
    // locale counts.
    QTest::newRow("C.UTF-8 in the list") << QStringList{"C.UTF-8", "en"} << "en_US" << none << false;
    // An override beats the list and, two rows below, the C locale as well.
    QTest::newRow("--lang en over zh") << QStringList{"zh-CN"} << "zh_CN" << std::optional(UiLanguage::English)
                                       << true;
    QTest::newRow("--lang en under C") << QStringList{"C"} << "C" << std::optional(UiLanguage::English) << true;
    QTest::newRow("--lang zh over en") << QStringList{"en-US"} << "en_US" << std::optional(UiLanguage::Chinese)
                                       << false;
}

void TestUiLanguage::choice()
{
    QFETCH(QStringList, uiLanguages);
    QFETCH(QString, locale);
    QFETCH(std::optional<UiLanguage>, override);
    QFETCH(bool, english);
    QCOMPARE(chooseUiLanguage(uiLanguages, locale, override) == UiLanguage::English, english);
}

// Letter case is ignored and a region may follow "_" or "-", but the code must end there: "enx"
// and "english" yield no language although they begin with "en".
void TestUiLanguage::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<UiLanguage>>("expected");
    QTest::newRow("zh") << "zh" << std::optional(UiLanguage::Chinese);
    QTest::newRow("en") << "en" << std::optional(UiLanguage::English);
    QTest::newRow("EN") << "EN" << std::optional(UiLanguage::English);
    QTest::newRow("en_GB") << "en_GB" << std::optional(UiLanguage::English);
    QTest::newRow("zh-CN") << "zh-CN" << std::optional(UiLanguage::Chinese);
    QTest::newRow("empty") << "" << std::optional<UiLanguage>();
    QTest::newRow("fr") << "fr" << std::optional<UiLanguage>();
    QTest::newRow("english") << "english" << std::optional<UiLanguage>();
    QTest::newRow("enx") << "enx" << std::optional<UiLanguage>();
}

void TestUiLanguage::parse()
{
    QFETCH(QString, text);
    QFETCH(std::optional<UiLanguage>, expected);
    QCOMPARE(parseUiLanguage(text), expected);
}

// The embedded English says "1 row", not "1 rows"; the Chinese source has no plural to lean on.
void TestUiLanguage::englishCountsOne_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("english");
    QTest::newRow("read, one") << "%n 行已读取" << 1 << "1 row read";
    QTest::newRow("read, two") << "%n 行已读取" << 2 << "2 rows read";
    // Zero takes the plural form in English.
    QTest::newRow("written, none") << "%n 行已写入" << 0 << "0 rows written";
    QTest::newRow("written, one") << "%n 行已写入" << 1 << "1 row written";
    // The two forms may differ in more than a letter: the form for one leaves the number out
    // altogether.
    QTest::newRow("preview, one") << "将写入以下 %n 个参数，写入后逐个读回核对：" << 1
                                  << "This parameter will be written, then read back to check:";
    QTest::newRow("preview, three") << "将写入以下 %n 个参数，写入后逐个读回核对：" << 3
                                    << "These 3 parameters will be written, then each read back to check:";
}

void TestUiLanguage::englishCountsOne()
{
    QFETCH(QString, source);
    QFETCH(int, count);
    QFETCH(QString, english);
    QTranslator translator;
    // Loads from the resources built into the program; a missing resource stops the test here
    // instead of comparing untranslated text.
    QVERIFY(translator.load(QStringLiteral(":/i18n/serialdesk_en.qm")));
    QCoreApplication::installTranslator(&translator);
    // The context must be the one the strings are filed under. The count picks the plural form and
    // replaces %n.
    const QString text = QCoreApplication::translate("ParamSetActions", source.toUtf8().constData(), nullptr, count);
    // Removed before the comparison, because a failing QCOMPARE returns at once.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(text, english);
}

QTEST_GUILESS_MAIN(TestUiLanguage)
#include "test_uilanguage.moc"
