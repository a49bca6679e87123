// One received chunk read as a "$" reply. The value is cut out by positions, so the checks
// are the cut itself, written out again from the rule, and that it never reaches outside
// the chunk's text.
#include "FuzzCheck.h"
#include "ParamCommands.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// The rule with 1-based positions, as the device documentation gives it.
std::optional<QString> referenceReply(const QString &text)
{
    if (!text.contains(QLatin1Char('$')))
        return std::nullopt;
    const qsizetype p = text.indexOf(QLatin1Char('=')) + 1;     // 0 if none
    const qsizetype q = text.indexOf(QStringLiteral("\r\n")) + 1; // 0 if none
    QString value;
    for (qsizetype pos = p + 1; pos <= q - 1; ++pos)
        value += text.at(pos - 1);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray chunk(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = chunkReplyText(chunk);
    // NUL bytes are text like any other: none may end the text early.
    FUZZ_CHECK(text.count(QChar(0)) == chunk.count('\0'));

    const std::optional<QString> value = parseReply(text);
    FUZZ_CHECK(value.has_value() == text.contains(QLatin1Char('$')));
    if (value) {
        FUZZ_CHECK(text.contains(*value));
        FUZZ_CHECK(!value->contains(QStringLiteral("\r\n")));
        FUZZ_CHECK(*value == *referenceReply(text));
    }

    // Split into lines, each reply's value and address come from its own line.
    const QVector<ParamReply> replies = paramReplies(text);
    if (!text.contains(QLatin1Char('$')))
        FUZZ_CHECK(replies.isEmpty());
    FUZZ_CHECK(replies.size() <= std::max<qsizetype>(1, text.count(QStringLiteral("\r\n"))));
    for (const ParamReply &r : replies) {
        FUZZ_CHECK(text.contains(r.value) && !r.value.contains(QStringLiteral("\r\n")));
        FUZZ_CHECK(r.addressText.isEmpty() || text.contains(QLatin1Char('$') + r.addressText + QLatin1Char('=')));
        FUZZ_CHECK(!r.address || QString::number(*r.address) == QString::number(r.addressText.toLongLong()));
    }
    return 0;
}
