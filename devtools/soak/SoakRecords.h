#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

// Checks of what the window wrote to disk during a soak, against what the soak saw it do.

// A value recording (CSV) against the cells of every poll answered while it ran, in order: one
// line per answered poll, each whole (a time and one cell per column), each cell the value the
// window showed. Empty when it holds; else the first fault.
QString checkRecording(const QByteArray &csv, const QVector<QVector<std::optional<double>>> &polls, qint64 *rows);

// A traffic log against the bytes the window received while it ran: its RX lines, put together,
// must be exactly those bytes. Empty when it holds; else the first fault.
QString checkTrafficLog(const QByteArray &log, const QByteArray &received, qint64 *rxLines);
