#include "RxDisplayBuffer.h"

#include <utility>

void RxDisplayBuffer::append(const QString &text)
{
    m_pending += text;
}

void RxDisplayBuffer::clear()
{
    m_shownLength = 0;
    m_pending.clear();
    m_cleared = true;
}

qsizetype RxDisplayBuffer::length() const
{
    return m_shownLength + m_pending.size();
}

void RxDisplayBuffer::setShownLength(qsizetype shown)
{
    m_shownLength = shown;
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
    if (!m_cleared && m_pending.isEmpty())
        return std::nullopt;
    m_shownLength = (m_cleared ? 0 : m_shownLength) + m_pending.size();
    Flush flush{std::exchange(m_cleared, false), std::exchange(m_pending, QString())};
    return flush;
}
