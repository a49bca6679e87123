#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

// Comma-separated files as spreadsheets read and write them (RFC 4180): a field holding a comma,
// a quote or a line break is quoted, quotes doubled; so is one the reader would take otherwise.
// Files are UTF-8 with a BOM so that a spreadsheet opens Chinese texts intact.
namespace csv {

QByteArray utf8Bom();

// Also guards what a spreadsheet would run: a text starting with "=", "+", "-", "@", Tab, CR or
// an apostrophe, unless it is a plain number (-5, 1e-3), gets a leading apostrophe, which parse()
// takes off again.
QString field(const QString &text);

// One record without its line end.
QString row(const QStringList &fields);

// One record with CR LF, as UTF-8: what a recorder writes per line.
QByteArray line(const QStringList &fields);

struct Record
{
    int line = 0; // 1-based line where the record starts
    QStringList fields;
};

struct ParseError
{
    enum Kind { NotUtf8, QuoteInsideField, TextAfterQuote, QuoteNotClosed };
    Kind kind = NotUtf8;
    int line = 0; // 0 when the fault is not on one line
};

// What went wrong, in the user's language.
QString describe(const ParseError &error);

struct Options
{
    // Lines beginning with this character (at the start of a record) are comments and skipped.
    QChar comment;
};

// The whole text of a file: a leading BOM is dropped, CR LF and LF both end records, blank lines
// are skipped, one leading apostrophe of a field is taken off (the writer's guard). Fails on
// invalid UTF-8, a stray quote, or a quote left open at the end.
std::variant<QList<Record>, ParseError> parse(const QByteArray &data, const Options &options = {});

} // namespace csv
