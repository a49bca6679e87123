/*
 * Answers one ASCII line at a time from a table of parameter values, kept as raw bytes by address,
 * and a list of patterns for the fixed commands. The constructor fills both from the config.
 * reply() tries the parameter table first, then the patterns, and falls back to ERR. The table's
 * keys stay as built, so a write replaces a value but cannot create an address.
 */
#include "ParamResponder.h"

#include <QStringList>

namespace {

const QByteArray kGet = QByteArrayLiteral("$GETP=");
const QByteArray kSet = QByteArrayLiteral("$SETP=");
const QString kNowToken = QStringLiteral("[NOW]");

// Plain decimal, as the window writes addresses; a sign is allowed because
// config addresses are signed.
std::optional<qint32> parseAddr(const QByteArray &text)
{
    // Checked before toInt(), which would also take a plus sign or surrounding spaces. What is
    // left for toInt() to refuse is overflow: "2147483648" gives nullopt.
    static const QRegularExpression decimal(QStringLiteral("\\A-?[0-9]+\\z"));
    if (!decimal.match(QString::fromLatin1(text)).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint32 addr = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return addr;
}

QRegularExpression fixedCommandPattern(const QString &cmdStr)
{
    QStringList literals;
    // Empty parts are kept so that a token at either end still becomes ".*" in the join.
    // "T=[NOW]#" splits into "T=" and "#" and matches T=, any text, #.
    for (const QString &part : cmdStr.split(kNowToken, Qt::KeepEmptyParts, Qt::CaseInsensitive))
        literals.append(QRegularExpression::escape(part));
    return QRegularExpression(QStringLiteral("\\A") + literals.join(QStringLiteral(".*")) + QStringLiteral("\\z"),
                              QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

ParamResponder::ParamResponder(const DeviceConfig &config)
{
    for (const auto &page : config.paramPages) {
        if (page.modbusDevice)
            continue; // its rows are registers, not $GETP addresses
        for (const ParamRow &row : page.rows)
            m_values.insert(row.addr, initialValue(row.addr));
    }
    for (const auto &page : config.fixedPages) {
        for (const FixedRow &row : page.rows)
            m_fixedCommands.append(fixedCommandPattern(row.cmdStr));
    }
}

QByteArray ParamResponder::initialValue(qint32 addr)
{
    // Widened first, because ten times a large qint32 address would overflow 32 bits.
    return QByteArray::number(qint64(addr) * 10);
}

const QByteArray &ParamResponder::ok()
{
    static const QByteArray text = QByteArrayLiteral("OK\r\n");
    return text;
}

const QByteArray &ParamResponder::err()
{
    static const QByteArray text = QByteArrayLiteral("ERR\r\n");
    return text;
}

std::optional<QByteArray> ParamResponder::value(qint32 addr) const
{
    const auto it = m_values.constFind(addr);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

QByteArray ParamResponder::reply(const QByteArray &line)
{
    if (const auto answer = paramReply(line))
        return *answer;
    // A fixed command may look like a parameter command the config does not know.
    return isFixedCommand(line) ? ok() : err();
}

std::optional<QByteArray> ParamResponder::paramReply(const QByteArray &line)
{
    // nullopt here and below means only that this is no parameter command to answer; reply() then
    // tries the fixed commands.
    if (!line.endsWith('#'))
        return std::nullopt;
    const QByteArray body = line.left(line.size() - 1);

    if (body.startsWith(kGet)) {
        const auto addr = parseAddr(body.mid(kGet.size()));
        if (!addr || !m_values.contains(*addr))
            return std::nullopt;
        // The address is printed from the parsed number, not echoed: "$GETP=007#" is answered with
        // "$7=70" before any write.
        return '$' + QByteArray::number(*addr) + '=' + m_values.value(*addr) + "\r\n";
    }
    if (body.startsWith(kSet)) {
        const QByteArray args = body.mid(kSet.size());
        const qsizetype comma = args.indexOf(',');
        if (comma < 0)
            return std::nullopt;
        const auto addr = parseAddr(args.left(comma));
        const QByteArray value = args.mid(comma + 1);
        if (!addr || !m_values.contains(*addr) || value.isEmpty())
            return std::nullopt;
        // operator[] would insert an unknown address; the contains() check above rules that out.
        m_values[*addr] = value;
        return ok();
    }
    return std::nullopt;
}

bool ParamResponder::isFixedCommand(const QByteArray &line) const
{
    // The window sends its texts as UTF-8.
    const QString text = QString::fromUtf8(line);
    for (const QRegularExpression &pattern : m_fixedCommands) {
        if (pattern.match(text).hasMatch())
            return true;
    }
    return false;
}
