#pragma once

#include <QByteArray>
#include <QtGlobal>

// The endless byte stream the writer sends and the receiver checks. Byte n is a
// pure function of n, so any lost, repeated or reordered byte shows at once.
class StreamPattern
{
public:
    enum class Kind {
        Binary, // PtyPeer::testPattern continued: n % 251, every byte value but the top five
        Lines,  // printable ASCII lines of 78 characters ending in CR LF
    };

    // at(offset) is valid for this many bytes.
    static constexpr int kWindow = 64 * 1024;

    explicit StreamPattern(Kind kind);

    const char *at(quint64 offset) const;
    // Where bytes differs from the stream starting at offset; -1 when it matches.
    qsizetype firstMismatch(const QByteArray &bytes, quint64 offset) const;

private:
    int m_period;
    QByteArray m_bytes; // one period plus kWindow
};
