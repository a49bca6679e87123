/*
 * Checks the buffer that gathers received text between updates of the receive widget and hands it
 * over in batches. Appends, clears and cuts change the buffer's length at once, while the widget
 * learns of them only from the next flush, which either replaces its text or drops some from the
 * front and adds to the end. Several tests replay the flushes into a small model and compare it
 * with text built directly. When the user edits the widget, the buffer has to be told the new
 * lengths, since it cannot see the edit.
 */
#include "RxDisplayBuffer.h"

#include <QtTest>

namespace {

// A stand-in for the receive widget: applies each flush the way the window does.
struct Widget
{
    QString text;

    void apply(const RxDisplayBuffer::Flush &flush)
    {
        // After a replacing flush nothing of the old text survives, so dropFront matters only in
        // the other branch, where it is taken off before the new text is added.
        if (flush.replaceAll)
            text = flush.text;
        else
            text = text.mid(flush.dropFront) + flush.text;
    }
};

// Characters after the last line break.
qsizetype lastLine(const QString &text)
{
    // Without a line break lastIndexOf gives -1 and the whole size comes out; "abc\nde" gives 6 -
    // 3 - 1 = 2.
    return text.size() - text.lastIndexOf(QLatin1Char('\n')) - 1;
}

} // namespace

class TestRxDisplayBuffer : public QObject
{
    Q_OBJECT

private slots:
    void nothingPending();
    void appendsAreCoalesced();
    void clearBetweenFlushes();
    void clearAfterPendingDropsIt();
    void autoClearBoundary_data();
    void autoClearBoundary();
    void autoClearCountsPendingText();
    void userEditChangesLength();
    void windowSequenceMatchesWidget();
    void boundKeepsNewestText_data();
    void boundKeepsNewestText();
    void boundNeverSplitsACharacter();
    void longLineBreaksBetweenChunks_data();
    void longLineBreaksBetweenChunks();
    void userEditRestartsTheLineCount();
};

void TestRxDisplayBuffer::nothingPending()
{
    RxDisplayBuffer buffer;
    QVERIFY(!buffer.takeFlush());
    buffer.append(QString());
    QVERIFY(!buffer.takeFlush());
    buffer.append("a");
    QVERIFY(buffer.takeFlush());
    QVERIFY(!buffer.takeFlush());
}

void TestRxDisplayBuffer::appendsAreCoalesced()
{
    RxDisplayBuffer buffer;
    buffer.append("ab");
    buffer.append("温度");
    // Length counts UTF-16 units of shown and waiting text together, so a flush moves text across
    // without changing it.
    QCOMPARE(buffer.length(), 4);

    const auto flush = buffer.takeFlush();
    QVERIFY(flush);
    QVERIFY(!flush->replaceAll);
    QCOMPARE(flush->text, QStringLiteral("ab温度"));
    QCOMPARE(buffer.length(), 4);

    buffer.append("c");
    const auto next = buffer.takeFlush();
    QVERIFY(next);
    QVERIFY(!next->replaceAll);
    QCOMPARE(next->text, QStringLiteral("c"));
    QCOMPARE(buffer.length(), 5);
}

void TestRxDisplayBuffer::clearBetweenFlushes()
{
    RxDisplayBuffer buffer;
    buffer.append("old");
    QVERIFY(buffer.takeFlush());

    buffer.clear();
    QCOMPARE(buffer.length(), 0);
    // The widget still shows "old", so a clear must produce a flush even though there is no text
    // to add. Taking it uses the clear up.
    const auto cleared = buffer.takeFlush();
    QVERIFY(cleared);
    QVERIFY(cleared->replaceAll);
    QVERIFY(cleared->text.isEmpty());
    QVERIFY(!buffer.takeFlush());

    buffer.clear();
    buffer.append("new");
    const auto replaced = buffer.takeFlush();
    QVERIFY(replaced);
    QVERIFY(replaced->replaceAll);
    QCOMPARE(replaced->text, QStringLiteral("new"));
    QCOMPARE(buffer.length(), 3);

    buffer.append("er");
    const auto appended = buffer.takeFlush();
    QVERIFY(appended);
    QVERIFY(!appended->replaceAll);
    QCOMPARE(appended->text, QStringLiteral("er"));
}

void TestRxDisplayBuffer::clearAfterPendingDropsIt()
{
    RxDisplayBuffer buffer;
    buffer.append("shown");
    QVERIFY(buffer.takeFlush());
    buffer.append("dropped");
    buffer.clear();
    buffer.append("kept");
    buffer.clear();
    buffer.append("last");
    const auto flush = buffer.takeFlush();
    QVERIFY(flush);
    // Both clears and the three appends end up in one flush: a single replacement holding just
    // what came after the last clear.
    QVERIFY(flush->replaceAll);
    QCOMPARE(flush->text, QStringLiteral("last"));
    QCOMPARE(buffer.length(), 4);
}

void TestRxDisplayBuffer::autoClearBoundary_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("clears");

    QTest::newRow("empty") << 0 << false;
    QTest::newRow("999") << 999 << false;
    QTest::newRow("exactly 1000") << 1000 << false;
    QTest::newRow("1001") << 1001 << true;
}

void TestRxDisplayBuffer::autoClearBoundary()
{
    QFETCH(int, shown);
    QFETCH(bool, clears);

    RxDisplayBuffer buffer;
    // For the "empty" row this appends nothing, so the flush below may have no value and its
    // result is ignored.
    buffer.append(QString(shown, QLatin1Char('x')));
    (void)buffer.takeFlush();

    // The limit is strict: 1000 characters stay and grow to 1050 with the next chunk, while 1001
    // are cleared before it.
    QCOMPARE(buffer.autoClearBefore(1000), clears);
    QCOMPARE(buffer.length(), clears ? 0 : shown);
    // The chunk goes in after the test, so the area may pass the limit.
    buffer.append(QString(50, QLatin1Char('y')));
    const auto flush = buffer.takeFlush();
    QVERIFY(flush);
    QCOMPARE(flush->replaceAll, clears);
    QCOMPARE(buffer.length(), (clears ? 0 : shown) + 50);
}

void TestRxDisplayBuffer::autoClearCountsPendingText()
{
    RxDisplayBuffer buffer;
    buffer.append(QString(600, QLatin1Char('a')));
    QVERIFY(buffer.takeFlush());
    buffer.append(QString(401, QLatin1Char('b'))); // not flushed yet: 1001 in all
    QVERIFY(buffer.autoClearBefore(1000));
    buffer.append("c");
    const auto flush = buffer.takeFlush();
    QVERIFY(flush);
    QVERIFY(flush->replaceAll);
    // The 401 waiting characters go with the 600 shown ones; otherwise the b's would reappear in
    // the widget after the clear.
    QCOMPARE(flush->text, QStringLiteral("c"));
}

void TestRxDisplayBuffer::userEditChangesLength()
{
    RxDisplayBuffer buffer;
    buffer.append(QString(1001, QLatin1Char('a')));
    QVERIFY(buffer.takeFlush());
    // The first number is the whole text's length, the second that of its last line. Without this
    // call the buffer would still count 1001 and clear the user's text at the next chunk.
    buffer.setShownLength(10, 10); // the user deleted most of it
    buffer.append("b");
    QCOMPARE(buffer.length(), 11);
    QVERIFY(!buffer.autoClearBefore(1000));
    const auto flush = buffer.takeFlush();
    QVERIFY(flush);
    QVERIFY(!flush->replaceAll);
    QCOMPARE(buffer.length(), 11);
}

void TestRxDisplayBuffer::windowSequenceMatchesWidget()
{
    // Chunks of a receive area with the 1000-character auto-clear, flushed
    // every few chunks: the widget's text must end up as if applied one by one.
    RxDisplayBuffer buffer;
    Widget widget;
    QString direct;
    for (int i = 0; i < 200; ++i) {
        const QString chunk = QStringLiteral("温度=%1\n").arg(i * 37);
        // Same strict test as the buffer's, also made before the chunk is added, so both sides
        // clear at the same i.
        if (direct.size() > 1000)
            direct.clear();
        direct += chunk;

        buffer.autoClearBefore(1000);
        buffer.append(chunk);
        QCOMPARE(buffer.length(), direct.size());
        // The text is exactly 1000 long after i = 128 and 1008 after i = 129, so the clear comes
        // at i = 130, between the flushes at 126 and 133. The flush at 133 has to carry the clear
        // together with the chunks that followed it.
        if (i % 7 == 0) {
            if (const auto flush = buffer.takeFlush())
                widget.apply(*flush);
            QCOMPARE(widget.text, direct);
        }
    }
    if (const auto flush = buffer.takeFlush())
        widget.apply(*flush);
    QCOMPARE(widget.text, direct);
}

void TestRxDisplayBuffer::boundKeepsNewestText_data()
{
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<int>("flushEvery");
    QTest::addColumn<int>("editAt");  // the user edits the area before this chunk; -1: never
    QTest::newRow("small chunks, frequent flushes") << 7 << 3 << -1;
    QTest::newRow("small chunks, rare flushes") << 7 << 40 << -1;
    QTest::newRow("chunk larger than the whole bound") << 250 << 1 << -1;
    QTest::newRow("never flushed until the end") << 13 << 100000 << -1;
    QTest::newRow("user edit in between") << 9 << 4 << 30;
}

void TestRxDisplayBuffer::boundKeepsNewestText()
{
    QFETCH(int, chunkSize);
    QFETCH(int, flushEvery);
    QFETCH(int, editAt);
    constexpr qsizetype kLimit = 100;
    constexpr qsizetype kAfterDrop = 60;
    RxDisplayBuffer buffer(kLimit, kAfterDrop);
    Widget widget;
    QString stream;  // everything the area was given, oldest first
    int drops = 0;
    qsizetype lastLength = 0;
    for (int i = 0; i < 120; ++i) {
        if (i == editAt) {
            // Waiting text goes out before the edit, so that "typed" lands behind it and the
            // lengths reported below describe all the text there is.
            if (const auto flush = buffer.takeFlush())
                widget.apply(*flush);
            widget.text += QStringLiteral("typed");
            stream = widget.text;
            buffer.setShownLength(widget.text.size(), lastLine(widget.text));
        }
        QString chunk;
        // The letters run on from chunk to chunk instead of starting again at A, so the final
        // comparison depends on the order of the chunks as well.
        for (int c = 0; c < chunkSize; ++c)
            chunk += QChar(u'A' + (i * chunkSize + c) % 26);
        stream += chunk;
        buffer.append(chunk);
        QVERIFY(buffer.length() <= kLimit);
        // Without a cut the length grows by exactly the chunk. With chunks of 7, the fifteenth
        // would take 98 to 105, over the limit, so a smaller length marks a drop.
        if (buffer.length() < lastLength + chunk.size())
            ++drops;
        lastLength = buffer.length();
        if (i % flushEvery == 0)
            if (const auto flush = buffer.takeFlush())
                widget.apply(*flush);
    }
    if (const auto flush = buffer.takeFlush())
        widget.apply(*flush);
    QCOMPARE(widget.text.size(), buffer.length());
    // The cut must not leave the area almost empty: chunks of 250 require at least 60 characters
    // at the end, chunks of 7 at least 7.
    QVERIFY2(widget.text.size() >= qMin<qsizetype>(kAfterDrop, chunkSize), qPrintable(widget.text));
    // Only the oldest text may be lost; what remains has to be an unbroken tail of the stream.
    QVERIFY2(stream.endsWith(widget.text), qPrintable(widget.text));
    // Large steps: each drop frees at least a limit's worth less what is kept.
    QVERIFY(drops <= stream.size() / (kLimit - kAfterDrop) + 1);
}

void TestRxDisplayBuffer::boundNeverSplitsACharacter()
{
    // A character outside the BMP is two UTF-16 units; the cut must not leave half of one.
    RxDisplayBuffer buffer(10, 5);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    buffer.append(QStringLiteral("abcde") + emoji + QStringLiteral("fgh"));  // 10: not over
    buffer.append(QStringLiteral("i"));  // 11: cut to 5 would start inside the emoji
    const auto flush = buffer.takeFlush();
    QVERIFY(flush && flush->replaceAll);
    // The last five units would be the emoji's second half and "fghi". The stray half is dropped
    // too, which leaves four characters, one fewer than the cut allows.
    QCOMPARE(flush->text, QStringLiteral("fghi"));
}

void TestRxDisplayBuffer::longLineBreaksBetweenChunks_data()
{
    QTest::addColumn<QStringList>("chunks");  // "CLEAR" clears the area instead
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("breaks");      // per chunk: B a break was put before it

    // Lines of 10 characters at most before the next chunk starts a new one.
    QTest::newRow("a full line, then the next chunk")
        << QStringList {"abcd", "efgh", "ijkl", "mn"} << "abcdefghijkl\nmn" << "---B";
    // The length is tested before a chunk is added, never within it: 25 characters go in unbroken
    // because the line was empty, and the break waits for "y".
    QTest::newRow("one long chunk stays whole")
        << QStringList {QString(25, QLatin1Char('x')), "y"} << QString(25, QLatin1Char('x')) + "\ny" << "-B";
    QTest::newRow("a chunk that starts a line itself")
        << QStringList {"abcdefghijkl", "\n12:30:05\tOK"} << "abcdefghijkl\n12:30:05\tOK" << "--";
    // After the break the line holds "ij", 2 characters; "klmnop" makes it 8, still under 10 when
    // "q" arrives.
    QTest::newRow("a break inside a chunk restarts the count")
        << QStringList {"abcdefgh\nij", "klmnop", "q"} << "abcdefgh\nijklmnopq" << "---";
    // An empty chunk must not trigger the break, or a blank step would end the line; it is put
    // before "m" instead.
    QTest::newRow("nothing to add")
        << QStringList {"abcdefghijkl", "", "m"} << "abcdefghijkl\nm" << "--B";
    QTest::newRow("clear")
        << QStringList {"abcdefghijkl", "CLEAR", "mn"} << "mn" << "---";
}

void TestRxDisplayBuffer::longLineBreaksBetweenChunks()
{
    QFETCH(QStringList, chunks);
    QFETCH(QString, expected);
    QFETCH(QString, breaks);
    // The bound of 1000 is far above these texts, so no cut interferes with the line breaks.
    RxDisplayBuffer buffer(1000, 500, 10);
    Widget widget;
    QString got;
    for (const QString &chunk : chunks) {
        if (chunk == QLatin1String("CLEAR")) {
            buffer.clear();
            // A clear reports no break, but it still needs its mark to keep one letter for each
            // entry in the list.
            got += QLatin1Char('-');
        } else {
            got += buffer.append(chunk) ? QLatin1Char('B') : QLatin1Char('-');
        }
        // Flushing in between must not change where lines break.
        if (const auto flush = buffer.takeFlush())
            widget.apply(*flush);
    }
    QCOMPARE(widget.text, expected);
    QCOMPARE(got, breaks);
    // Breaks the buffer puts in itself count towards its length, just as they do in the widget.
    QCOMPARE(buffer.length(), expected.size());
}

void TestRxDisplayBuffer::userEditRestartsTheLineCount()
{
    RxDisplayBuffer buffer(1000, 500, 10);
    buffer.append("abcdefghijkl");
    QVERIFY(buffer.takeFlush());
    // The user cut the box back to "abc".
    buffer.setShownLength(3, 3);
    QVERIFY(!buffer.append("xyz"));
    QVERIFY(!buffer.append("1234"));
    // The line grew 3, 6, 10, and a line of exactly 10 is already full. Had the old 12 been kept,
    // "xyz" would have been broken off.
    QVERIFY(buffer.append("5"));
    QVERIFY(buffer.takeFlush());
    // An edit while text that breaks the line waits: the line is the waiting text's.
    buffer.append("\nab");
    buffer.setShownLength(5, 9);
    // The line is "ab", so these eight characters fill it to 10 and only "k" needs a break. Adding
    // the reported 9 to the waiting 2 would give 11 and break here already.
    QVERIFY(!buffer.append("cdefghij"));
    QVERIFY(buffer.append("k"));
}

QTEST_APPLESS_MAIN(TestRxDisplayBuffer)
#include "test_rxdisplaybuffer.moc"
