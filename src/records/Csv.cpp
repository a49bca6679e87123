/*
 * Writes tables as comma-separated text and reads them back. On the way out, line() calls row(),
 * which passes each cell through field(), where the guard is added before the quotes. parse()
 * undoes both in one pass over the decoded text and stops at the first error, which describe()
 * turns into a message. Writer and reader depend on each other, so a change to guarding or quoting
 * in one needs its counterpart in the other.
 */
#include "Csv.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringDecoder>

namespace csv {

QByteArray utf8Bom()
{
    return QByteArrayLiteral("\xEF\xBB\xBF");
}

QString describe(const ParseError &error)
{
    switch (error.kind) {
    case ParseError::NotUtf8:
        return QCoreApplication::translate("csv", "文件不是 UTF-8 文本");
    case ParseError::QuoteInsideField:
        return QCoreApplication::translate("csv", "第 %1 行：未加引号的字段中有引号").arg(error.line);
    case ParseError::TextAfterQuote:
        return QCoreApplication::translate("csv", "第 %1 行：引号结束后还有文字").arg(error.line);
    case ParseError::QuoteNotClosed:
        return QCoreApplication::translate("csv", "第 %1 行：引号没有结束").arg(error.line);
    }
    return {};
}

namespace {

// Text that a spreadsheet reads as a number: it may start with a sign and stays a number.
bool isPlainNumber(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral("\\A[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?\\z"));
    return number.match(text).hasMatch();
}

// A spreadsheet takes a cell starting with one of these as a formula (Tab and CR after being
// trimmed away); the guard apostrophe itself is guarded too, so every text reads back whole.
bool needsGuard(const QString &text)
{
    if (text.isEmpty())
        return false;
    static const QString starters = QStringLiteral("=+-@\t\r'");
    // "-5" is written as it is, but "-5+A1" gets the guard.
    return starters.contains(text.front()) && !isPlainNumber(text);
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

QString field(const QString &text)
{
    // "=1+2" becomes "'=1+2", and "'a" becomes "''a", from which the reader takes one apostrophe
    // off again.
    const QString cell = needsGuard(text) ? QLatin1Char('\'') + text : text;
    // Besides what RFC 4180 asks: a leading "#" would read as a comment line, a leading U+FEFF as
    // the file's BOM, and blanks at either end are trimmed by some spreadsheets.
    const bool needsQuotes = cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"'))
                             || cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r'))
                             || cell.startsWith(QLatin1Char('#')) || cell.startsWith(QChar(0xFEFF))
                             || (!cell.isEmpty() && (isBlank(cell.front()) || isBlank(cell.back())));
    if (!needsQuotes)
        return cell;
    // Inner quotes are doubled before the outer pair is added, so that the outer ones stay single.
    QString quoted = cell;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString row(const QStringList &fields)
{
    QStringList out;
    out.reserve(fields.size());
    for (const QString &f : fields)
        out << field(f);
    // A record of one empty field would be a blank line, which the reader skips.
    if (fields.size() == 1 && fields.first().isEmpty())
        return QStringLiteral("\"\"");
    return out.join(QLatin1Char(','));
}

QByteArray line(const QStringList &fields)
{
    return row(fields).toUtf8() + "\r\n";
}

std::variant<QList<Record>, ParseError> parse(const QByteArray &data, const Options &options)
{
    QByteArray bytes = data;
    if (bytes.startsWith(utf8Bom()))
        bytes.remove(0, utf8Bom().size());
    // Stateless makes a character cut off at the end of the data an error, instead of holding it
    // for a further call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    // No line is known at this point, so it is 0, and the message for this kind shows none.
    if (decoder.hasError())
        return ParseError{ParseError::NotUtf8, 0};

    QList<Record> records;
    Record current;
    QString value;
    int line = 1;
    bool inQuotes = false;
    // Stays set after the closing quote until the field ends. It tells a quoted empty field from
    // no field at all, and lets text behind the quote be refused.
    bool fieldWasQuoted = false;
    bool recordStarted = false;
    int quoteLine = 0;

    auto endField = [&] {
        // Quoted or not, a field loses one leading apostrophe, including in data that field()
        // didn't write.
        if (value.startsWith(QLatin1Char('\'')))
            value.remove(0, 1); // the writer's guard
        current.fields << value;
        value.clear();
        fieldWasQuoted = false;
    };
    auto endRecord = [&] {
        // This has to be worked out before endField(), which adds a field and resets the flag. A
        // lone "," is not blank, as its first field has already been stored.
        const bool blank = current.fields.isEmpty() && value.isEmpty() && !fieldWasQuoted;
        endField();
        if (!blank)
            records << current;
        current = Record{};
        recordStarted = false;
    };

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!recordStarted) {
            current.line = line;
            recordStarted = true;
            // Checked at the start of a record only, so the character is ordinary text further in,
            // and quotes within a comment line open nothing.
            if (!options.comment.isNull() && c == options.comment) {
                // Stops on the line feed itself; the outer loop's step then moves past it.
                while (i < text.size() && text.at(i) != QLatin1Char('\n'))
                    ++i;
                ++line;
                recordStarted = false;
                continue;
            }
        }
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                // A doubled quote stands for one: "a""b" in quotes reads as a"b.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    value += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                // Line breaks inside quotes belong to the value but still count, so that later
                // records and errors carry the right line number.
                if (c == QLatin1Char('\n'))
                    ++line;
                value += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            if (!value.isEmpty() || fieldWasQuoted)
                return ParseError{ParseError::QuoteInsideField, line};
            inQuotes = true;
            fieldWasQuoted = true;
            quoteLine = line;
        } else if (c == QLatin1Char(',')) {
            // In "a," the comma stores "a", and the end of the record then adds an empty second
            // field.
            endField();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            // The line feed that follows ends the record. A CR without one is kept as part of the
            // value.
            continue;
        } else if (c == QLatin1Char('\n')) {
            endRecord();
            ++line;
        } else {
            if (fieldWasQuoted)
                return ParseError{ParseError::TextAfterQuote, line};
            value += c;
        }
    }
    // Reports where the quote was opened, since the text runs on to the end of the data.
    if (inQuotes)
        return ParseError{ParseError::QuoteNotClosed, quoteLine};
    // Stores a last record that has no line end; after a final line feed nothing is started, so no
    // extra record appears.
    if (recordStarted)
        endRecord();
    return records;
}

} // namespace csv
