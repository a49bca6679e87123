#pragma once

#include <QByteArray>
#include <QString>

// What the send area shows and what it sends.
//
// A text box lays each line out whole, and a pasted line of megabytes without a break costs
// minutes. The send area therefore shows such a line cut into pieces joined by soft breaks: a
// mark that is never part of real text, then a line feed. They are taken out again before
// sending, so what goes out is what was pasted.

// A Unicode noncharacter: kept for a program's own use, never interchanged. (Qt's text document
// takes U+FDD0 and U+FDD1 as frame marks.)
inline constexpr char16_t kSoftBreakMark = 0xFDDF;
inline constexpr int kFoldWidth = 1000;

// text with every line longer than width cut into pieces of width characters (one less where a
// surrogate pair would be split), each but the last followed by a soft break. A text that holds
// the mark already is returned as it is: it could not be told apart afterwards.
QString foldLongLines(const QString &text, int width = kFoldWidth);

// The text without its soft breaks, and without marks whose line feed was deleted (a mark that
// came in a paste goes too: noncharacters are not meant to reach a device).
QString unfoldLines(const QString &shown);

// The bytes the send area's text stands for: UTF-8, soft breaks out, each line feed as CR LF.
QByteArray sendAreaBytes(const QString &shown);

// A command's bytes: UTF-8, each LF that no CR precedes as CR LF; every CR kept.
QByteArray commandBytes(const QString &line);
