// Any bytes read as a parameter-set file. What the reader takes must come back unchanged from
// the program's own writer, whatever the texts hold: quotes, commas, line breaks, a leading "#",
// "=" or apostrophe.
#include "FuzzCheck.h"
#include "ParamSetFile.h"

#include <cstddef>
#include <cstdint>
#include <variant>

namespace {

bool sameRows(const QList<ParamSetRow> &a, const QList<ParamSetRow> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].page != b[i].page || a[i].caption != b[i].caption || a[i].addr != b[i].addr
            || a[i].value != b[i].value)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto parsed = parseParamSet(bytes);
    if (const auto *error = std::get_if<QString>(&parsed)) {
        FUZZ_CHECK(!error->isEmpty());
        return 0;
    }
    const ParamSetFile &file = std::get<ParamSetFile>(parsed);
    const QByteArray written = writeParamSet(ParamSetInfo{QStringLiteral("a\n#b"), QStringLiteral("=p"), {}},
                                             file.rows);
    const auto again = parseParamSet(written);
    FUZZ_CHECK(std::holds_alternative<ParamSetFile>(again));
    FUZZ_CHECK(sameRows(std::get<ParamSetFile>(again).rows, file.rows));
    return 0;
}
