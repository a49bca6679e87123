/*
 * Shares one line between several askers, one request at a time. The queue has no clock or timer:
 * the caller passes the time, takes a request with takeDue() and learns from nextWakeMs() when to
 * try again. A request taken holds the line until m_heldUntilMs, after which a late window of
 * m_lateMs follows; answered() ends both by clearing m_holder.
 */
#include "LineQueue.h"

#include <algorithm>

void LineQueue::submit(Request request)
{
    m_waiting.enqueue(std::move(request));
}

void LineQueue::submitFirst(Request request)
{
    m_waiting.prepend(std::move(request));
}

namespace {

bool waitsForLateAnswer(const LineQueue::Request &request, LineQueue::Asker late)
{
    // The asker's own next request waits too (a job's next row would take its answer), except the
    // poll's: the poller tells an answer to the request before from one to its newest.
    return late != LineQueue::Asker::None && request.lateMs > 0
           && (request.asker != late || late != LineQueue::Asker::Poll);
}

} // namespace

std::optional<LineQueue::Request> LineQueue::takeDue(qint64 nowMs)
{
    // Only the head is considered: while it must wait, those behind it wait too, which keeps the
    // order.
    if (m_waiting.isEmpty() || holder(nowMs) != Asker::None || m_waiting.head().notBeforeMs > nowMs
        || waitsForLateAnswer(m_waiting.head(), lateAsker(nowMs)))
        return std::nullopt;
    Request request = m_waiting.dequeue();
    // A request that expects no answer leaves the line free at once.
    m_holder = request.answerMs > 0 ? request.asker : Asker::None;
    m_heldUntilMs = nowMs + request.answerMs;
    m_lateMs = request.lateMs;
    if (request.sent)
        request.sent();
    return request;
}

std::optional<qint64> LineQueue::nextWakeMs(qint64 nowMs) const
{
    if (m_waiting.isEmpty())
        return std::nullopt;
    qint64 wake = m_waiting.head().notBeforeMs;
    if (holder(nowMs) != Asker::None)
        wake = std::max(wake, m_heldUntilMs);
    // Held until 500 with a late window of 200, a call at 100 gives 500, and one at 500 gives 700
    // if the head must wait out the window.
    if (waitsForLateAnswer(m_waiting.head(), lateAsker(nowMs)))
        wake = std::max(wake, m_heldUntilMs + m_lateMs);
    return std::max(wake, nowMs);
}

LineQueue::Asker LineQueue::lateAsker(qint64 nowMs) const
{
    return nowMs >= m_heldUntilMs && nowMs < m_heldUntilMs + m_lateMs ? m_holder : Asker::None;
}

LineQueue::Asker LineQueue::holder(qint64 nowMs) const
{
    return nowMs < m_heldUntilMs ? m_holder : Asker::None;
}

void LineQueue::answered(Asker asker)
{
    // An answer for an asker that does not hold the line must not free it for the others.
    if (asker == m_holder)
        m_holder = Asker::None;
}

bool LineQueue::isWaiting(Asker asker) const
{
    return std::any_of(m_waiting.cbegin(), m_waiting.cend(), [asker](const Request &r) { return r.asker == asker; });
}

bool LineQueue::withdraw(Asker asker)
{
    const auto kept = std::remove_if(m_waiting.begin(), m_waiting.end(), [asker](const Request &r) { return r.asker == asker; });
    const bool any = kept != m_waiting.end();
    m_waiting.erase(kept, m_waiting.end());
    return any;
}

void LineQueue::drop(Asker asker)
{
    // Withdrawing removes only what still waits; the hold of a request already out needs
    // answered() as well.
    withdraw(asker);
    answered(asker);
}
