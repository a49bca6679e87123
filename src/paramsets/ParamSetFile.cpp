/*
 * Turns parameter rows into CSV bytes and back. readParamSetFile() bounds the size and passes the
 * bytes to parseParamSet(), which strips the BOM and the leading comments, lets csv::parse() split
 * the rest, then checks header, columns, addresses and repeats; the result is either the rows or a
 * message for the user. writeParamSet() only builds bytes, and saveParamSet() puts them on disk.
 * While parsing, paramSetRowKey() decides which rows are one parameter, whereas valueConflict()
 * goes by the address alone.
 */
#include "ParamSetFile.h"

#include "Csv.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

const QStringList kHeader = {QStringLiteral("page"), QStringLiteral("caption"), QStringLiteral("addr"),
                             QStringLiteral("value")};

class Text
{
    Q_DECLARE_TR_FUNCTIONS(ParamSetFile)
};

// A comment holds one line: a line break in a config text would start a data row.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

std::optional<qint32> parseAddr(const QString &text)
{
    // The anchors make the pattern cover the whole trimmed text: "-5" passes, while "+5", "0x10"
    // and "1.0" do not.
    static const QRegularExpression decimal(QStringLiteral("\\A-?[0-9]+\\z"));
    if (!decimal.match(text.trimmed()).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint32 addr = text.trimmed().toInt(&ok);
    // Digits alone may still overflow: 2147483648 matches the pattern but does not fit a qint32.
    if (!ok)
        return std::nullopt;
    return addr;
}

QString conflictText(const ParamSetRow &first, const ParamSetRow &second)
{
    return Text::tr("%1 与 %2 是同一参数（地址 %3），值却不同：“%4”与“%5”")
        .arg(describeRow(first), describeRow(second))
        .arg(second.addr)
        .arg(first.value, second.value);
}

} // namespace

QString valueConflict(const QList<ParamSetRow> &rows)
{
    // The pointers lead into rows, which must not change while the map is in use. The first row of
    // an address stays the reference: values 5, 5, 6 report the first and the third row.
    QHash<qint32, const ParamSetRow *> first;
    for (const ParamSetRow &row : rows) {
        const ParamSetRow *seen = first.value(row.addr);
        if (!seen)
            first.insert(row.addr, &row);
        else if (seen->value != row.value)
            return conflictText(*seen, row);
    }
    return QString();
}

QString describeRow(const ParamSetRow &row)
{
    QString text = row.line > 0 ? Text::tr("第 %1 行").arg(row.line) + QLatin1Char(' ') : QString();
    if (!row.page.isEmpty())
        text += row.page + QLatin1Char('/');
    return text + row.caption + QStringLiteral(" (%1)").arg(row.addr);
}

QByteArray writeParamSet(const ParamSetInfo &info, const QList<ParamSetRow> &rows)
{
    QByteArray out = csv::utf8Bom();
    out += QStringLiteral("# appName=%1\r\n").arg(oneLine(info.appName)).toUtf8();
    out += QStringLiteral("# port=%1\r\n").arg(oneLine(info.port)).toUtf8();
    out += QStringLiteral("# time=%1\r\n").arg(info.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))).toUtf8();
    out += csv::line(kHeader);
    for (const ParamSetRow &row : rows)
        out += csv::line({row.page, row.caption, QString::number(row.addr), row.value});
    return out;
}

bool saveParamSet(const QString &path, const QByteArray &data, QString *error)
{
    // Unbuffered: a buffered write that fails (a full disk) fails only inside commit(), which
    // then renames the short temporary file over the old one all the same.
    QSaveFile file(path);
    // A short write counts as a failure as well. Leaving before commit() makes QSaveFile discard
    // its temporary file, so the old one stays untouched.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(data) != data.size()
        || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString paramSetRowKey(const QString &page, qint32 addr, const QSet<QString> &ownPages)
{
    // A NUL cannot be in a page caption read from XML, so the two kinds of key never meet.
    if (ownPages.contains(page))
        return page + QChar(0) + QString::number(addr);
    // Outside ownPages the page plays no part: address 20 has the key "20" on two different pages,
    // and their rows are one parameter.
    return QString::number(addr);
}

std::variant<ParamSetFile, QString> parseParamSet(const QByteArray &data, const QSet<QString> &ownPages)
{
    // Comments stand above the header only: below it a line opening with "#" is a row whose page
    // caption lost its quotes to a spreadsheet or a script that saved the file again.
    QByteArray body = data;
    if (body.startsWith(csv::utf8Bom()))
        body.remove(0, csv::utf8Bom().size());
    int linesAbove = 0;
    // Each pass takes off one blank or comment line; the first other line is left as the header. A
    // last line without a line break gives end -1 and empties the body, which ends the loop.
    while (!body.isEmpty()) {
        const qsizetype end = body.indexOf('\n');
        QByteArray line = body.left(end < 0 ? body.size() : end);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty() && !line.startsWith('#'))
            break;
        body.remove(0, end < 0 ? body.size() : end + 1);
        ++linesAbove;
    }
    auto parsed = csv::parse(body);
    if (auto *fault = std::get_if<csv::ParseError>(&parsed)) {
        if (fault->line > 0)
            fault->line += linesAbove;
        return csv::describe(*fault);
    }
    QList<csv::Record> &records = std::get<QList<csv::Record>>(parsed);
    for (csv::Record &r : records)
        r.line += linesAbove;
    if (records.isEmpty())
        return Text::tr("文件中没有表头 page,caption,addr,value");
    const csv::Record &header = records.first();
    QStringList names;
    // Blanks around a name and its case are forgiven, but number and order of the columns must
    // match kHeader, as the fields below are taken by position.
    for (const QString &f : header.fields)
        names << f.trimmed().toLower();
    if (names != kHeader)
        return Text::tr("第 %1 行：表头应为 page,caption,addr,value").arg(header.line);

    ParamSetFile file;
    QHash<QString, int> byKey; // index into file.rows
    for (qsizetype i = 1; i < records.size(); ++i) {
        const csv::Record &r = records[i];
        if (r.fields.size() != kHeader.size())
            return Text::tr("第 %1 行：应有 4 列，实有 %2 列").arg(r.line).arg(r.fields.size());
        const auto addr = parseAddr(r.fields[2]);
        if (!addr)
            return Text::tr("第 %1 行：地址“%2”不是整数").arg(r.line).arg(r.fields[2]);
        const ParamSetRow row{r.fields[0], r.fields[1], *addr, r.fields[3], r.line};
        const QString key = paramSetRowKey(row.page, row.addr, ownPages);
        const auto seen = byKey.constFind(key);
        // A repeat with the same value is dropped, so the first row stands for the parameter with
        // its own caption and line; a different value ends the parse.
        if (seen != byKey.constEnd()) {
            const ParamSetRow &first = file.rows[*seen];
            if (first.value != row.value)
                return conflictText(first, row);
            continue;
        }
        // The size before the append is the index the new row is about to get.
        byKey.insert(key, int(file.rows.size()));
        file.rows.append(row);
    }
    return file;
}

std::variant<ParamSetFile, QString> readParamSetFile(const QString &path, const QSet<QString> &ownPages)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Text::tr("无法打开 %1：%2").arg(path, f.errorString());
    // Not by the size alone: a device or a pipe tells none.
    const QByteArray data = f.size() > kMaxParamSetFileSize ? QByteArray() : f.read(kMaxParamSetFileSize + 1);
    // The read asks for one byte beyond the limit, so a source that reports no size still shows
    // itself too large by delivering that byte.
    if (f.size() > kMaxParamSetFileSize || data.size() > kMaxParamSetFileSize)
        return Text::tr("%1 大于 %2 MiB，不是参数文件").arg(path).arg(kMaxParamSetFileSize / (1024 * 1024));
    return parseParamSet(data, ownPages);
}

ParamSetMatch matchAddresses(const QList<ParamSetRow> &rows, const QSet<qint32> &known)
{
    ParamSetMatch m;
    // Goes by the address alone, whatever the page; each row lands in exactly one list, and both
    // keep the order of rows.
    for (const ParamSetRow &row : rows)
        (known.contains(row.addr) ? m.matched : m.skipped).append(row);
    return m;
}
