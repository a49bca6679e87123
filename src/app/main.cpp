#include "AppRoutines.h"
#include "ConfigCheck.h"
#include "TForm_Main.h"
#include "UiLanguage.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include <cstdio>
#include <memory>

namespace {

struct Options
{
    QCommandLineOption help = QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    QCommandLineOption version = QCommandLineOption(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    QCommandLineOption lang = QCommandLineOption(QStringLiteral("lang"), QString(), QStringLiteral("zh|en"));
    QCommandLineOption check = QCommandLineOption(QStringLiteral("check"), QString(), QStringLiteral("FILE"));
    QCommandLineOption strict = QCommandLineOption(QStringLiteral("strict"));
};

// The options with their descriptions in the chosen language. Qt's own options (-platform, ...)
// are taken out by QApplication before this parser sees the arguments.
void describe(QCommandLineParser &parser, Options &o)
{
    parser.setApplicationDescription(QCoreApplication::translate(
        "main", "串口设备调试工具：参数读写、固定指令、MODBUS 自动读取和串口终端。\n"
                "界面语言随系统（LANGUAGE、LC_ALL、LC_MESSAGES、LANG）：英语时为英文，否则为中文。"));
    o.help.setDescription(QCoreApplication::translate("main", "显示此帮助并退出。"));
    o.version.setDescription(QCoreApplication::translate("main", "显示版本并退出。"));
    o.lang.setDescription(QCoreApplication::translate("main", "界面语言：zh（中文）或 en（英文），不随系统。"));
    o.check.setDescription(QCoreApplication::translate(
        "main", "检查配置文件 FILE 并列出其中所有错误和警告（未知的属性或元素等，以“警告：”开头），"
                "每行一处（文件:行:列: 说明），不打开窗口。退出状态：0 没有错误，1 有错误，2 无法读取。"));
    o.strict.setDescription(QCoreApplication::translate("main", "与 --check 一起用：有警告也以状态 1 退出（打包时用）。"));
    parser.addOption(o.help);
    parser.addOption(o.version);
    parser.addOption(o.lang);
    parser.addOption(o.check);
    parser.addOption(o.strict);
}

QStringList rawArguments(int argc, char *argv[])
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

// Before any application object, the arguments are checked whole: Qt's own options are known here
// by name (QApplication takes them out later), so a bad argument is told without a display.
void addQtOptions(QCommandLineParser &parser)
{
    for (const char *name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
                             "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "display", "geometry",
                             "style", "stylesheet", "title", "name", "fontengine"})
        parser.addOption(QCommandLineOption(QLatin1String(name), QString(), QStringLiteral("value")));
    for (const char *name : {"reverse", "widgetcount", "nograb", "dograb", "sync"})
        parser.addOption(QCommandLineOption(QLatin1String(name)));
}

// What is wrong with the arguments, or nothing. Asked again once the language is known, so the
// message comes in it.
QString argumentFault(QCommandLineParser &parser, const QStringList &args)
{
    if (!parser.parse(args))
        return parser.errorText();
    if (!parser.positionalArguments().isEmpty())
        return QCoreApplication::translate("main", "未知参数“%1”").arg(parser.positionalArguments().first());
    return QString();
}

// Every bad argument ends the same way serialdesk-params does: one line on stderr, status 2.
int badArguments(const QString &why)
{
    std::fputs((QStringLiteral("serialdesk: ") + why + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    return 2;
}

// --check: the config's every fault on standard output; an unreadable file is one line on stderr.
int checkConfig(const QString &path, ConfigWarnings warnings)
{
    const ConfigCheckReport report = checkConfigFile(path, warnings);
    if (!report.error.isEmpty())
        return badArguments(report.error);
    for (const QString &line : report.lines)
        std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
    return report.exitCode;
}

} // namespace

int main(int argc, char *argv[])
{
    pinLocalTimeZone();
    QCoreApplication::setApplicationName(QStringLiteral("serialdesk"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SERIALDESK_VERSION));

    // A first look, before any application object: --help and --version need no display, and
    // the language must be known before the texts are made. Qt's own options count as unknown here.
    Options o;
    QCommandLineParser early;
    early.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);  // -platform as Qt reads it
    early.addOption(o.help);
    early.addOption(o.version);
    early.addOption(o.lang);
    early.addOption(o.check);
    early.addOption(o.strict);
    addQtOptions(early);
    const QStringList args = rawArguments(argc, argv);
    const bool badArgs = !argumentFault(early, args).isEmpty();
    std::optional<UiLanguage> override;
    bool badLang = false;
    if (early.isSet(o.lang)) {
        override = parseUiLanguage(early.value(o.lang));
        badLang = !override;
    }
    const bool windowless = early.isSet(o.help) || early.isSet(o.version) || early.isSet(o.check)
                            || early.isSet(o.strict) || badLang || badArgs;

    std::unique_ptr<QCoreApplication> app;
    if (windowless)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    installUiTranslators(app.get(), systemUiLanguage(override));

    if (badArgs)
        return badArguments(argumentFault(early, args));
    if (badLang)
        return badArguments(QCoreApplication::translate("main", "--lang 只接受 zh 或 en，而不是“%1”。")
                                .arg(early.value(o.lang)));
    if (early.isSet(o.strict) && !early.isSet(o.check))
        return badArguments(QCoreApplication::translate("main", "--strict 只能与 --check 一起使用。"));
    QCommandLineParser parser;
    describe(parser, o);
    // Checked above; Qt's own options may stand beside these.
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(o.help))
        parser.showHelp(0);
    if (parser.isSet(o.version))
        parser.showVersion();
    if (parser.isSet(o.check))
        return checkConfig(parser.value(o.check),
                           parser.isSet(o.strict) ? ConfigWarnings::AreFaults : ConfigWarnings::Allowed);

    // The installed menu entry and icon; desktops match the window to them by these names.
    QApplication::setDesktopFileName(QStringLiteral("org.serialdesk.serialdesk"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("serialdesk")));
    TForm_Main Form_Main;
    Form_Main.show();
    return QApplication::exec();
}
