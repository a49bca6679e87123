/*
 * Each request settles the fate of the one before it, so a miss is booked only when the next
 * request goes out, and one accepted answer sets the page's count back to zero.
 */
#include "PollFreshness.h"

void PollFreshness::reset(int pageCount)
{
    m_pages = QVector<Page>(pageCount);
    m_asked = -1;
    m_askedAnswered = false;
}

void PollFreshness::requestSent(int page)
{
    if (m_asked >= 0 && !m_askedAnswered)
        ++m_pages[m_asked].misses;
    m_asked = page >= 0 && page < m_pages.size() ? page : -1;
    m_askedAnswered = false;
}

void PollFreshness::answered()
{
    if (m_asked < 0)
        return;
    m_askedAnswered = true;
    m_pages[m_asked] = Page{0, true};
}

bool PollFreshness::isStale(int page) const
{
    if (page < 0 || page >= m_pages.size())
        return false;
    const Page &p = m_pages.at(page);
    return p.everAnswered && p.misses >= kMissLimit;
}
