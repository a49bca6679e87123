#include "PeerProcess.h"
#include "SerialComm.h"
#include "SerialWorker.h"

#include <QtTest>

#include <ctime>
#include <memory>

using Chunks = QList<QByteArray>;

class TestSerialComm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void resolvesPortNames_data();
    void resolvesPortNames();

    void opensAndClosesAgain();
    void closeEndsTheStreamAfterItsLastChunk();
    void openFailsForMissingDevice();
    void openFailsWhileAnotherProcessHoldsThePort();
    void setsLineSettings_data();
    void setsLineSettings();
    void destructorReleasesThePort();

    void writesArriveInOrder();
    void writeRefusedWhenClosedOrEmpty();
    void closeDiscardsPendingOutput();

    void chunksByPauses_data();
    void chunksByPauses();

    void busyOwnerLosesNothing();
    void busyOwnerDoesNotCutTheStream();
    void openDiscardsWhatWaitedBefore();
    void lostWhilePausedDeliversWhatWasRead();
    void lostPeerClosesOnceAndReopens();
    void lostDeviceReopensWithNothingFromBefore();
    void closeStopsWaitingForABusyPort();

private:
    bool openOnPeer(qint32 baud = 115200);
    // The port's name goes with the device, before anything can try it again: a freed pty
    // number is soon another test's pty.

    QTemporaryDir m_dir;
    QString m_link;
    std::unique_ptr<PeerProcess> m_peer;
    std::unique_ptr<SerialComm> m_comm;
};

static Chunks chunksOf(const QSignalSpy &spy)
{
    Chunks chunks;
    for (const QList<QVariant> &args : spy)
        chunks.append(args.at(0).toByteArray());
    return chunks;
}

static qint64 processCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void TestSerialComm::init()
{
    QVERIFY(m_dir.isValid());
    // Through a symlink, as a user might name a device.
    m_link = m_dir.filePath(QStringLiteral("port"));
    m_peer = std::make_unique<PeerProcess>();
    QVERIFY2(m_peer->start(m_link), qPrintable(m_peer->errorString()));
    m_comm = std::make_unique<SerialComm>();
}

void TestSerialComm::cleanup()
{
    m_comm.reset();
    m_peer.reset();
}

bool TestSerialComm::openOnPeer(qint32 baud)
{
    QString reason;
    const bool ok = m_comm->open(m_link, baud, &reason);
    if (!ok)
        qWarning("open failed: %s", qPrintable(reason));
    return ok;
}

void TestSerialComm::resolvesPortNames_data()
{
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QString>("systemName");

#ifdef Q_OS_WIN
    QTest::newRow("COM1") << "COM1" << "COM1";
    QTest::newRow("COM16") << "COM16" << "COM16";
#else
    QTest::newRow("COM1") << "COM1" << "/dev/ttyS0";
    QTest::newRow("COM16") << "COM16" << "/dev/ttyS15";
    QTest::newRow("lower case") << "com3" << "/dev/ttyS2";
    QTest::newRow("mixed case") << "Com10" << "/dev/ttyS9";
#endif
    QTest::newRow("COM0 passes through") << "COM0" << "COM0";
    QTest::newRow("COM17 passes through") << "COM17" << "COM17";
    QTest::newRow("leading zero passes through") << "COM01" << "COM01";
    QTest::newRow("padded passes through") << " COM1" << " COM1";
    QTest::newRow("suffix passes through") << "COM1x" << "COM1x";
    QTest::newRow("device path") << "/dev/ttyUSB0" << "/dev/ttyUSB0";
    QTest::newRow("bare device name") << "ttyUSB0" << "ttyUSB0";
    QTest::newRow("empty") << "" << "";
}

void TestSerialComm::resolvesPortNames()
{
    QFETCH(QString, boxText);
    QFETCH(QString, systemName);
    QCOMPARE(SerialComm::resolvePortName(boxText), systemName);
}

void TestSerialComm::opensAndClosesAgain()
{
    QVERIFY(!m_comm->isOpen());
    QVERIFY(openOnPeer());
    QVERIFY(m_comm->isOpen());

    // Opening while open must close first, or the port's own lock would refuse it.
    QVERIFY(openOnPeer());
    QVERIFY(m_comm->isOpen());

    m_comm->close();
    QVERIFY(!m_comm->isOpen());
    m_comm->close();
    QVERIFY(!m_comm->isOpen());

    // The pty path itself works as well as the symlink.
    QString reason;
    QVERIFY2(m_comm->open(m_peer->slavePath(), 9600, &reason), qPrintable(reason));
    QVERIFY(m_comm->write("ping"));
    QVERIFY(m_peer->waitForReceived(4));
    QCOMPARE(m_peer->received(), QByteArray("ping"));
}

void TestSerialComm::closeEndsTheStreamAfterItsLastChunk()
{
    QList<QByteArray> events;
    connect(m_comm.get(), &SerialComm::receiveData, this, [&events](const QByteArray &chunk) { events << chunk; });
    connect(m_comm.get(), &SerialComm::streamEnded, this, [&events] { events << "END"; });
    QVERIFY(openOnPeer());
    const QByteArray sent = PtyPeer::testPattern(3000);
    m_peer->send(sent);
    // A full chunk is out at once; the rest waits for the quiet time, which the close cuts short.
    QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty(), 5000);
    m_comm->close();
    m_comm->close();
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 3, 5000);
    QCOMPARE(events, (QList<QByteArray> {sent.left(2048), sent.mid(2048), "END"}));
    // Opening alone ends nothing; the next close ends the new stream.
    QVERIFY(openOnPeer());
    m_comm->close();
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 4, 5000);
    QCOMPARE(events.last(), QByteArray("END"));
}

void TestSerialComm::openFailsForMissingDevice()
{
    QSignalSpy lost(m_comm.get(), &SerialComm::deviceLost);
    QString reason;
    QVERIFY(!m_comm->open(m_dir.filePath(QStringLiteral("no-such-tty")), 115200, &reason));
    QVERIFY(!m_comm->isOpen());
    QVERIFY2(reason.contains(QLatin1String("No such file or directory")), qPrintable(reason));
    QVERIFY(!m_comm->write("x"));
    QCOMPARE(lost.count(), 0);
}

void TestSerialComm::openFailsWhileAnotherProcessHoldsThePort()
{
    PortHolder holder;
    QVERIFY(holder.hold(m_link));

    QString reason;
    QVERIFY(!m_comm->open(m_link, 115200, &reason));
    QVERIFY(!m_comm->isOpen());
    QVERIFY(!reason.isEmpty());

    QVERIFY(holder.release());
    QVERIFY2(m_comm->open(m_link, 115200, &reason), qPrintable(reason));
}

void TestSerialComm::setsLineSettings_data()
{
    QTest::addColumn<qint32>("baud");
    QTest::newRow("9600") << 9600;
    QTest::newRow("19200") << 19200;
    QTest::newRow("115200") << 115200;
    QTest::newRow("921600") << 921600;
}

void TestSerialComm::setsLineSettings()
{
    QFETCH(qint32, baud);
    QVERIFY(openOnPeer(baud));

    // 8 data bits and no parity cannot be checked here: the pty imposes both.

    LineSettings s;
    QVERIFY2(m_peer->lineSettings(&s), qPrintable(m_peer->errorString()));
    QCOMPARE(s.baud, baud);
    QVERIFY(!s.twoStopBits);
    QVERIFY(!s.rtsCts);
    QVERIFY(!s.xonXoff);
}

void TestSerialComm::busyOwnerLosesNothing()
{
    // More than the worker lets pile up while the owner thread is busy: reading pauses and
    // resumes, and every byte still arrives once, in order.
    const int size = int(3 * SerialWorker::kBacklogLimit);
    QByteArray got;
    got.reserve(size);
    connect(m_comm.get(), &SerialComm::receiveData, this, [&got](const QByteArray &chunk) { got += chunk; });
    QVERIFY(openOnPeer());
    m_peer->sendPattern(size);
    QThread::msleep(1500);
    QTRY_VERIFY_WITH_TIMEOUT(got.size() >= size, 60000);
    QCOMPARE(got.size(), size);
    QVERIFY(got == PtyPeer::testPattern(size));
}

void TestSerialComm::busyOwnerDoesNotCutTheStream()
{
    // A device streaming 1000-byte pieces 1 ms apart while the window is busy: reading pauses
    // at the backlog limit with the line still sending. Every chunk but the last must be full.
    // (All of it fits into what the port takes in meanwhile, so the device is never held up.)
    const int pieceSize = 1000;
    const int pieces = 1400;
    const QByteArray stream = PtyPeer::testPattern(pieceSize * pieces);
    QVERIFY(stream.size() > 2 * SerialWorker::kBacklogLimit);
    Chunks sent;
    for (int i = 0; i < pieces; ++i)
        sent.append(stream.mid(i * pieceSize, pieceSize));

    QVERIFY(openOnPeer());
    QSignalSpy spy(m_comm.get(), &SerialComm::receiveData);
    m_peer->sendPieces(sent, 1);
    QVERIFY(m_peer->sync(30000));  // blocks this thread until the device is done
    const int expected = int(stream.size() / Chunker::kChunkSize) + 1;
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= expected, 30000);

    const Chunks got = chunksOf(spy);
    for (int i = 0; i + 1 < got.size(); ++i)
        QVERIFY2(got[i].size() == Chunker::kChunkSize,
                 qPrintable(QStringLiteral("chunk %1 of %2 has %3 bytes").arg(i + 1).arg(got.size()).arg(got[i].size())));
    QCOMPARE(got.size(), expected);
    QVERIFY(got.join() == stream);
}

void TestSerialComm::openDiscardsWhatWaitedBefore()
{
    // Sent by a device that was talking before anyone listened: not a reply to anything.
    m_peer->send("stale");
    QVERIFY(m_peer->sync());
    QThread::msleep(50);
    QSignalSpy spy(m_comm.get(), &SerialComm::receiveData);
    QVERIFY(openOnPeer());
    m_peer->send("fresh");
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
    QCOMPARE(chunksOf(spy), Chunks { "fresh" });
}

void TestSerialComm::lostWhilePausedDeliversWhatWasRead()
{
    // The owner is too busy to take chunks, so reading pauses at the backlog limit with the
    // rest already taken in by the port; then the device vanishes.
    const int size = int(2 * SerialWorker::kBacklogLimit);
    QByteArray got;
    QList<int> order;  // 0 = chunk, 1 = loss, 2 = end of stream
    connect(m_comm.get(), &SerialComm::receiveData, this, [&](const QByteArray &chunk) {
        got += chunk;
        order << 0;
    });
    connect(m_comm.get(), &SerialComm::deviceLost, this, [&order] { order << 1; });
    connect(m_comm.get(), &SerialComm::streamEnded, this, [&order] { order << 2; });
    QVERIFY(openOnPeer());
    m_peer->sendPattern(size);
    QVERIFY(m_peer->sync(30000));  // blocks this thread, so nothing is delivered meanwhile
    QThread::msleep(300);          // the port takes in the last bytes from the driver
    QVERIFY(m_peer->hangUp());
    QTRY_VERIFY_WITH_TIMEOUT(order.contains(1), 30000);
    QCOMPARE(got.size(), size);
    QVERIFY(got == PtyPeer::testPattern(size));
    QCOMPARE(order.last(), 1);
    QCOMPARE(order.count(1), 1);
    QCOMPARE(order.count(2), 1);
    QCOMPARE(order.at(order.size() - 2), 2);
}

void TestSerialComm::destructorReleasesThePort()
{
    QVERIFY(openOnPeer());
    m_peer->sendPattern(3000);
    QVERIFY(m_comm->write("bye"));
    m_comm.reset();

    SerialComm other;
    QString reason;
    QVERIFY2(other.open(m_link, 115200, &reason), qPrintable(reason));
}

void TestSerialComm::writesArriveInOrder()
{
    QVERIFY(openOnPeer());
    const QByteArray all = PtyPeer::testPattern(64 * 1024);
    int offset = 0;
    for (int size = 1; offset < all.size(); size = size % 700 + 37) {
        const QByteArray piece = all.mid(offset, size);
        QVERIFY(m_comm->write(piece));
        offset += piece.size();
    }
    QVERIFY(m_peer->waitForReceived(all.size()));
    QCOMPARE(m_peer->received(), all);
}

void TestSerialComm::writeRefusedWhenClosedOrEmpty()
{
    QVERIFY(!m_comm->write("before"));
    QVERIFY(openOnPeer());
    QVERIFY(!m_comm->write(QByteArray()));
    m_comm->close();
    QVERIFY(!m_comm->write("after"));

    // Nothing refused may turn up once the port is open again.
    QVERIFY(openOnPeer());
    QVERIFY(m_comm->write("only"));
    QVERIFY(m_peer->waitForReceived(4));
    QVERIFY(m_peer->sync());
    QCOMPARE(m_peer->received(), QByteArray("only"));
}

void TestSerialComm::closeDiscardsPendingOutput()
{
    QVERIFY(openOnPeer());
    // With the peer not reading, output piles up in Qt's buffer and in the pty.
    const QByteArray big = PtyPeer::testPattern(1024 * 1024);
    QVERIFY(m_peer->setMuted(true));
    QVERIFY(m_comm->write(big));
    QTRY_VERIFY_WITH_TIMEOUT(m_peer->unreadBytes() > 0, 10000);
    m_comm->close();

    // Only what had already reached the peer's side may still arrive; nothing
    // queued behind it, neither now nor after the next open.
    const int alreadyThere = m_peer->unreadBytes();
    QVERIFY(alreadyThere >= 0);
    QVERIFY(m_peer->setMuted(false));
    QVERIFY(openOnPeer());
    QVERIFY(m_comm->write("END"));
    QVERIFY(m_peer->waitForReceived(alreadyThere + 3));
    QVERIFY(m_peer->sync());
    QCOMPARE(m_peer->received().size(), alreadyThere + 3);
    QCOMPARE(m_peer->received(), big.left(alreadyThere) + "END");
}

void TestSerialComm::chunksByPauses_data()
{
    QTest::addColumn<Chunks>("pieces");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<bool>("busyOwner");
    QTest::addColumn<Chunks>("expected");

    const QByteArray stream = PtyPeer::testPattern(5000);
    const QByteArray big = PtyPeer::testPattern(3000);

    // Longer than the quiet time in all, so the pause must count from the last byte, not the first.
    QTest::newRow("pieces 15 ms apart over 150 ms form one chunk")
        << Chunks { "AT", "+V", "ER", "SI", "ON", "?=", "12", "34", "56", "78", "\r\n" } << 15 << false
        << Chunks { "AT+VERSION?=12345678\r\n" };
    QTest::newRow("replies 200 ms apart form two chunks")
        << Chunks { "OK\r\n", "ERROR\r\n" } << 200 << false << Chunks { "OK\r\n", "ERROR\r\n" };
    QTest::newRow("5000 bytes without pause")
        << Chunks { stream } << 0 << false
        << Chunks { stream.left(2048), stream.mid(2048, 2048), stream.mid(4096) };
    QTest::newRow("full chunk, then rest, then a later reply")
        << Chunks { big, "late" } << 200 << false << Chunks { big.left(2048), big.mid(2048), "late" };
    // The window thread is blocked while both replies arrive; the chunks must still be two.
    QTest::newRow("replies 200 ms apart while owner is busy")
        << Chunks { "first", "second" } << 200 << true << Chunks { "first", "second" };
}

void TestSerialComm::chunksByPauses()
{
    QFETCH(Chunks, pieces);
    QFETCH(int, gapMs);
    QFETCH(bool, busyOwner);
    QFETCH(Chunks, expected);

    QVERIFY(openOnPeer());
    QSignalSpy spy(m_comm.get(), &SerialComm::receiveData);
    m_peer->sendPieces(pieces, gapMs);
    if (busyOwner)
        QVERIFY(m_peer->sync()); // blocks this thread's event loop until the peer is done

    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), expected.size(), 10000);
    QCOMPARE(chunksOf(spy), expected);
}

void TestSerialComm::lostPeerClosesOnceAndReopens()
{
    QVERIFY(openOnPeer());

    // One ordered record of both signals, to see the pending chunk come before the loss.
    QList<QByteArray> events;
    connect(m_comm.get(), &SerialComm::receiveData, this, [&](const QByteArray &c) { events << c; });
    connect(m_comm.get(), &SerialComm::deviceLost, this, [&] { events << "<lost>"; });
    QSignalSpy lost(m_comm.get(), &SerialComm::deviceLost);

    // The first full chunk shows the worker has read the data; the tail is still pending.
    const QByteArray sent = PtyPeer::testPattern(2048 + 100);
    m_peer->sendPattern(sent.size());
    QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty(), 10000);
    QVERIFY(m_peer->hangUp());
    QVERIFY(!QFileInfo::exists(m_link));

    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 10000);
    QVERIFY(!m_comm->isOpen());
    QVERIFY(!lost.at(0).at(0).toString().isEmpty());
    QCOMPARE(events.last(), QByteArray("<lost>"));
    QCOMPARE(events.mid(0, events.size() - 1).join(), sent);
    QVERIFY(!m_comm->write("x"));

    // A closed port cannot keep reporting errors: no second loss and no core
    // burning. CPU time can only come out too low on a loaded machine, never too high.
    QElapsedTimer wall;
    wall.start();
    const qint64 cpuBefore = processCpuMs();
    QTest::qWait(500);
    const qint64 cpuUsed = processCpuMs() - cpuBefore;
    QCOMPARE(lost.count(), 1);
    const qint64 wallMs = wall.elapsed();
    qDebug("%lld ms CPU in %lld ms after the loss", cpuUsed, wallMs);
    QVERIFY2(cpuUsed * 10 < wallMs, "the process keeps working after the device is gone");

    // The device comes back under the same name.
    QVERIFY(m_peer->renew());
    QVERIFY(openOnPeer());
    QSignalSpy data(m_comm.get(), &SerialComm::receiveData);
    m_peer->send("back");
    QTRY_COMPARE_WITH_TIMEOUT(data.count(), 1, 10000);
    QCOMPARE(data.at(0).at(0).toByteArray(), QByteArray("back"));
    QVERIFY(m_comm->write("again"));
    QVERIFY(m_peer->waitForReceived(5));
    QCOMPARE(m_peer->received(), QByteArray("again"));
}

void TestSerialComm::lostDeviceReopensWithNothingFromBefore()
{
    QLoggingCategory::setFilterRules(QStringLiteral("serialdesk.serial=true"));
    const auto restoreRules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    // Both must be logged, with the port's name and settings.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^lost .*/port - .+ - waiting")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^reopened .*/port 19200 baud 8N1")));
    QVERIFY(openOnPeer(19200));
    QSignalSpy lost(m_comm.get(), &SerialComm::deviceLost);
    QSignalSpy back(m_comm.get(), &SerialComm::reconnected);

    // More than the pty holds: the rest waits in the port when the device goes.
    QVERIFY(m_peer->setMuted(true));
    QVERIFY(m_comm->write(PtyPeer::testPattern(256 * 1024)));
    QTest::qWait(200);
    QVERIFY(m_peer->hangUp());
    QVERIFY(!QFileInfo::exists(m_link));
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 10000);
    QVERIFY(m_comm->isWaiting());
    QVERIFY(!m_comm->isOpen());
    QVERIFY(!m_comm->write("x"));

    // The link points nowhere: the retries fail without a word.
    QTest::qWait(3 * SerialComm::kRetryMs);
    QCOMPARE(back.count(), 0);
    QCOMPARE(lost.count(), 1);

    m_peer->clearReceived();
    QVERIFY(m_peer->renew());
    QVERIFY(m_peer->setMuted(false));
    QTRY_COMPARE_WITH_TIMEOUT(back.count(), 1, 5000);
    QVERIFY(m_comm->isOpen());
    QVERIFY(!m_comm->isWaiting());
    LineSettings settings;
    QVERIFY(m_peer->lineSettings(&settings));
    QCOMPARE(settings.baud, 19200);

    QSignalSpy data(m_comm.get(), &SerialComm::receiveData);
    m_peer->send("back");
    QTRY_COMPARE_WITH_TIMEOUT(data.count(), 1, 10000);
    QCOMPARE(data.at(0).at(0).toByteArray(), QByteArray("back"));
    QVERIFY(m_comm->write("fresh"));
    QVERIFY(m_peer->waitForReceived(5));
    QTest::qWait(300);
    QVERIFY(m_peer->sync());
    QCOMPARE(m_peer->received(), QByteArray("fresh"));
    QCOMPARE(lost.count(), 1);
}

void TestSerialComm::closeStopsWaitingForABusyPort()
{
    QVERIFY(openOnPeer());
    QSignalSpy lost(m_comm.get(), &SerialComm::deviceLost);
    QSignalSpy back(m_comm.get(), &SerialComm::reconnected);
    QVERIFY(m_peer->hangUp());
    QVERIFY(!QFileInfo::exists(m_link));
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 10000);

    // Back, but another program has it.
    QVERIFY(m_peer->renew());
    PortHolder holder;
    QVERIFY(holder.hold(m_link));
    QTest::qWait(3 * SerialComm::kRetryMs);
    QVERIFY(m_comm->isWaiting());
    QCOMPARE(back.count(), 0);
    QCOMPARE(lost.count(), 1);

    m_comm->close();
    QVERIFY(!m_comm->isWaiting());
    QVERIFY(holder.release());
    QTest::qWait(3 * SerialComm::kRetryMs);
    QVERIFY(!m_comm->isOpen());
    QCOMPARE(back.count(), 0);
}

QTEST_GUILESS_MAIN(TestSerialComm)
#include "test_serialcomm.moc"
