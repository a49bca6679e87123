#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Received text waiting for the receive area. The window appends every chunk
// here and hands the result to the text widget once per frame, so a fast
// line costs one widget update per frame instead of one per chunk.
class RxDisplayBuffer
{
public:
    struct Flush
    {
        bool replaceAll; // set the widget's whole text to text; else append text
        QString text;
    };

    void append(const QString &text);

    // Empties the area: both what the widget shows and what is pending.
    void clear();

    // Characters (UTF-16 units, as QString and the widget count them) shown plus pending.
    qsizetype length() const;

    // The user changed the widget's text; it now holds this many characters.
    void setShownLength(qsizetype shown);

    // The auto-clear rule, checked before a chunk is added: clears and returns
    // true when length() > limit.
    bool autoClearBefore(qsizetype limit);

    // What the widget must do now; nullopt when nothing changed since the last
    // flush. Afterwards nothing is pending and the shown length includes it.
    std::optional<Flush> takeFlush();

private:
    qsizetype m_shownLength = 0;
    QString m_pending;
    bool m_cleared = false;
};
