// The receive area on a real text box: what it keeps, what clearing does, how updates land.
#include "ReceiveArea.h"

#include "Chunker.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QtTest>

class TestReceiveArea : public QObject
{
    Q_OBJECT

private slots:
    void pastTheBoundKeepsNewestText_data();
    void pastTheBoundKeepsNewestText();
    void heldCharacterEndsWithItsStream_data();
    void heldCharacterEndsWithItsStream();
    void autoClearEmptiesBeforeTheNextChunk();
    void appendCostStaysWithTheNewestLine();
};

void TestReceiveArea::pastTheBoundKeepsNewestText_data()
{
    QTest::addColumn<int>("flushEvery");
    QTest::newRow("flushed every chunk") << 1;
    QTest::newRow("flushed now and then") << 37;
}

void TestReceiveArea::pastTheBoundKeepsNewestText()
{
    QFETCH(int, flushEvery);
    QPlainTextEdit view;
    ReceiveArea area(&view);
    TerminalText reference(Chunker::kChunkSize);  // the same decoding, kept whole
    const ReceiveArea::Style style {RxMode::Hex, true, false};
    const QTime now(12, 34, 56);
    const DateTimeSeparators separators = systemSeparators();
    QString stream;
    QByteArray chunk(2048, '\0');
    const int chunks = int(RxDisplayBuffer::kKeepLimit * 3 / 2 / (3 * chunk.size())) + 1;
    for (int i = 0; i < chunks; ++i) {
        for (int b = 0; b < chunk.size(); ++b)
            chunk[b] = char((i * 31 + b) & 0xFF);
        area.append(chunk, style, now);
        stream += reference.chunkText(chunk, style.mode, style.stamp, now, separators);
        if (i % flushEvery == 0)
            area.flush();
    }
    area.flush();

    const QString shown = view.toPlainText();
    QVERIFY(stream.size() > RxDisplayBuffer::kKeepLimit);
    QVERIFY2(shown.size() <= RxDisplayBuffer::kKeepLimit, qPrintable(QString::number(shown.size())));
    QVERIFY2(shown.size() >= RxDisplayBuffer::kKeepAfterDrop - 3 * chunk.size(),
             qPrintable(QString::number(shown.size())));
    // Only the oldest text went: what is left is the stream's end, to the last character.
    QVERIFY(stream.endsWith(shown));
}

void TestReceiveArea::heldCharacterEndsWithItsStream_data()
{
    QTest::addColumn<bool>("clearFirst");
    QTest::addColumn<QString>("expected");
    // The port closed after a chunk cut at the read limit inside 温; the next connection's
    // first chunk holds the bytes that would have completed it.
    QTest::newRow("port closed") << false << QStringLiteral("\uFFFD\uFFFD\uFFFD!");
    QTest::newRow("area cleared") << true << QStringLiteral("\uFFFD\uFFFD!");
}

void TestReceiveArea::heldCharacterEndsWithItsStream()
{
    QFETCH(bool, clearFirst);
    QFETCH(QString, expected);
    QPlainTextEdit view;
    ReceiveArea area(&view);
    const ReceiveArea::Style text {RxMode::Text, false, false};
    const QByteArray full = QByteArray(Chunker::kChunkSize - 1, 'x') + "\xE6";
    area.append(full, text, QTime());
    area.flush();
    QCOMPARE(view.toPlainText(), QString(Chunker::kChunkSize - 1, QLatin1Char('x')));
    if (clearFirst)
        area.clear();
    area.endStream();
    area.append("\xB8\xA9!", text, QTime());
    area.flush();
    const QString shown = view.toPlainText();
    QCOMPARE(shown.mid(clearFirst ? 0 : Chunker::kChunkSize - 1), expected);
}

void TestReceiveArea::autoClearEmptiesBeforeTheNextChunk()
{
    QPlainTextEdit view;
    ReceiveArea area(&view);
    const ReceiveArea::Style autoClear {RxMode::Text, false, true};
    const QByteArray full(ReceiveArea::kAutoClearLimit, 'x');
    area.append(full, autoClear, QTime());
    area.append("y", autoClear, QTime());  // exactly at the limit: kept
    area.flush();
    QCOMPARE(view.toPlainText(), QString::fromLatin1(full + "y"));
    area.append("z", autoClear, QTime());
    area.flush();
    QCOMPARE(view.toPlainText(), QStringLiteral("z"));
}

void TestReceiveArea::appendCostStaysWithTheNewestLine()
{
    // Hex without time stamps never breaks a line by itself. The text box lays out the whole
    // line it adds to on every update, so one 13-byte answer after a megabyte cost as much as
    // the megabyte did.
    QPlainTextEdit view;
    ReceiveArea area(&view);
    const ReceiveArea::Style hex {RxMode::Hex, false, false};
    const QByteArray full(Chunker::kChunkSize, '\x5A');
    const QByteArray answer = QByteArray::fromHex("010308000A0014001E0028D0C1");
    QString stream;
    for (int i = 0; i < 170; ++i) {
        area.append(full, hex, QTime());
        stream += TerminalText::hexText(full);
    }
    area.flush();
    const qsizetype longest = RxDisplayBuffer::kLongLine + 3 * Chunker::kChunkSize;
    for (int i = 0; i < 300; ++i) {
        area.append(answer, hex, QTime());
        stream += TerminalText::hexText(answer);
        area.flush();
        const qsizetype line = view.document()->lastBlock().length() - 1;
        QVERIFY2(line <= longest, qPrintable(QStringLiteral("answer %1 lands in a line of %2").arg(i).arg(line)));
    }
    // Lines break only between chunks: nothing is lost, and no byte's digits are parted.
    const QString shown = view.toPlainText();
    QCOMPARE(QString(shown).remove(QLatin1Char('\n')), stream);
    for (const QString &line : shown.split(QLatin1Char('\n')))
        QVERIFY(line.endsWith(QLatin1Char(' ')));
}

QTEST_MAIN(TestReceiveArea)
#include "test_receivearea.moc"
