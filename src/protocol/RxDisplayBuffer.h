#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Received text waiting for the receive area. The window appends every chunk
// here and hands the result to the text widget once per frame, so a fast
// line costs one widget update per frame instead of one per chunk.
//
// The area keeps at most keepLimit characters: past it the oldest text is
// dropped down to keepAfterDrop, in one large step so the cost stays small.
class RxDisplayBuffer
{
public:
    static constexpr qsizetype kKeepLimit = 4'000'000;
    static constexpr qsizetype kKeepAfterDrop = 3'000'000;

    explicit RxDisplayBuffer(qsizetype keepLimit = kKeepLimit, qsizetype keepAfterDrop = kKeepAfterDrop);

    struct Flush
    {
        bool replaceAll = false; // set the widget's whole text to text
        qsizetype dropFront = 0; // else first remove this many characters from the start,
        QString text;            // then append text
    };

    void append(const QString &text);

    // Empties the area: both what the widget shows and what is pending.
    void clear();

    // Characters (UTF-16 units, as QString and the widget count them) shown plus pending.
    qsizetype length() const;

    // The widget's text now holds this many characters (the user edited it, or the
    // widget adjusted a flush).
    void setShownLength(qsizetype shown);

    // The auto-clear rule, checked before a chunk is added: clears and returns
    // true when length() > limit.
    bool autoClearBefore(qsizetype limit);

    // What the widget must do now; nullopt when nothing changed since the last
    // flush. Afterwards nothing is pending and the shown length includes it.
    std::optional<Flush> takeFlush();

private:
    void dropOldest();

    qsizetype m_keepLimit;
    qsizetype m_keepAfterDrop;
    qsizetype m_shownLength = 0; // what the widget holds once m_dropFront is removed
    qsizetype m_dropFront = 0;
    QString m_pending;
    bool m_cleared = false;
};
