#include "Csv.h"

#include <QCoreApplication>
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

QString field(const QString &text)
{
    const bool needsQuotes = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
                             || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!needsQuotes)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString row(const QStringList &fields)
{
    QStringList out;
    out.reserve(fields.size());
    for (const QString &f : fields)
        out << field(f);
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
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return ParseError{ParseError::NotUtf8, 0};

    QList<Record> records;
    Record current;
    QString value;
    int line = 1;
    bool inQuotes = false;
    bool fieldWasQuoted = false;
    bool recordStarted = false;
    int quoteLine = 0;

    auto endField = [&] {
        current.fields << value;
        value.clear();
        fieldWasQuoted = false;
    };
    auto endRecord = [&] {
        endField();
        const bool blank = current.fields.size() == 1 && current.fields.first().isEmpty();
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
            if (!options.comment.isNull() && c == options.comment) {
                while (i < text.size() && text.at(i) != QLatin1Char('\n'))
                    ++i;
                ++line;
                recordStarted = false;
                continue;
            }
        }
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    value += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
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
            endField();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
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
    if (inQuotes)
        return ParseError{ParseError::QuoteNotClosed, quoteLine};
    if (recordStarted)
        endRecord();
    return records;
}

} // namespace csv
