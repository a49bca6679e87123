#include "RxDisplayBuffer.h"

#include <QtTest>

namespace {

// A stand-in for the receive widget: applies each flush the way the window does.
struct Widget
{
    QString text;

    void apply(const RxDisplayBuffer::Flush &flush)
    {
        if (flush.replaceAll)
            text = flush.text;
        else
            text += flush.text;
    }
};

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
    buffer.append(QString(shown, QLatin1Char('x')));
    (void)buffer.takeFlush();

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
    QCOMPARE(flush->text, QStringLiteral("c"));
}

void TestRxDisplayBuffer::userEditChangesLength()
{
    RxDisplayBuffer buffer;
    buffer.append(QString(1001, QLatin1Char('a')));
    QVERIFY(buffer.takeFlush());
    buffer.setShownLength(10); // the user deleted most of it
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
        if (direct.size() > 1000)
            direct.clear();
        direct += chunk;

        buffer.autoClearBefore(1000);
        buffer.append(chunk);
        QCOMPARE(buffer.length(), direct.size());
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

QTEST_APPLESS_MAIN(TestRxDisplayBuffer)
#include "test_rxdisplaybuffer.moc"
