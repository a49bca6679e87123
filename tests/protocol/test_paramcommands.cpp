/*
 * Checks the text protocol of parameter commands from both ends. On the way out it covers building
 * $GETP and $SETP lines, refusing values that would break a command and replacing [NOW] with a
 * formatted time. On the way in it covers decoding bytes, splitting a chunk into replies and
 * telling MODBUS frames from reply lines. ParamReplyRouter is the one piece with state: it needs
 * its rows set, then the reads in click order, before it can say which row a parsed reply belongs
 * to.
 */
#include "DateTimeText.h"
#include "ParamCommands.h"

#include <QtTest>

// Lets the enum travel through a table column and QFETCH.
Q_DECLARE_METATYPE(WriteValueCheck)

class TestParamCommands : public QObject
{
    Q_OBJECT

private:
    // Separators unlike the slash and colon of the plain format, so a function that ignored its
    // argument would be caught.
    static DateTimeSeparators odd()
    {
        DateTimeSeparators s;
        s.date = QLatin1Char('-');
        s.time = QLatin1Char('.');
        return s;
    }

private slots:
    void commands_data();
    void commands();
    void writeCheck_data();
    void writeCheck();
    void writeMessages();
    void dateTimeTexts_data();
    void dateTimeTexts();
    void localeSeparators_data();
    void localeSeparators();
    void nowToken_data();
    void nowToken();
    void fixedLineKeepsTokenForNextClick();
    void reply_data();
    void reply();
    void replyText_data();
    void replyText();
    void repliesOfChunk_data();
    void repliesOfChunk();
    void routing_data();
    void routing();
    void modbusFramesAreNotReplies_data();
    void modbusFramesAreNotReplies();
    void replyLinesBeforeAFrame_data();
    void replyLinesBeforeAFrame();
};

// The commands are built while the table is filled, so the test itself only compares two strings.
void TestParamCommands::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");

    QTest::newRow("read 0") << readParamCommand(0) << "$GETP=0#\r\n";
    QTest::newRow("read 7") << readParamCommand(7) << "$GETP=7#\r\n";
    QTest::newRow("read negative") << readParamCommand(-15) << "$GETP=-15#\r\n";
    QTest::newRow("read max") << readParamCommand(2147483647) << "$GETP=2147483647#\r\n";
    // The lowest 32-bit number has no positive counterpart, so writing it as a minus sign and the
    // negated value would overflow.
    QTest::newRow("read min") << readParamCommand(std::numeric_limits<qint32>::min())
                              << "$GETP=-2147483648#\r\n";
    // The value is passed on as text, not parsed and printed again.
    QTest::newRow("write plain") << writeParamCommand(12, "3.5") << "$SETP=12,3.5#\r\n";
    QTest::newRow("write negative address") << writeParamCommand(-1, "0") << "$SETP=-1,0#\r\n";
    // A comma in the value is not escaped, so on the wire the address ends at the first comma and
    // the rest is the value. The address carries no digit grouping, which would add commas of its
    // own.
    QTest::newRow("write comma kept") << writeParamCommand(100000, "1,2") << "$SETP=100000,1,2#\r\n";
    QTest::newRow("write chinese") << writeParamCommand(3, "温度") << "$SETP=3,温度#\r\n";
}

void TestParamCommands::commands()
{
    QFETCH(QString, command);
    QFETCH(QString, expected);
    QCOMPARE(command, expected);
}

// The rows fix what makes a value unusable and, where it breaks two rules, which one is reported.
void TestParamCommands::writeCheck_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<WriteValueCheck>("expected");

    QTest::newRow("empty") << "" << WriteValueCheck::Empty;
    QTest::newRow("plain") << "42" << WriteValueCheck::Ok;
    QTest::newRow("blank inside") << "4 2" << WriteValueCheck::HasBlank;
    QTest::newRow("only blank") << " " << WriteValueCheck::HasBlank;
    // The value is judged as typed, without trimming, so a blank at the end counts like one in the
    // middle.
    QTest::newRow("trailing blank") << "42 " << WriteValueCheck::HasBlank;
    QTest::newRow("comma passes") << "1,2" << WriteValueCheck::Ok;
    // What would end the command and send the rest as commands of its own.
    QTest::newRow("hash") << "8#$SETP=1,0" << WriteValueCheck::HasHash;
    // This value holds both a hash and control characters, and the hash is the one reported.
    QTest::newRow("hash and line end") << "1#\r\n$FACTORY" << WriteValueCheck::HasHash;
    QTest::newRow("CR LF") << "1\r\n$FACTORY" << WriteValueCheck::HasControl;
    QTest::newRow("LF") << "1\n2" << WriteValueCheck::HasControl;
    QTest::newRow("CR") << "1\r" << WriteValueCheck::HasControl;
    QTest::newRow("tab") << "4\t2" << WriteValueCheck::HasControl;
    // Built from a QChar because a NUL in a plain C string literal would end the text before the
    // 1.
    QTest::newRow("NUL") << QString(QChar(0)) + "1" << WriteValueCheck::HasControl;
    QTest::newRow("DEL") << "1\x7f" << WriteValueCheck::HasControl;
    // U+0085 lies above ASCII, so a test for codes below 32 and for 127 alone would let it
    // through.
    QTest::newRow("NEL (C1)") << QString::fromUtf8("1\u0085") << WriteValueCheck::HasControl;
    // Only the ASCII space counts as a blank; U+3000 is passed on. The escape takes exactly four
    // hex digits, so the final 2 is a character of its own.
    QTest::newRow("ideographic space passes") << QString::fromUtf8("4\u30002") << WriteValueCheck::Ok;
}

void TestParamCommands::writeCheck()
{
    QFETCH(QString, value);
    QFETCH(WriteValueCheck, expected);
    QCOMPARE(checkWriteValue(value), expected);
}

// The two fixed messages are compared in full. The others must at least name the offending
// character or kind, and Ok must yield no message.
void TestParamCommands::writeMessages()
{
    QCOMPARE(writeValueMessage(WriteValueCheck::Empty), QStringLiteral("参数不能为空"));
    QCOMPARE(writeValueMessage(WriteValueCheck::HasBlank), QStringLiteral("参数中不可包含空格"));
    QVERIFY(writeValueMessage(WriteValueCheck::HasHash).contains(QLatin1Char('#')));
    QVERIFY(writeValueMessage(WriteValueCheck::HasControl).contains(QStringLiteral("控制字符")));
    QVERIFY(writeValueMessage(WriteValueCheck::Ok).isEmpty());
}

void TestParamCommands::dateTimeTexts_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QChar>("dateSep");
    QTest::addColumn<QChar>("timeSep");
    QTest::addColumn<QString>("dateTime");
    QTest::addColumn<QString>("time");

    // Single digits in month, day, hour, minute and second, so missing zero padding would show in
    // each of them.
    const QDateTime early(QDate(2024, 1, 2), QTime(3, 4, 5));
    const QDateTime late(QDate(2023, 12, 31), QTime(23, 59, 59));
    // A year below 1000 must still be written with four digits, 0999.
    const QDateTime midnight(QDate(999, 10, 11), QTime(0, 0, 0));
    QTest::newRow("default seps, padding") << early << QChar('/') << QChar(':')
                                           << "2024/01/02 03:04:05" << "03:04:05";
    QTest::newRow("dash and dot") << early << QChar('-') << QChar('.') << "2024-01-02 03.04.05"
                                  << "03.04.05";
    QTest::newRow("24 hour clock") << late << QChar('.') << QChar(':') << "2023.12.31 23:59:59"
                                   << "23:59:59";
    // The date separator is one character used in both gaps, which is why the year sign also
    // stands between month and day. Nothing follows the day or the seconds.
    QTest::newRow("chinese separator, short year") << midnight << QChar(u'年') << QChar(u'時')
                                                   << "0999年10年11 00時00時00" << "00時00時00";
}

void TestParamCommands::dateTimeTexts()
{
    QFETCH(QDateTime, when);
    QFETCH(QChar, dateSep);
    QFETCH(QChar, timeSep);
    QFETCH(QString, dateTime);
    QFETCH(QString, time);

    // The default decimal separator is left alone, as these texts contain no decimals.
    DateTimeSeparators s;
    s.date = dateSep;
    s.time = timeSep;
    QCOMPARE(dateTimeText(when, s), dateTime);
    QCOMPARE(timeText(when.time(), s), time);
}

// Language and country are given explicitly, so the expected characters come from Qt's own locale
// data and not from the settings of the machine running the test.
void TestParamCommands::localeSeparators_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QChar>("date");
    QTest::addColumn<QChar>("time");
    QTest::addColumn<QChar>("decimal");

    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << QChar('/')
                           << QChar(':') << QChar('.');
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << QChar('.') << QChar(':')
                           << QChar(',');
    QTest::newRow("zh_CN") << QLocale(QLocale::Chinese, QLocale::China) << QChar('/') << QChar(':')
                           << QChar('.');
    // Finnish uses the dot in both dates and times, so neither separator may be inferred from
    // being different from the other.
    QTest::newRow("fi_FI") << QLocale(QLocale::Finnish, QLocale::Finland) << QChar('.') << QChar('.')
                           << QChar(',');
    QTest::newRow("nl_NL") << QLocale(QLocale::Dutch, QLocale::Netherlands) << QChar('-')
                           << QChar(':') << QChar(',');
}

void TestParamCommands::localeSeparators()
{
    QFETCH(QLocale, locale);
    QFETCH(QChar, date);
    QFETCH(QChar, time);
    QFETCH(QChar, decimal);

    const DateTimeSeparators s = separatorsOf(locale);
    QCOMPARE(s.date, date);
    QCOMPARE(s.time, time);
    QCOMPARE(s.decimal, decimal);
}

// The token is matched whatever its case and replaced wherever it occurs, but only as the unbroken
// five characters.
void TestParamCommands::nowToken_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");

    // What 9 March 2024, 07:08:09, gives with the separators from odd().
    const QString now = QStringLiteral("2024-03-09 07.08.09");
    QTest::newRow("upper alone") << "[NOW]" << now;
    QTest::newRow("lower in middle") << "$TIME=[now]#" << "$TIME=" + now + "#";
    QTest::newRow("mixed at end") << "SET [Now]" << "SET " + now;
    // Both occurrences get the same moment, as the time is passed in once per call.
    QTest::newRow("twice") << "[NOW],[nOw]" << now + "," + now;
    QTest::newRow("no token") << "$GETP=1#" << "$GETP=1#";
    QTest::newRow("broken token kept") << "[NOW [NO W] NOW]" << "[NOW [NO W] NOW]";
    // Only the inner brackets belong to the token, so one pair of brackets stays around the time.
    QTest::newRow("brackets around") << "[[NOW]]" << "[" + now + "]";
}

void TestParamCommands::nowToken()
{
    QFETCH(QString, command);
    QFETCH(QString, expected);
    const QDateTime when(QDate(2024, 3, 9), QTime(7, 8, 9));
    QCOMPARE(expandNowToken(command, when, odd()), expected);
}

// The stored line is expanded anew on every call and keeps its token. If the expanded text were
// stored instead, the second call would repeat the first time.
void TestParamCommands::fixedLineKeepsTokenForNextClick()
{
    const QString stored = QStringLiteral("$RTC=[NOW]#");
    const QDateTime first(QDate(2024, 3, 9), QTime(7, 8, 9));
    // 61 seconds change both the minutes and the seconds: 07:08:09 becomes 07:09:10.
    const QDateTime second = first.addSecs(61);
    QCOMPARE(fixedCommandLine(stored, first, odd()), QStringLiteral("$RTC=2024-03-09 07.08.09#\r\n"));
    QCOMPARE(fixedCommandLine(stored, second, odd()), QStringLiteral("$RTC=2024-03-09 07.09.10#\r\n"));
    // An empty stored line still yields the line end.
    QCOMPARE(fixedCommandLine(QString(), first, odd()), QStringLiteral("\r\n"));
}

// A chunk counts as a reply as soon as it holds a dollar sign anywhere. The value runs from after
// the first equals sign, or from the start if there is none, up to the first CR LF. It is empty
// when there is no CR LF or when that comes before the equals sign.
void TestParamCommands::reply_data()
{
    QTest::addColumn<QString>("chunk");
    QTest::addColumn<bool>("isReply");
    QTest::addColumn<QString>("value");

    // The hash is not stripped; it belongs to the value.
    QTest::newRow("plain reply") << "$GETP=25#\r\n" << true << "25#";
    QTest::newRow("value ends at CR LF") << "$P=3.14\r\n" << true << "3.14";
    QTest::newRow("no dollar") << "P=3\r\n" << false << "";
    QTest::newRow("empty chunk") << "" << false << "";
    // An unfinished line is a reply with an empty value, which differs from being no reply.
    QTest::newRow("no CR LF") << "$P=3" << true << "";
    QTest::newRow("lone LF is not a line end") << "$P=3\n" << true << "";
    QTest::newRow("LF CR is not a line end") << "$P=3\n\r" << true << "";
    // The first CR LF is at position 3 and the first equals sign at position 5, so there is no
    // text between them to take.
    QTest::newRow("CR LF before equals") << "$OK\r\nP=3\r\n" << true << "";
    QTest::newRow("dollar without equals") << "$OK\r\nmore" << true << "$OK";
    // The dollar sign makes the chunk a reply, and the value is still cut from its beginning,
    // giving the text before it.
    QTest::newRow("dollar after line end without equals") << "ab\r\n$" << true << "ab";
    QTest::newRow("equals right before CR LF") << "$P=\r\n" << true << "";
    // Only the first value is returned here; paramReplies is the function that yields one entry
    // per line.
    QTest::newRow("two replies") << "$A=1\r\n$B=2\r\n" << true << "1";
    QTest::newRow("dollar in the middle") << "x=5\r\n$" << true << "5";
    QTest::newRow("dollar at the end, equals later than CR LF") << "\r\n=$" << true << "";
    QTest::newRow("second equals kept") << "$A=B=C\r\n" << true << "B=C";
    QTest::newRow("chinese value") << "$名=温度\r\n" << true << "温度";
    // QStringLiteral keeps the text after the NUL, where a const char pointer would stop. The
    // escape is the four zeros, and the 2 is a separate character.
    QTest::newRow("NUL inside value") << QStringLiteral("$A=1\u00002\r\n") << true
                                      << QStringLiteral("1\u00002");
}

void TestParamCommands::reply()
{
    QFETCH(QString, chunk);
    QFETCH(bool, isReply);
    QFETCH(QString, value);

    const std::optional<QString> parsed = parseReply(chunk);
    QCOMPARE(parsed.has_value(), isReply);
    if (parsed)
        QCOMPARE(*parsed, value);
}

void TestParamCommands::replyText_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QString>("text");

    QTest::newRow("ascii") << QByteArray("$A=1\r\n") << "$A=1\r\n";
    QTest::newRow("utf8") << QByteArray("$A=\xE6\xB8\xA9\r\n") << "$A=温\r\n";
    // The length 8 is given because the constructor would otherwise stop at the NUL. An octal
    // escape takes at most three digits, so \000 is followed by the character 2.
    QTest::newRow("NUL kept") << QByteArray("$A=1\0002\r\n", 8) << QStringLiteral("$A=1\u00002\r\n");
    // A byte that cannot occur in UTF-8 becomes one replacement character, and the text around it
    // is kept.
    QTest::newRow("invalid byte") << QByteArray("$A=\xFF\r\n") << QStringLiteral("$A=\uFFFD\r\n");
    // Qt marks each byte of a cut-off sequence.
    QTest::newRow("cut sequence") << QByteArray("$A=\xE6\xB8") << QStringLiteral("$A=\uFFFD\uFFFD");
}

void TestParamCommands::replyText()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QString, text);
    QCOMPARE(chunkReplyText(chunk), text);
}

void TestParamCommands::repliesOfChunk_data()
{
    QTest::addColumn<QString>("chunk");
    // One entry per reply: the address text as named ("" for none), "|", the value.
    QTest::addColumn<QStringList>("replies");

    // Without a dollar sign the list is empty, not a list with one empty reply.
    QTest::newRow("no dollar") << "OK\r\n" << QStringList();
    QTest::newRow("one reply") << "$1=10\r\n" << QStringList{"1|10"};
    QTest::newRow("two replies in one chunk") << "$1=10\r\n$2=20\r\n" << QStringList{"1|10", "2|20"};
    QTest::newRow("lines without dollar are not replies") << "OK\r\n$3=7\r\nERR\r\n" << QStringList{"3|7"};
    QTest::newRow("negative address") << "$-3=-30\r\n" << QStringList{"-3|-30"};
    // The address text is kept as it came, zero included, while the number is 7.
    QTest::newRow("leading zero still decimal") << "$07=1\r\n" << QStringList{"07|1"};
    // GETP is not a number, so the reply is kept without an address and its value can still be
    // shown.
    QTest::newRow("echoed command names no address") << "$GETP=25#\r\n" << QStringList{"|25#"};
    QTest::newRow("empty address") << "$=5\r\n" << QStringList{"|5"};
    QTest::newRow("hexadecimal is no address") << "$0x1F=5\r\n" << QStringList{"|5"};
    // The name itself has to be checked for stray characters, because QString::toInt skips a
    // leading blank and would read 1.
    QTest::newRow("blank in address") << "$ 1=5\r\n" << QStringList{"|5"};
    QTest::newRow("lone minus") << "$-=5\r\n" << QStringList{"|5"};
    QTest::newRow("no equals: the whole line") << "$OK\r\n" << QStringList{"|$OK"};
    // The first equals sign comes before the dollar sign, so nothing between the two can name an
    // address.
    QTest::newRow("equals before dollar") << "a=5$\r\n" << QStringList{"|5$"};
    QTest::newRow("text before dollar") << "\x01$4=8\r\n" << QStringList{"4|8"};
    QTest::newRow("value keeps its equals and commas") << "$16=12.5,x=y\r\n" << QStringList{"16|12.5,x=y"};
    QTest::newRow("no CR LF at all: empty value") << "$5=7" << QStringList{"5|"};
    QTest::newRow("lone LF is not a line end") << "$5=7\n$6=8\n" << QStringList{"5|"};
    // Once a complete line has been found, an unended rest is left out. Compare the chunk with no
    // CR LF at all, which still gives one reply with an empty value.
    QTest::newRow("tail cut at the read limit is no reply") << "$1=10\r\n$2=2" << QStringList{"1|10"};
    // 2^32 does not fit, so the text is kept but no number is set.
    QTest::newRow("address past 32 bits") << "$4294967296=1\r\n" << QStringList{"4294967296|1"};
}

void TestParamCommands::repliesOfChunk()
{
    QFETCH(QString, chunk);
    QFETCH(QStringList, replies);
    QStringList got;
    for (const ParamReply &r : paramReplies(chunk)) {
        got << r.addressText + QLatin1Char('|') + r.value;
        // The number is there exactly when it is named and fits.
        bool fits = false;
        const qint32 n = r.addressText.toInt(&fits);
        // toInt also fails on an empty text, so this covers replies that name no address as well
        // as numbers too large.
        QCOMPARE(r.address.has_value(), fits);
        if (fits)
            QCOMPARE(*r.address, n);
    }
    QCOMPARE(got, replies);
}

void TestParamCommands::routing_data()
{
    QTest::addColumn<QVector<qint32>>("rows");   // the rows' addresses in creation order
    QTest::addColumn<QVector<int>>("reads");     // rows read, in click order
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("row");                // -1: dropped

    // Rows 2 and 4 share address 24. The expected row is a position in this list, not an address.
    const QVector<qint32> rows{1, 2, 24, 3, 24};
    // Address 1 goes to its own row 0 although row 1 was read last: an address outranks click
    // order.
    QTest::newRow("own row, not the last read") << rows << QVector<int>{0, 1} << "$1=10\r\n" << 0;
    QTest::newRow("a row never read") << rows << QVector<int>{0} << "$3=7\r\n" << 3;
    QTest::newRow("shared address: the one read last") << rows << QVector<int>{4, 2} << "$24=5\r\n" << 2;
    // Row 0 was read last of all but has another address, so the choice is between rows 2 and 4,
    // and 4 was read later.
    QTest::newRow("shared address: the other read last") << rows << QVector<int>{2, 4, 0} << "$24=5\r\n" << 4;
    QTest::newRow("shared address, neither read: the later row") << rows << QVector<int>{1} << "$24=5\r\n" << 4;
    QTest::newRow("no address: the last read") << rows << QVector<int>{0, 3} << "$OK=1\r\n" << 3;
    QTest::newRow("no address, nothing read") << rows << QVector<int>{} << "$=1\r\n" << -1;
    // An address that is named but unknown is dropped. Giving it to the row read last would show a
    // value under the wrong parameter.
    QTest::newRow("address no row has") << rows << QVector<int>{0} << "$9=1\r\n" << -1;
    // 4294967297 is 2^32 + 1 and would wrap to 1, the address of row 0. It is not treated as
    // nameless either, or row 0, the last one read, would receive it.
    QTest::newRow("address past 32 bits") << rows << QVector<int>{0} << "$4294967297=1\r\n" << -1;
    QTest::newRow("no rows at all") << QVector<qint32>{} << QVector<int>{} << "$1=1\r\n" << -1;
    QTest::newRow("negative address") << QVector<qint32>{-3, 3} << QVector<int>{1} << "$-3=0\r\n" << 0;
}

void TestParamCommands::routing()
{
    QFETCH(QVector<qint32>, rows);
    QFETCH(QVector<int>, reads);
    QFETCH(QString, line);
    QFETCH(int, row);

    ParamReplyRouter router;
    // Rows are set before any read is reported, because the reads are positions in that list.
    router.setRows(rows);
    for (int r : reads)
        router.rowRead(r);
    const QVector<ParamReply> replies = paramReplies(line);
    // QCOMPARE leaves the test on failure, so the replies[0] below is reached only when there is
    // exactly one entry.
    QCOMPARE(replies.size(), 1);
    const ParamReplyRouter::Route route = router.route(replies[0]);
    QCOMPARE(route.row, row);
    // A reason is given exactly when no row was found, and when the reply named an address the
    // reason must mention it.
    QCOMPARE(route.dropped.isEmpty(), row >= 0);
    if (row < 0 && !replies[0].addressText.isEmpty())
        QVERIFY2(route.dropped.contains(replies[0].addressText), qPrintable(route.dropped));
}

void TestParamCommands::modbusFramesAreNotReplies_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("frameLength");  // 0: not a MODBUS answer

    // The length is 5 + byte count 2 = 7. The data byte 24 is the ASCII code of the dollar sign,
    // which makes such a frame look like a reply. This frame and the next both end in 0000, which
    // cannot be the CRC of both, so recognition does not rest on it.
    QTest::newRow("holding registers") << QByteArray::fromHex("01030224000000") << 7;
    QTest::newRow("input registers") << QByteArray::fromHex("01040224000000") << 7;
    QTest::newRow("exception 0x83") << QByteArray::fromHex("018302c0f1") << 5;
    QTest::newRow("exception 0x84") << QByteArray::fromHex("018402c2c1") << 5;
    // Address and function are enough to recognise an answer, and the result is limited to the two
    // bytes that are there.
    QTest::newRow("just address and function") << QByteArray::fromHex("0103") << 2;
    // Byte count 4 announces nine bytes but only seven have arrived, so the result is seven and
    // never runs past the chunk.
    QTest::newRow("cut short") << QByteArray::fromHex("01030424000000") << 7;
    QTest::newRow("a reply right behind") << QByteArray::fromHex("01030224000000") + "$1=10\r\n" << 7;
    // An exception has no byte count; its length is fixed at five, and taking the code 02 as a
    // count would eat into the text behind it.
    QTest::newRow("exception, a reply behind") << QByteArray::fromHex("018302c0f1") + "$1=10\r\n" << 5;
    QTest::newRow("another device") << QByteArray::fromHex("02030224000000") << 0;
    QTest::newRow("another function") << QByteArray::fromHex("01060224000000") << 0;
    QTest::newRow("address alone") << QByteArray::fromHex("01") << 0;
    QTest::newRow("reply text") << QByteArray("$1=10\r\n") << 0;
}

void TestParamCommands::modbusFramesAreNotReplies()
{
    QFETCH(QByteArray, chunk);
    QFETCH(int, frameLength);
    // The 1 is the device address asked. The cast is there because QCOMPARE wants both sides of
    // one type.
    QCOMPARE(leadingModbusReadLength(chunk, 1), qsizetype(frameLength));
}

// Measured is the unbroken run of lines at the start that begin with a dollar sign and end in CR
// LF.
void TestParamCommands::replyLinesBeforeAFrame_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("length");

    const QByteArray frame = QByteArray::fromHex("01030224000000");
    QTest::newRow("one reply, then a frame") << QByteArray("$1=10\r\n") + frame << 7;
    // Seven bytes for the first line and five for $OK with its CR LF make 12.
    QTest::newRow("two replies, then a frame") << QByteArray("$1=10\r\n$OK\r\n") + frame << 12;
    QTest::newRow("a frame first") << frame + "$1=10\r\n" << 0;
    QTest::newRow("a line without $ ends the run") << QByteArray("$1=10\r\nOK\r\n") + frame << 7;
    QTest::newRow("LF alone does not end a reply") << QByteArray("$1=10\n") + frame << 0;
    // An unended line is not counted, so it stays with the rest of the chunk.
    QTest::newRow("a reply not ended yet") << QByteArray("$1=10") << 0;
    QTest::newRow("the $ of the next line does not count") << QByteArray("OK\r\n$1=10\r\n") << 0;
    // The dollar sign must be the first byte of the line, a stricter rule than the one
    // paramReplies uses.
    QTest::newRow("a line holding $ further in") << QByteArray("x$1=10\r\n") + frame << 0;
}

void TestParamCommands::replyLinesBeforeAFrame()
{
    QFETCH(QByteArray, chunk);
    QFETCH(int, length);
    QCOMPARE(leadingReplyLinesLength(chunk), qsizetype(length));
}

// No application object is created. The moc file is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestParamCommands)
#include "test_paramcommands.moc"
