/*
 * Feeds a Chunker byte strings cut in different ways and checks that it hands out blocks of
 * exactly kChunkSize bytes and keeps the remainder until takePending. Joining the blocks and the
 * remainder must give back the input, so lost, repeated or reordered bytes fail the test. A last
 * test checks that nothing survives takePending into the next block.
 */
#include "Chunker.h"

#include <QtTest>

class TestChunker : public QObject
{
    Q_OBJECT

private slots:
    void cutsAtChunkSize_data();
    void cutsAtChunkSize();
    void startsAfreshAfterTakePending();
};

// 253 does not divide the chunk size: byte 2048 is 24, not 0, so a repeated or swapped chunk
// cannot look right.
static QByteArray numbered(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i)
        bytes[i] = char(i % 253);
    return bytes;
}

// The expected numbers are total / 2048 and total % 2048, however the bytes are cut: 100 + 3000 +
// 996 = 4096 gives two chunks and nothing pending.
void TestChunker::cutsAtChunkSize_data()
{
    QTest::addColumn<QList<int>>("pieces");
    QTest::addColumn<int>("fullChunks");
    QTest::addColumn<int>("pending");

    QTest::newRow("nothing") << QList<int> {} << 0 << 0;
    QTest::newRow("empty piece") << QList<int> { 0 } << 0 << 0;
    QTest::newRow("one byte") << QList<int> { 1 } << 0 << 1;
    QTest::newRow("one short of full") << QList<int> { 2047 } << 0 << 2047;
    QTest::newRow("exactly full") << QList<int> { 2048 } << 1 << 0;
    QTest::newRow("one over full") << QList<int> { 2049 } << 1 << 1;
    QTest::newRow("two exact chunks") << QList<int> { 4096 } << 2 << 0;
    QTest::newRow("5000 at once") << QList<int> { 5000 } << 2 << 904;
    QTest::newRow("5000 in small pieces") << QList<int> { 1000, 1000, 1000, 1000, 1000 } << 2 << 904;
    QTest::newRow("piece completes a chunk") << QList<int> { 2047, 1 } << 1 << 0;
    QTest::newRow("pieces across a boundary") << QList<int> { 100, 3000, 996 } << 2 << 0;
    // Parentheses, not braces: 2050 pieces of one byte each.
    QTest::newRow("single bytes") << QList<int>(2050, 1) << 1 << 2;
}

void TestChunker::cutsAtChunkSize()
{
    QFETCH(QList<int>, pieces);
    QFETCH(int, fullChunks);
    QFETCH(int, pending);

    int total = 0;
    for (int size : pieces)
        total += size;
    const QByteArray input = numbered(total);

    Chunker chunker;
    QByteArray joined;
    int chunkCount = 0;
    int offset = 0;
    for (int size : pieces) {
        const QVector<QByteArray> chunks = chunker.feed(input.mid(offset, size));
        offset += size;
        for (const QByteArray &chunk : chunks) {
            QCOMPARE(chunk.size(), Chunker::kChunkSize);
            joined += chunk;
            ++chunkCount;
        }
    }
    QCOMPARE(chunkCount, fullChunks);
    // Asked before takePending, which empties the buffer.
    QCOMPARE(chunker.hasPending(), pending > 0);

    const QByteArray rest = chunker.takePending();
    QCOMPARE(rest.size(), pending);
    QVERIFY(!chunker.hasPending());
    QCOMPARE(joined + rest, input);
}

void TestChunker::startsAfreshAfterTakePending()
{
    Chunker chunker;
    QVERIFY(chunker.feed(QByteArray(100, 'a')).isEmpty());
    QCOMPARE(chunker.takePending(), QByteArray(100, 'a'));
    QVERIFY(chunker.takePending().isEmpty());

    // The next chunk must not carry anything from before the quiet gap.
    const QByteArray next = numbered(Chunker::kChunkSize);
    // If the 100 bytes had stayed, this chunk would begin with them and 100 bytes would be left
    // pending.
    const QVector<QByteArray> chunks = chunker.feed(next);
    QCOMPARE(chunks.size(), 1);
    QCOMPARE(chunks.first(), next);
    QVERIFY(!chunker.hasPending());
}

QTEST_APPLESS_MAIN(TestChunker)
#include "test_chunker.moc"
