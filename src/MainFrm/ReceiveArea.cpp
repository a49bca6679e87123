#include "ReceiveArea.h"

#include "Chunker.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

ReceiveArea::ReceiveArea(QPlainTextEdit *view, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_flushTimer(new QTimer(this))
    , m_terminal(Chunker::kChunkSize)
    , m_separators(systemSeparators())
{
    // Received text is not the user's typing: undo would only wipe it and double its memory.
    m_view->setUndoRedoEnabled(false);
    m_flushTimer->setSingleShot(true);
    connect(m_flushTimer, &QTimer::timeout, this, &ReceiveArea::flush);
    // The user may edit the box; what it holds then is what auto-clear and the bound count.
    connect(m_view, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_flushing)
            noteShownText();
    });
}

void ReceiveArea::append(const QByteArray &chunk, const Style &style, const QTime &now)
{
    if (style.autoClear)
        m_buffer.autoClearBefore(kAutoClearLimit);
    m_buffer.append(m_terminal.chunkText(chunk, style.mode, style.stamp, now, m_separators));
    scheduleFlush();
}

void ReceiveArea::endStream()
{
    const QString held = m_terminal.endStream();
    if (held.isEmpty())
        return;
    m_buffer.append(held);
    scheduleFlush();
}

void ReceiveArea::scheduleFlush()
{
    if (!m_flushTimer->isActive()) {
        const qint64 since = m_sinceFlush.isValid() ? m_sinceFlush.elapsed() : kFlushMs;
        m_flushTimer->start(int(qMax<qint64>(0, kFlushMs - since)));
    }
}

void ReceiveArea::noteShownText()
{
    const QTextDocument *document = m_view->document();
    m_buffer.setShownLength(document->characterCount() - 1, document->lastBlock().length() - 1);
}

void ReceiveArea::clear()
{
    m_terminal.endStream();
    m_buffer.clear();
    flush();
}

void ReceiveArea::flush()
{
    m_flushTimer->stop();
    const auto update = m_buffer.takeFlush();
    if (!update)
        return;
    m_sinceFlush.start();
    m_flushing = true;
    if (update->replaceAll) {
        m_view->setPlainText(update->text);
    } else {
        QTextCursor cursor(m_view->document());
        if (update->dropFront > 0) {
            int cut = int(update->dropFront);
            if (m_view->document()->characterAt(cut).isLowSurrogate())
                ++cut;
            cursor.setPosition(cut, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(update->text);
    }
    m_flushing = false;
    // The box is the truth for what it holds (a cut may have been moved off half a character).
    noteShownText();
    QScrollBar *bar = m_view->verticalScrollBar();
    bar->setValue(bar->maximum());
}
