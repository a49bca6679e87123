/*
 * Collects edits for a text widget as a clear flag, a count to cut from the front and text to
 * append, so that many appends end in one flush. Appending and dropping update these, and
 * takeFlush() hands them over and resets them. The shown length already counts the cut as done, so
 * lengths stay true only if the widget applies each flush.
 */
#include "RxDisplayBuffer.h"

#include <utility>

RxDisplayBuffer::RxDisplayBuffer(qsizetype keepLimit, qsizetype keepAfterDrop, qsizetype longLine)
    : m_keepLimit(keepLimit)
    , m_keepAfterDrop(qMin(keepAfterDrop, keepLimit))
    , m_longLine(longLine)
{
}

namespace {

// The length of the line that text leaves open at its end, given the one before it.
qsizetype lineAfter(qsizetype lineBefore, const QString &text)
{
    const qsizetype lastBreak = text.lastIndexOf(QLatin1Char('\n'));
    return lastBreak < 0 ? lineBefore + text.size() : text.size() - lastBreak - 1;
}

} // namespace

bool RxDisplayBuffer::append(const QString &text)
{
    const bool breakFirst = m_lineLength >= m_longLine && !text.isEmpty() && !text.startsWith(QLatin1Char('\n'));
    if (breakFirst) {
        m_pending += QLatin1Char('\n');
        m_lineLength = 0;
    }
    m_pending += text;
    m_lineLength = lineAfter(m_lineLength, text);
    if (length() > m_keepLimit) {
        dropOldest();
        // The drop may have eaten the start of the open line, which then can't be longer than the
        // text that is left.
        m_lineLength = qMin(m_lineLength, length());
    }
    return breakFirst;
}

void RxDisplayBuffer::dropOldest()
{
    const qsizetype drop = length() - m_keepAfterDrop;
    // With 10 shown, 5 pending and 6 to keep, drop is 9: the widget loses 9 at its front and the
    // pending text stays whole.
    if (drop < m_shownLength) {
        m_dropFront += drop;
        m_shownLength -= drop;
        return;
    }
    // Everything shown goes, and the oldest of what is pending.
    qsizetype fromPending = drop - m_shownLength;
    if (fromPending < m_pending.size() && m_pending.at(fromPending).isLowSurrogate())
        ++fromPending; // never leave half a character at the top
    m_pending.remove(0, fromPending);
    m_shownLength = 0;
    m_dropFront = 0;
    m_cleared = true;
}

void RxDisplayBuffer::clear()
{
    m_shownLength = 0;
    m_dropFront = 0;
    m_pending.clear();
    m_cleared = true;
    m_lineLength = 0;
}

qsizetype RxDisplayBuffer::length() const
{
    return m_shownLength + m_pending.size();
}

void RxDisplayBuffer::setShownLength(qsizetype shown, qsizetype lastLine)
{
    m_shownLength = shown;
    m_dropFront = 0;
    // With a clear still queued, the widget's last line is about to vanish, so the pending text
    // doesn't continue it.
    m_lineLength = lineAfter(m_cleared ? 0 : lastLine, m_pending);
}

bool RxDisplayBuffer::autoClearBefore(qsizetype limit)
{
    if (length() <= limit)
        return false;
    clear();
    return true;
}

std::optional<RxDisplayBuffer::Flush> RxDisplayBuffer::takeFlush()
{
    if (!m_cleared && m_dropFront == 0 && m_pending.isEmpty())
        return std::nullopt;
    m_shownLength = (m_cleared ? 0 : m_shownLength) + m_pending.size();
    Flush flush{std::exchange(m_cleared, false), std::exchange(m_dropFront, 0), std::exchange(m_pending, QString())};
    return flush;
}
