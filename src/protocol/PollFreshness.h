#pragma once

#include <QVector>

// Which auto-read pages show values the device has stopped sending. A request counts
// as missed once the next request replaces it unanswered; a page whose last kMissLimit
// requests were missed is stale until an answer to it is accepted. A page that never
// answered is never stale: its labels hold nothing the device said.
class PollFreshness
{
public:
    static constexpr int kMissLimit = 3;

    void reset(int pageCount);
    // A request for page went out.
    void requestSent(int page);
    // The request on the line got an accepted answer.
    void answered();
    bool isStale(int page) const;

private:
    struct Page
    {
        int misses = 0;
        bool everAnswered = false;
    };
    QVector<Page> m_pages;
    int m_asked = -1;  // page of the request on the line
    bool m_askedAnswered = false;
};
