#include "AppRoutines.h"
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
    parser.addOption(o.help);
    parser.addOption(o.version);
    parser.addOption(o.lang);
}

QStringList rawArguments(int argc, char *argv[])
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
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
    early.addOption(o.help);
    early.addOption(o.version);
    early.addOption(o.lang);
    early.parse(rawArguments(argc, argv));
    std::optional<UiLanguage> override;
    bool badLang = false;
    if (early.isSet(o.lang)) {
        override = parseUiLanguage(early.value(o.lang));
        badLang = !override;
    }
    const bool windowless = early.isSet(o.help) || early.isSet(o.version) || badLang;

    std::unique_ptr<QCoreApplication> app;
    if (windowless)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    installUiTranslators(app.get(), systemUiLanguage(override));

    QCommandLineParser parser;
    describe(parser, o);
    if (windowless) {
        parser.parse(QCoreApplication::arguments());  // Qt's own options may stand beside these
        if (parser.isSet(o.help))
            parser.showHelp(0);
        if (parser.isSet(o.version))
            parser.showVersion();
    } else {
        parser.process(*app);  // exits with a message on an unknown option
    }
    if (badLang) {
        std::fprintf(stderr, "%s\n",
                     qPrintable(QCoreApplication::translate("main", "--lang 只接受 zh 或 en，而不是“%1”。")
                                    .arg(parser.value(o.lang))));
        return 2;
    }

    // The installed menu entry and icon; desktops match the window to them by these names.
    QApplication::setDesktopFileName(QStringLiteral("org.serialdesk.serialdesk"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("serialdesk")));
    TForm_Main Form_Main;
    Form_Main.show();
    return QApplication::exec();
}
