/*
 * Checks how received bytes become the text of a receive area when they arrive in arbitrary
 * chunks. Table rows describe the chunks; shown() passes them in order to a single TerminalText
 * and joins what the calls return, because the object carries unfinished characters and a pending
 * CR from one call to the next. A chunk at least as long as the limit given to the constructor
 * counts as cut, so its unfinished last character waits for the next chunk; after a shorter one
 * the character is taken as broken. endStream() gives out what is still held and starts afresh.
 */
#include "TerminalText.h"

#include <QtTest>

Q_DECLARE_METATYPE(RxMode)

namespace {

struct Chunk
{
    QByteArray bytes;
    RxMode mode = RxMode::Text;
    bool stamp = false;
};

// Every non-empty chunk counts as cut at the read limit: how characters and line ends are
// carried from one chunk into the next.
constexpr qsizetype kEveryChunkFull = 1;

// Feeds the chunks to one TerminalText, as one receive area sees them, and
// returns everything it would show.
QString shown(const QList<Chunk> &chunks, qsizetype fullChunkSize = kEveryChunkFull)
{
    TerminalText terminal(fullChunkSize);
    const QTime now(12, 30, 5);
    QString out;
    for (const Chunk &chunk : chunks)
        out += terminal.chunkText(chunk.bytes, chunk.mode, chunk.stamp, now, DateTimeSeparators());
    return out;
}

QList<Chunk> textChunks(const QList<QByteArray> &parts)
{
    QList<Chunk> chunks;
    for (const QByteArray &part : parts)
        chunks.append({part, RxMode::Text, false});
    return chunks;
}

QList<Chunk> byteByByte(const QByteArray &bytes)
{
    QList<Chunk> chunks;
    for (const char c : bytes)
        chunks.append({QByteArray(1, c), RxMode::Text, false});
    return chunks;
}

} // namespace

Q_DECLARE_METATYPE(QList<Chunk>)

class TestTerminalText : public QObject
{
    Q_OBJECT

private slots:
    void display_data();
    void display();
    void quietEndsCharacters_data();
    void quietEndsCharacters();
    void endStreamShowsWhatWasHeld();
    void hexText_data();
    void hexText();
    void stampUsesSeparators();
    void largeChunkKeepsEveryCharacter();
    void splitPointsDoNotChangeText();
};

void TestTerminalText::display_data()
{
    QTest::addColumn<QList<Chunk>>("chunks");
    QTest::addColumn<QString>("expected");

    const QByteArray wendu("\xE6\xB8\xA9\xE5\xBA\xA6"); // 温度

    // Time stamps.
    QTest::newRow("stamped first chunk")
        << QList<Chunk>{{"OK\r\n", RxMode::Text, true}} << "\n12:30:05\tOK\n";
    QTest::newRow("unstamped chunk") << QList<Chunk>{{"OK\r\n", RxMode::Text, false}} << "OK\n";
    // A stamp starts with a line feed of its own, so B begins a new line although A ended without
    // one.
    QTest::newRow("two stamped chunks")
        << QList<Chunk>{{"A", RxMode::Text, true}, {"B\r\n", RxMode::Text, true}}
        << "\n12:30:05\tA\n12:30:05\tB\n";

    // Hex mode.
    QTest::newRow("hex trailing blank") << QList<Chunk>{{"\x01\x03", RxMode::Hex, false}} << "01 03 ";
    QTest::newRow("hex chunks follow each other")
        << QList<Chunk>{{"\x01\x03", RxMode::Hex, false}, {"\xAB\xCD", RxMode::Hex, false}}
        << "01 03 AB CD ";
    QTest::newRow("hex stamped")
        << QList<Chunk>{{"\xff", RxMode::Hex, true}, {"\x0d\x0a", RxMode::Hex, true}}
        << "\n12:30:05\tFF \n12:30:05\t0D 0A ";
    QTest::newRow("hex then text")
        << QList<Chunk>{{"\x41", RxMode::Hex, false}, {"A\r\n", RxMode::Text, false}} << "41 A\n";

    // UTF-8 split across chunks.
    QTest::newRow("utf8 whole") << textChunks({wendu}) << "温度";
    QTest::newRow("utf8 byte by byte") << byteByByte(wendu + "\r\n") << "温度\n";
    QTest::newRow("utf8 split inside second char")
        << textChunks({wendu.left(4), wendu.mid(4)}) << "温度";
    QTest::newRow("utf8 4-byte char split")
        << textChunks({"\xF0\x9F", "\x98\x80!"}) << QString::fromUtf8("\xF0\x9F\x98\x80!");
    // The first chunk holds only E6, so its stamp has no text after it. B8 A9 completes the
    // character, which then appears under the stamp of the chunk that finished it.
    QTest::newRow("utf8 byte by byte, stamped")
        << QList<Chunk>{{wendu.left(1), RxMode::Text, true},
                        {wendu.mid(1, 2), RxMode::Text, true},
                        {wendu.mid(3), RxMode::Text, true}}
        << "\n12:30:05\t\n12:30:05\t温\n12:30:05\t度";
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape.
    QTest::newRow("invalid byte") << textChunks({"a\xFF" "b"}) << "a\uFFFDb";
    // x can't continue E6 B8, so the two held bytes come out as one U+FFFD each, ahead of it.
    QTest::newRow("held bytes then a broken sequence")
        << textChunks({"\xE6\xB8", "x"}) << "\uFFFD\uFFFDx";
    // A hex chunk ends the pending character. Its replacement is put before the new stamp, with
    // the text it belongs to.
    QTest::newRow("held bytes flushed by hex chunk")
        << QList<Chunk>{{"a\xE6", RxMode::Text, false}, {"\x01", RxMode::Hex, true}}
        << "a\uFFFD\n12:30:05\t01 ";

    // Line ends.
    QTest::newRow("CR LF split across chunks") << textChunks({"A\r", "\nB"}) << "A\nB";
    // The CR shows a line feed at once, and the LF opening the next chunk is swallowed, even with
    // a stamp between. The two line feeds in a row are the one for the CR and the one that starts
    // the second stamp.
    QTest::newRow("CR LF split, stamped")
        << QList<Chunk>{{"A\r", RxMode::Text, true}, {"\nB", RxMode::Text, true}}
        << "\n12:30:05\tA\n\n12:30:05\tB";
    QTest::newRow("lone CR") << textChunks({"A\rB"}) << "A\nB";
    QTest::newRow("lone LF") << textChunks({"A\nB"}) << "A\nB";
    QTest::newRow("LF CR is two line ends") << textChunks({"A\n\rB"}) << "A\n\nB";
    QTest::newRow("CR CR LF") << textChunks({"A\r\r\nB"}) << "A\n\nB";
    QTest::newRow("CR at end then other text") << textChunks({"A\r", "B"}) << "A\nB";
    QTest::newRow("LF then LF across chunks") << textChunks({"A\n", "\nB"}) << "A\n\nB";
    // The hex chunk separates the CR from the LF, so the LF counts as a line end again.
    QTest::newRow("CR then hex chunk then LF")
        << QList<Chunk>{{"A\r", RxMode::Text, false}, {QByteArray(1, '\0'), RxMode::Hex, false},
                        {"\nB", RxMode::Text, false}}
        << "A\n00 \nB";
    // E6 lies between CR and LF, so they are no pair: the CR gives one line feed, the broken byte
    // U+FFFD, the LF another.
    QTest::newRow("CR, held byte, LF") << textChunks({"A\r\xE6", "\nB"}) << "A\n\uFFFD\nB";

    // Control characters.
    QTest::newRow("NUL mid chunk") << textChunks({QByteArray("AB\0CD\r\n", 7)}) << "AB\u2400CD\n";
    QTest::newRow("tab and space kept") << textChunks({"a\tb c"}) << "a\tb c";
    // A control code is shown by its symbol at U+2400 plus the code, 1B as U+241B; DEL, 7F, has
    // its symbol at U+2421.
    QTest::newRow("other controls")
        << textChunks({"\x01\x1b\x0b\x0c\x1f\x7f"}) << "\u2401\u241b\u240b\u240c\u241f\u2421";
}

void TestTerminalText::display()
{
    QFETCH(QList<Chunk>, chunks);
    QFETCH(QString, expected);
    QCOMPARE(shown(chunks), expected);
}

void TestTerminalText::quietEndsCharacters_data()
{
    QTest::addColumn<QList<Chunk>>("chunks");
    QTest::addColumn<int>("fullChunkSize");
    QTest::addColumn<QString>("expected");

    // 2046 bytes plus the two of an unfinished character reach the limit of 2048 exactly, so that
    // chunk counts as cut.
    const QByteArray fill(2046, 'x');
    const QString fillText = QString::fromLatin1(fill);

    // Each byte of an unfinished sequence shows as U+FFFD, as anywhere else in the stream.
    QTest::newRow("ended by quiet inside a character")
        << textChunks({"ABC\xE4"}) << 2048 << "ABC\uFFFD";
    // The rest of the character four seconds later is no longer part of it.
    QTest::newRow("the next chunk does not complete it")
        << QList<Chunk>{{"ABC\xE6", RxMode::Text, true}, {"\xB8\xA9", RxMode::Text, true}} << 2048
        << "\n12:30:05\tABC\uFFFD\n12:30:05\t\uFFFD\uFFFD";
    QTest::newRow("cut at the read limit inside a character")
        << textChunks({fill + "\xE6\xB8", "\xA9!"}) << 2048 << fillText + "温!";
    // The first chunk has four bytes, the limit, so F0 is held. The second has two and ends the
    // character still one byte short, which gives three U+FFFD.
    QTest::newRow("cut at the limit, then a quiet end")
        << textChunks({"abc\xF0", "\x9F\x98"}) << 4 << "abc\uFFFD\uFFFD\uFFFD";
    QTest::newRow("cut at the limit twice within one character")
        << textChunks({"abc\xF0", "\x9F\x98\x80", "!"}) << 3 << QString::fromUtf8("abc\xF0\x9F\x98\x80!");
    QTest::newRow("whole characters at a quiet end")
        << textChunks({"\xE6\xB8\xA9", "\xE5\xBA\xA6"}) << 2048 << "温度";
}

void TestTerminalText::quietEndsCharacters()
{
    QFETCH(QList<Chunk>, chunks);
    QFETCH(int, fullChunkSize);
    QFETCH(QString, expected);
    QCOMPARE(shown(chunks, fullChunkSize), expected);
}

void TestTerminalText::endStreamShowsWhatWasHeld()
{
    // With a limit of 4 the first chunk below is full, so E6 is held instead of shown as broken.
    TerminalText terminal(4);
    const QTime now;
    const DateTimeSeparators s;
    QCOMPARE(terminal.chunkText("abc\xE6", RxMode::Text, false, now, s), QStringLiteral("abc"));
    QCOMPARE(terminal.endStream(), QStringLiteral("\uFFFD"));
    QCOMPARE(terminal.endStream(), QString());
    // A new connection: its bytes owe nothing to the old one, nor does a line end.
    QCOMPARE(terminal.chunkText("\xB8\xA9", RxMode::Text, false, now, s), QStringLiteral("\uFFFD\uFFFD"));
    QCOMPARE(terminal.chunkText("A\r", RxMode::Text, false, now, s), QStringLiteral("A\n"));
    QCOMPARE(terminal.endStream(), QString());
    // The CR before endStream() no longer counts, so this LF is a line end of its own.
    QCOMPARE(terminal.chunkText("\nB", RxMode::Text, false, now, s), QStringLiteral("\nB"));
}

void TestTerminalText::hexText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("NUL and high bytes") << QByteArray("\x00\x7f\x80\xff", 4) << "00 7F 80 FF ";
    QTest::newRow("lower-case digits upper") << QByteArray("\xab\xcd\xef") << "AB CD EF ";
}

void TestTerminalText::hexText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(TerminalText::hexText(bytes), expected);
}

void TestTerminalText::stampUsesSeparators()
{
    TerminalText terminal(kEveryChunkFull);
    DateTimeSeparators s;
    s.time = QLatin1Char('.');
    QCOMPARE(terminal.chunkText("x", RxMode::Text, true, QTime(9, 5, 0), s),
             QStringLiteral("\n09.05.00\tx"));
}

// A line has 1008 bytes, the whole burst 504,000. Steps run 1, 8, 15 and on by 7 until they pass
// 4093, then wrap and go on from 10, so the cuts keep moving through the lines.
void TestTerminalText::largeChunkKeepsEveryCharacter()
{
    QByteArray line("$V=");
    line += QByteArray(1000, 'x');
    line += "\xE6\xB8\xA9\r\n";
    QByteArray burst = line.repeated(500);
    const QString expected = QString::fromUtf8(line.left(line.size() - 2) + "\n").repeated(500);

    TerminalText terminal(kEveryChunkFull);
    QString out;
    // Uneven chunk sizes split characters and CR LF pairs at many places.
    for (qsizetype at = 0, step = 1; at < burst.size(); at += step, step = step % 4093 + 7)
        out += terminal.chunkText(burst.mid(at, step), RxMode::Text, false, QTime(), DateTimeSeparators());
    QCOMPARE(out, expected);
}

void TestTerminalText::splitPointsDoNotChangeText()
{
    // Pieces that go wrong when cut: multi-byte characters, invalid and stray
    // bytes, every kind of line end and a NUL.
    const QList<QByteArray> pieces{"A",          "\r",       "\n",   "\r\n", "\xE6\xB8\xA9",
                                   "\xF0\x9F\x98\x80", "\xC3\xA9", "\xFF", "\xE6", "\x80",
                                   QByteArray(1, '\0'), "\xE0\x80", "\t"};
    // A fixed seed gives the same streams in each run, so a failure can be repeated.
    QRandomGenerator random(20240309);
    for (int round = 0; round < 300; ++round) {
        QByteArray stream;
        for (int i = 0; i < 40; ++i)
            stream += pieces.at(random.bounded(int(pieces.size())));
        // The stream may end inside a character. Those bytes stay held in both runs, as shown()
        // never calls endStream(), so the comparison is still fair.
        const QString whole = shown(textChunks({stream}));

        QList<QByteArray> parts;
        for (qsizetype at = 0; at < stream.size();) {
            // One to five bytes, so cuts can fall inside the longest piece, which has four.
            const qsizetype step = 1 + random.bounded(5);
            parts.append(stream.mid(at, step));
            at += step;
        }
        if (shown(textChunks(parts)) != whole)
            QFAIL(qPrintable("split changes the text of " + stream.toHex(' ')));
    }
}

QTEST_APPLESS_MAIN(TestTerminalText)
#include "test_terminaltext.moc"
