// Pastes one long line without a break (a hex dump copied as one line) into the window's send
// area and reports how long the window could not answer: the longest gap of a 5 ms timer from the
// paste until the window is idle again.
//   pastebench [--sizes 400k,1m,4m] [--baseline]
// --baseline pastes into a bare QPlainTextEdit of the send area's size and font instead: what a
// text box does with such a line when nothing folds it. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.

#include "Headless.h"
#include "SelfRun.h"
#include "SendArea.h"
#include "StallMonitor.h"
#include "TForm_Main.h"

#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

qsizetype parseSize(QString text, bool *ok)
{
    text = text.trimmed().toLower();
    qsizetype unit = 1;
    if (text.endsWith(QLatin1Char('k')))
        unit = 1000;
    else if (text.endsWith(QLatin1Char('m')))
        unit = 1000 * 1000;
    if (unit != 1)
        text.chop(1);
    const qsizetype n = text.toLongLong(ok);
    return n * unit;
}

QString hexLine(qsizetype size)
{
    static const QString digits = QStringLiteral("0123456789ABCDEF");
    QString line;
    line.reserve(size);
    while (line.size() < size)
        line += digits;
    line.truncate(size);
    return line;
}

struct Result
{
    double pasteMs = 0;    // the paste call itself
    double settledMs = 0;  // paste until the window was idle again
    double longestStallMs = 0;
    bool exact = false;
};

// Until no timer tick was late by more than 50 ms for half a second.
void waitUntilIdle(const StallMonitor &monitor)
{
    QElapsedTimer quiet;
    quiet.start();
    double longest = monitor.longestMs();
    while (quiet.elapsed() < 500) {
        QTest::qWait(20);
        if (monitor.longestMs() > longest) {
            longest = monitor.longestMs();
            quiet.restart();
        }
    }
}

Result pasteInto(QPlainTextEdit *box, const std::function<QString()> &sent, const QString &line)
{
    QGuiApplication::clipboard()->setText(line);
    box->setFocus();
    QTest::qWait(200);
    StallMonitor monitor;
    monitor.start();
    QTest::qWait(50);
    QElapsedTimer clock;
    clock.start();
    box->paste();
    Result r;
    r.pasteMs = double(clock.nsecsElapsed()) / 1e6;
    waitUntilIdle(monitor);
    // The last half second was the idle wait.
    r.settledMs = std::max(r.pasteMs, double(clock.nsecsElapsed()) / 1e6 - 500);
    r.longestStallMs = monitor.longestMs();
    r.exact = sent() == line;
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Pastes one long line into the send area and reports the stall."));
    parser.addHelpOption();
    const QCommandLineOption sizes(QStringLiteral("sizes"), QStringLiteral("Line lengths (default 400k,1m,4m)."),
                                   QStringLiteral("LIST"), QStringLiteral("400k,1m,4m"));
    const QCommandLineOption baseline(QStringLiteral("baseline"),
                                      QStringLiteral("A bare QPlainTextEdit of the send area's size and font."));
    parser.addOptions({sizes, baseline});
    parser.process(app);

    QList<qsizetype> lengths;
    for (const QString &item : parser.value(sizes).split(QLatin1Char(','))) {
        bool ok = false;
        const qsizetype n = parseSize(item, &ok);
        if (!ok || n <= 0) {
            printNow(QStringLiteral("pastebench: bad size %1\n").arg(item));
            return 2;
        }
        lengths << n;
    }

    int status = 0;
    for (qsizetype length : lengths) {
        const QString line = hexLine(length);
        Result r;
        QString what;
        if (parser.isSet(baseline)) {
            QWidget window;
            window.resize(460, 120);
            auto *box = new QPlainTextEdit(&window);
            box->setGeometry(8, 8, 433, 69);
            QFont font = box->font();
            font.setPixelSize(16);
            font.setBold(true);
            box->setFont(font);
            window.show();
            if (!QTest::qWaitForWindowExposed(&window))
                return 1;
            r = pasteInto(box, [box] { return box->toPlainText(); }, line);
            what = QStringLiteral("bare text box");
        } else {
            QTemporaryDir dir;
            QFile::copy(QStringLiteral(SERIALDESK_EXAMPLES_DIR "/config.xml"), dir.filePath(QStringLiteral("config.xml")));
            TForm_Main window(dir.path());
            window.show();
            if (!QTest::qWaitForWindowExposed(&window))
                return 1;
            auto *box = window.findChild<SendArea *>(QStringLiteral("mmo_TX"));
            if (!box || window.findChild<QMessageBox *>()) {
                printNow(QStringLiteral("pastebench: the window has no send area or shows a message\n"));
                return 1;
            }
            r = pasteInto(box, [box] { return box->sendText(); }, line);
            what = QStringLiteral("send area");
        }
        printNow(QStringLiteral("pastebench: %1, one line of %2 characters: paste %3 ms, settled after %4 ms, "
                                "longest stall %5 ms, text %6\n")
                     .arg(what)
                     .arg(length)
                     .arg(r.pasteMs, 0, 'f', 1)
                     .arg(r.settledMs, 0, 'f', 1)
                     .arg(r.longestStallMs, 0, 'f', 1)
                     .arg(r.exact ? QStringLiteral("as pasted") : QStringLiteral("CHANGED")));
        if (!r.exact)
            status = 1;
    }
    return status;
}
