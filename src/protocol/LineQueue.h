#pragma once

#include <QByteArray>
#include <QQueue>

#include <functional>
#include <optional>

// The serial line's turn-taking. The line is half-duplex and its answers carry no request
// number, so one request at a time is on it: the next one goes out only once the answer to the one
// before has come or can no longer be on its way. An answer arriving meanwhile belongs to whoever
// holds the line. Requests go out in the order they were queued. No I/O and no clock of its own:
// the owner passes the time, writes what takeDue() hands out and wakes again at nextWakeMs().
class LineQueue
{
public:
    enum class Asker {
        None,
        Poll,    // an auto-read page's MODBUS request
        Command, // the send area: typed text, a fixed command, a row's 读取 or 修改
        Job,     // a parameter-set job's exchange
        Register, // a MODBUS parameter row's 读取 or 修改
    };

    struct Request
    {
        QByteArray bytes;
        qint64 answerMs = 0;    // how long after it went out its answer can still arrive; 0: none awaited
        Asker asker = Asker::Command;
        qint64 notBeforeMs = 0; // not written before this time
        std::function<void()> sent; // called as it is handed out, before it is written
        // A MODBUS answer names no request: unanswered in answerMs, it may still come this much
        // later, and meanwhile no request with a lateMs goes out to take it as its own, the same
        // asker's included; only a poll follows its own poll (the poller refuses late answers).
        qint64 lateMs = 0;
    };

    void submit(Request request);
    // Ahead of everything waiting: the next step of the exchange that holds the line.
    void submitFirst(Request request);
    // The next request to write now, which then holds the line; nullopt while the line is held
    // or the head of the queue is not due yet.
    std::optional<Request> takeDue(qint64 nowMs);
    // When takeDue may have something next; nullopt when nothing waits.
    std::optional<qint64> nextWakeMs(qint64 nowMs) const;

    // Who may still be answered: the asker holding the line, None once its time is over.
    Asker holder(qint64 nowMs) const;
    // Whose unanswered request may still be answered late (see Request::lateMs); None otherwise.
    Asker lateAsker(qint64 nowMs) const;
    // The answer the holder waited for came (or no other can come now): the line is free.
    void answered(Asker asker);
    bool isWaiting(Asker asker) const;
    // Drops what asker has waiting and, if it holds the line, frees it.
    void drop(Asker asker);
    // Drops only what asker has waiting: a request of its on the wire keeps the line until its
    // answer is in or can no longer come. Whether anything was dropped.
    bool withdraw(Asker asker);

private:
    QQueue<Request> m_waiting;
    Asker m_holder = Asker::None;
    qint64 m_heldUntilMs = 0;
    qint64 m_lateMs = 0;
};
