#pragma once

#include <QProcess>
#include <QString>

// Two linked ptys made by socat: the program under test opens one end, an independent peer
// (a libmodbus slave) the other. Both ends are symlinks in a folder of the caller's choosing.
class PtyPair
{
public:
    explicit PtyPair(const QString &dir) : a(dir + QStringLiteral("/a")), b(dir + QStringLiteral("/b")) {}
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    // Returns once both links exist.
    bool start();

    const QString a;
    const QString b;

private:
    QProcess m_socat;
};
