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
//
// A line is laid out whole whenever text is added to it, so text that never
// breaks (hex without time stamps, a device that sends no line ends) would make
// each append cost as much as the area holds. Once a line holds longLine
// characters, the next chunk starts a new one.
class RxDisplayBuffer
{
public:
    static constexpr qsizetype kKeepLimit = 4'000'000;
    static constexpr qsizetype kKeepAfterDrop = 3'000'000;
    static constexpr qsizetype kLongLine = 4096;

    explicit RxDisplayBuffer(qsizetype keepLimit = kKeepLimit, qsizetype keepAfterDrop = kKeepAfterDrop,
                             qsizetype longLine = kLongLine);

    struct Flush
    {
        bool replaceAll = false; // set the widget's whole text to text
        qsizetype dropFront = 0; // else first remove this many characters from the start,
        QString text;            // then append text
    };

    // One chunk's text. Returns true when a line break was put before it (the line was long).
    bool append(const QString &text);

    // Empties the area: both what the widget shows and what is pending.
    void clear();

    // Characters (UTF-16 units, as QString and the widget count them) shown plus pending.
    qsizetype length() const;

    // The widget's text now holds this many characters, the last lastLine of them after its
    // last line break (the user edited it, or the widget adjusted a flush).
    void setShownLength(qsizetype shown, qsizetype lastLine);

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
    qsizetype m_longLine;
    qsizetype m_lineLength = 0; // characters after the last line break, shown and pending
    qsizetype m_shownLength = 0; // what the widget holds once m_dropFront is removed
    qsizetype m_dropFront = 0;
    QString m_pending;
    bool m_cleared = false;
};
