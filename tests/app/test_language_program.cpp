// The installed program speaks the desktop's language: English texts embedded in it, Chinese
// otherwise, --lang over both; --help and --version work without a display.
#include "ProbeRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A finished run with its output decoded to text, as the help and error tests compare it.
struct Output
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program to its end without WindowProbe, for the options that print something and leave.
// The display variables and the language changes go into the same child environment.
Output runPlain(const QString &program, const QStringList &args, const EnvChanges &language)
{
    ChildSetup setup;
    // No display needed for these.
    setup.env = {{QStringLiteral("DISPLAY"), QString()},
                 {QStringLiteral("WAYLAND_DISPLAY"), QString()},
                 {QStringLiteral("QT_QPA_PLATFORM"), QString()}};
    // Appended, so the display changes above stay in force.
    setup.env += language;
    const ChildRun run = runChild(program, args, setup);
    // The output may be Chinese, so the bytes must be read as UTF-8 before they are compared.
    return {run.exitCode, QString::fromUtf8(run.out), QString::fromUtf8(run.err)};
}

} // namespace

class TestLanguageProgram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void window_data();
    void window();
    void missingConfigMessage();
    void help_data();
    void help();
    void version();
    void badArguments_data();
    void badArguments();

private:
    // Full path of the executable, set once in initTestCase() and then shared by all slots.
    QString m_program;
};

void TestLanguageProgram::initTestCase()
{
    m_program = qEnvironmentVariable("SERIALDESK_BIN") + QStringLiteral("/serialdesk");
    QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable(m_program));
}

void TestLanguageProgram::window_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("languageVar");
    QTest::addColumn<QStringList>("args");
    // True for English, false for Chinese, the two languages the title can show.
    QTest::addColumn<bool>("english");

    QTest::newRow("nothing set") << QString() << QString() << QStringList() << false;
    QTest::newRow("LANG=C.UTF-8") << "C.UTF-8" << QString() << QStringList() << false;
    QTest::newRow("LANG=POSIX") << "POSIX" << QString() << QStringList() << false;
    QTest::newRow("LANG=en_US") << "en_US.UTF-8" << QString() << QStringList() << true;
    QTest::newRow("LANG=zh_CN") << "zh_CN.UTF-8" << QString() << QStringList() << false;
    // There are no German texts, so the program falls back to Chinese and not to English.
    QTest::newRow("LANG=de_DE") << "de_DE.UTF-8" << QString() << QStringList() << false;
    // LANGUAGE is a list in order of preference: de has no texts, so en is taken, although LANG
    // alone would give Chinese as in the row above.
    QTest::newRow("LANGUAGE=de:en") << "de_DE.UTF-8" << "de:en" << QStringList() << true;
    // Under the C locale LANGUAGE does not count, the rule gettext follows too, so the result
    // stays Chinese.
    QTest::newRow("LANG=C LANGUAGE=en") << "C" << "en" << QStringList() << false;
    QTest::newRow("--lang en under C") << "C" << QString() << QStringList{"--lang", "en"} << true;
    // Also covers the form with an equals sign; the row above passes the value as a separate
    // argument.
    QTest::newRow("--lang=zh under en") << "en_US.UTF-8" << QString() << QStringList{"--lang=zh"} << false;
}

// Starts the real window in the row's language and reads its title through the probe.
void TestLanguageProgram::window()
{
    QFETCH(QString, lang);
    QFETCH(QString, languageVar);
    QFETCH(QStringList, args);
    QFETCH(bool, english);

    const StartUp startUp = runWithProbe(m_program, args, forcedLanguage(lang, languageVar));
    // Checked first, because a program that did not run would leave nothing useful in the title or
    // messages.
    QVERIFY(startUp.ran);
    QCOMPARE(startUp.messages, QStringList());
    // The title's own words follow the language; the config's name before them stays.
    const QString version = english ? QStringLiteral("   Version: ") : QStringLiteral("   版本：");
    QVERIFY2(startUp.title.contains(version), qPrintable(startUp.title));
}

void TestLanguageProgram::missingConfigMessage()
{
    // A copy of the program with nothing beside it raises its first message at start-up.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("serialdesk"));
    // A copy and not a link: the program looks beside its real file, so a link would lead it back
    // to the installed config. QFile::copy() carries the permissions over, so the copy can be
    // executed.
    QVERIFY(QFile::copy(m_program, copy));
    const StartUp en = runWithProbe(copy, {QStringLiteral("--lang"), QStringLiteral("en")});
    // Comparing the whole list also proves that this is the single message, and the path shows
    // where the file was looked for.
    QCOMPARE(en.messages, QStringList{QStringLiteral("Configuration file not found: ") + dir.filePath("config.xml")});
    // The picture is missing too, but that is reported in the banner's place and not as a second
    // message.
    QVERIFY2(en.banner.startsWith(QStringLiteral("Could not load the picture ")), qPrintable(en.banner));
    const StartUp zh = runWithProbe(copy, {QStringLiteral("--lang"), QStringLiteral("zh")});
    QCOMPARE(zh.messages, QStringList{QStringLiteral("未发现配置文件") + dir.filePath("config.xml")});
}

void TestLanguageProgram::help_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");

    QTest::newRow("C") << "C" << QStringList{"--help"} << QStringLiteral("显示此帮助并退出");
    QTest::newRow("en_US") << "en_US.UTF-8" << QStringList{"--help"} << QStringLiteral("Show this help and exit");
    // Tries the short form, and --lang given after it. The expected text is the option's syntax,
    // not a translated sentence.
    QTest::newRow("-h --lang en") << "zh_CN.UTF-8" << QStringList{"-h", "--lang", "en"}
                                  << QStringLiteral("--lang <zh|en>");
    // The -platform option and its value belong to Qt, so they must not be refused as unknown or
    // stray.
    QTest::newRow("Qt's option beside") << "en_US.UTF-8" << QStringList{"-platform", "offscreen", "--help"}
                                        << QStringLiteral("Show the version and exit");
}

void TestLanguageProgram::help()
{
    QFETCH(QString, lang);
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const Output o = runPlain(m_program, args, forcedLanguage(lang));
    QCOMPARE(o.exitCode, 0);
    // On failure both streams are shown, since a refused argument would leave its reason in
    // standard error.
    QVERIFY2(o.out.contains(expected), qPrintable(o.out + o.err));
    QVERIFY2(o.out.contains(QStringLiteral("--version")), qPrintable(o.out));
}

void TestLanguageProgram::version()
{
    const Output o = runPlain(m_program, {QStringLiteral("--version")}, forcedLanguage(QStringLiteral("C")));
    QCOMPARE(o.exitCode, 0);
    // SD_PROJECT_VERSION has to be a string literal, as it is joined to the text before it at
    // compile time.
    QCOMPARE(o.out.trimmed(), QStringLiteral("serialdesk " SD_PROJECT_VERSION));
}

void TestLanguageProgram::badArguments_data()
{
    // Every bad argument: status 2 and one line naming it, before any display is needed.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unknown option 'bogus'";
    QTest::newRow("unknown single-dash option") << QStringList{"-x"} << "Unknown option 'x'";
    // Here the option is known and the value is wrong, so the message names the choices and quotes
    // the value.
    QTest::newRow("bad --lang") << QStringList{"--lang", "fr"} << "--lang takes zh or en, not \"fr\"";
    QTest::newRow("--lang without value") << QStringList{"--lang"} << "Missing value after '--lang'";
    // The program takes no file name as a plain argument, even that of its own config.
    QTest::newRow("stray argument") << QStringList{"config.xml"} << "unknown argument \"config.xml\"";
    // The bad option wins over --help: status 2 and an empty standard output, instead of the help
    // text and 0.
    QTest::newRow("beside --help") << QStringList{"--help", "--bogus"} << "Unknown option 'bogus'";
    // Arguments after Qt's own option are still checked.
    QTest::newRow("beside Qt's option") << QStringList{"-platform", "offscreen", "--bogus"} << "Unknown option 'bogus'";
}

void TestLanguageProgram::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    // The expected texts are English, so the language is fixed here for all rows.
    const Output o = runPlain(m_program, args, forcedLanguage(QStringLiteral("en_US.UTF-8")));
    QCOMPARE(o.exitCode, 2);
    QVERIFY2(o.err.startsWith(QStringLiteral("serialdesk: ")) && o.err.count(QLatin1Char('\n')) == 1, qPrintable(o.err));
    QVERIFY2(o.err.contains(expected), qPrintable(o.err));
    QCOMPARE(o.out, QString());
}

// This process opens no window itself; the windows belong to the children it starts.
QTEST_GUILESS_MAIN(TestLanguageProgram)
#include "test_language_program.moc"
