// Receive throughput through a pty: how fast bytes from a peer reach the owner thread as
// chunks, with no window to show them (rxbench has the window and the cat floor).
// Usage: serialbench [megabytes] (default 50)
#include "PeerProcess.h"
#include "SerialComm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int megabytes = argc > 1 ? QByteArray(argv[1]).toInt() : 50;
    // Nothing to receive would never end.
    if (argc > 2 || megabytes < 1) {
        std::fprintf(stderr, "usage: serialbench [megabytes] (a whole number from 1, default 50)\n");
        return 2;
    }
    const qint64 total = qint64(megabytes) * 1024 * 1024;

    PeerProcess peer;
    if (!peer.start()) {
        std::fprintf(stderr, "peer: %s\n", qPrintable(peer.errorString()));
        return 1;
    }
    SerialComm comm;
    QString reason;
    if (!comm.open(peer.slavePath(), 4000000, &reason)) {
        std::fprintf(stderr, "open: %s\n", qPrintable(reason));
        return 1;
    }

    qint64 received = 0;
    qint64 chunks = 0;
    QObject::connect(&comm, &SerialComm::receiveData, [&](const QByteArray &chunk) {
        received += chunk.size();
        ++chunks;
        if (received >= total)
            app.quit();
    });

    QElapsedTimer clock;
    clock.start();
    peer.sendPattern(int(total));
    app.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("received %lld bytes in %lld chunks, %.3f s, %.1f MB/s\n", received, chunks, seconds,
                received / seconds / (1024 * 1024));
    return 0;
}
