// Every Chinese string literal in the window's sources goes through tr() or
// QCoreApplication::translate, so lupdate sees it and the English window shows its translation.
// A literal that is no text for the user (a font's name) says so with "// not a text" on its line.
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

bool isChinese(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF);
}

struct Scan
{
    QStringList literals;  // on this line
    QString code;          // the line without literals and comment
    bool inComment = false;
};

// Splits a line into its string literals and the code around them; keeps track of /* */ comments.
void scanLine(const QString &line, Scan &scan)
{
    scan.literals.clear();
    scan.code.clear();
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (scan.inComment) {
            if (c == u'*' && i + 1 < line.size() && line.at(i + 1) == u'/') {
                scan.inComment = false;
                ++i;
            }
            continue;
        }
        if (c == u'/' && i + 1 < line.size() && line.at(i + 1) == u'/') {
            scan.code += line.mid(i);  // markers live in comments
            return;
        }
        if (c == u'/' && i + 1 < line.size() && line.at(i + 1) == u'*') {
            scan.inComment = true;
            ++i;
            continue;
        }
        if (c == u'\'') {  // a character literal such as '"'
            const qsizetype end = line.indexOf(u'\'', i + (line.mid(i + 1, 1) == QLatin1String("\\") ? 3 : 2));
            i = end < 0 ? line.size() : end;
            continue;
        }
        if (c == u'"') {
            QString literal;
            qsizetype j = i + 1;
            for (; j < line.size() && line.at(j) != u'"'; ++j) {
                if (line.at(j) == u'\\')
                    ++j;
                else
                    literal += line.at(j);
            }
            scan.literals << literal;
            scan.code += QLatin1String("\"\"");
            i = j;
            continue;
        }
        scan.code += c;
    }
}

} // namespace

class TestSourceTexts : public QObject
{
    Q_OBJECT
private slots:
    void chineseLiteralsAreTranslated();
};

void TestSourceTexts::chineseLiteralsAreTranslated()
{
    QFile list(QStringLiteral(SD_UI_SOURCE_LIST));
    QVERIFY2(list.open(QIODevice::ReadOnly | QIODevice::Text), SD_UI_SOURCE_LIST);
    const QStringList files = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(!files.isEmpty());
    static const QRegularExpression translated(
        QStringLiteral("\\btr\\s*\\(|\\btranslate\\s*\\(|QT_TR_NOOP|QT_TRANSLATE_NOOP|// not a text"));
    QStringList bare;
    for (const QString &path : files) {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(path));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        Scan scan;
        bool openCall = false;  // a tr( whose literals go on over the next lines
        for (int n = 0; n < lines.size(); ++n) {
            scanLine(lines[n], scan);
            const bool marked = scan.code.contains(translated);
            const bool chinese = std::any_of(scan.literals.cbegin(), scan.literals.cend(), [](const QString &l) {
                return std::any_of(l.cbegin(), l.cend(), isChinese);
            });
            // A line that only goes on with literals belongs to the call above.
            const bool continuation = lines[n].trimmed().startsWith(QLatin1Char('"'));
            if (chinese && !marked && !(continuation && openCall))
                bare << QStringLiteral("%1:%2: %3").arg(path).arg(n + 1).arg(lines[n].trimmed());
            if (!continuation)
                openCall = marked;
        }
    }
    QVERIFY2(bare.isEmpty(), qPrintable(QStringLiteral("Chinese text outside tr():\n") + bare.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestSourceTexts)
#include "test_source_texts.moc"
