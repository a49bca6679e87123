#pragma once

#include "DateTimeText.h"
#include "RxDisplayBuffer.h"
#include "TerminalText.h"

#include <QElapsedTimer>
#include <QObject>

class QPlainTextEdit;
class QTimer;

// Everything between a received chunk and the receive text box: decoding across chunks,
// batching updates, auto-clear, the bound on what is kept, and keeping the newest text in view.
class ReceiveArea : public QObject
{
    Q_OBJECT
public:
    // Display updates are batched: laying out the text costs far more than building it, and
    // under a continuous stream ten updates a second keep the window responsive. A chunk after
    // a quiet spell shows at once.
    static constexpr int kFlushMs = 100;
    // Auto-clear empties the area before a chunk once it holds more than this.
    static constexpr qsizetype kAutoClearLimit = 1000;

    ReceiveArea(QPlainTextEdit *view, QObject *parent = nullptr);

    struct Style
    {
        RxMode mode = RxMode::Text;
        bool stamp = false;
        bool autoClear = false;
    };
    void append(const QByteArray &chunk, const Style &style, const QTime &now);

    // Empties the box and what waits for it; the bytes of a character still unfinished go
    // with the text that was cleared.
    void clear();

    // The port closed: a character still unfinished shows as U+FFFD after the last chunk, and
    // the next connection's bytes start afresh.
    void endStream();

    // Shows what is pending now instead of at the next batch.
    void flush();

private:
    void scheduleFlush();
    void noteShownText();

    QPlainTextEdit *m_view;
    QTimer *m_flushTimer;
    QElapsedTimer m_sinceFlush;
    TerminalText m_terminal;
    RxDisplayBuffer m_buffer;
    DateTimeSeparators m_separators;
    bool m_flushing = false;
};
