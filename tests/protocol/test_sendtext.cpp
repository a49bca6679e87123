// Folding long lines for the send area, and the bytes its text and placed commands stand for.
#include "SendText.h"

#include <QtTest>

class TestSendText : public QObject
{
    Q_OBJECT
private slots:
    void folding_data();
    void folding();
    void foldedPiecesAreShort();
    void editsOfFoldedText_data();
    void editsOfFoldedText();
    void commandLineEnds_data();
    void commandLineEnds();
};

namespace {
// A soft break is the mark followed by a line feed. A line feed without the mark before it is a
// real one, and only that kind survives unfoldLines().
const QString kSoft = QString(QChar(kSoftBreakMark)) + QLatin1Char('\n');
}

void TestSendText::folding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("shown");

    QTest::newRow("short lines untouched") << "abc\ndef" << 3 << "abc\ndef";
    QTest::newRow("one over") << "abcd" << 3 << "abc" + kSoft + "d";
    QTest::newRow("exact multiple") << "abcdef" << 3 << "abc" + kSoft + "def";
    QTest::newRow("long line between short ones") << "x\nabcdefg\ny" << 3
                                                   << "x\nabc" + kSoft + "def" + kSoft + "g\ny";
    QTest::newRow("trailing line feed kept") << "abcd\n" << 3 << "abc" + kSoft + "d\n";
    QTest::newRow("empty lines kept") << "\n\nabcd\n\n" << 3 << "\n\nabc" + kSoft + "d\n\n";
    // Width counts UTF-16 units, and the emoji takes two. A cut after three units would fall
    // between its halves, so the first piece stops at two units; the second holds the pair and c,
    // which makes three.
    QTest::newRow("surrogate pair not split") << QStringLiteral("ab😀cd") << 3
                                              << QStringLiteral("ab") + kSoft + QStringLiteral("😀c") + kSoft + "d";
    // Five units exceed the width of 3, yet the text comes back unfolded: unfolding drops marks,
    // so one that was already in the text would be lost.
    QTest::newRow("text holding the mark left alone") << QString("abcd") + QChar(kSoftBreakMark) << 3
                                                      << QString("abcd") + QChar(kSoftBreakMark);
    QTest::newRow("empty") << "" << 3 << "";
}

void TestSendText::folding()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, shown);
    QCOMPARE(foldLongLines(text, width), shown);
    // Text with a mark of its own can't make the round trip, because unfoldLines() would remove
    // that mark too.
    if (!text.contains(QChar(kSoftBreakMark)))
        QCOMPARE(unfoldLines(shown), text);
}

void TestSendText::foldedPiecesAreShort()
{
    // A 4 MB line of digits without a break, as pasted from a log.
    QString line;
    for (int i = 0; line.size() < 4'000'000; ++i)
        line += QString::number(i);
    const QString text = QStringLiteral("head\n") + line + QStringLiteral("\ntail");
    const QString shown = foldLongLines(text);
    qsizetype longest = 0;
    for (const QStringView piece : QStringView(shown).split(QLatin1Char('\n')))
        longest = std::max(longest, piece.size());
    QCOMPARE(longest, qsizetype(kFoldWidth + 1));  // the piece and its mark
    QCOMPARE(unfoldLines(shown), text);
    // The soft breaks must add no bytes, while the two real line feeds, after head and before
    // tail, each go out as CR LF.
    QCOMPARE(sendAreaBytes(shown), text.toUtf8().replace("\n", "\r\n"));
}

void TestSendText::editsOfFoldedText_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("text");

    QTest::newRow("line feed typed inside a piece") << "ab\nc" + kSoft + "def" << "ab\ncdef";
    QTest::newRow("soft line feed deleted") << QString("abc") + QChar(kSoftBreakMark) + "def" << "abcdef";
    QTest::newRow("mark deleted: a real break") << "abc\ndef" << "abc\ndef";
    // Only a line feed directly after the mark is soft. Here x stands between them, so the mark
    // goes and the line feed stays as a real one.
    QTest::newRow("text typed after the mark") << QString("abc") + QChar(kSoftBreakMark) + "x\ndef" << "abcx\ndef";
}

void TestSendText::editsOfFoldedText()
{
    QFETCH(QString, shown);
    QFETCH(QString, text);
    QCOMPARE(unfoldLines(shown), text);
}

void TestSendText::commandLineEnds_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("command");

    QTest::newRow("command line") << "$GETP=1#\r\n" << QByteArray("$GETP=1#\r\n");
    // The LF already has a CR before it, so none is added, and the earlier CR passes through as
    // data.
    QTest::newRow("CR inside kept") << "AT\r\r\n" << QByteArray("AT\r\r\n");
    QTest::newRow("bare LF") << "A\nB" << QByteArray("A\r\nB");
    QTest::newRow("LF first") << "\nB" << QByteArray("\r\nB");
    // Only the byte before the LF counts: A precedes it, so a CR is put in, and the CR after it
    // stays as it was.
    QTest::newRow("LF CR") << "A\n\rB" << QByteArray("A\r\n\rB");
    QTest::newRow("UTF-8") << "温度\n" << QByteArray("\xE6\xB8\xA9\xE5\xBA\xA6\r\n");
    QTest::newRow("empty") << "" << QByteArray();
}

void TestSendText::commandLineEnds()
{
    QFETCH(QString, line);
    QFETCH(QByteArray, command);
    QCOMPARE(commandBytes(line), command);
}

QTEST_APPLESS_MAIN(TestSendText)
#include "test_sendtext.moc"
