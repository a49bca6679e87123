/*
 * Parses an integer attribute in one pass from left to right: blanks, sign, base prefix, digits.
 * The digits build an unsigned 64-bit magnitude, and only then do sign and base decide which
 * 32-bit range applies.
 */
#include "ConfigInteger.h"
#include "ConfigReader.h"

#include <limits>

namespace {

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int value = -1;
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (base == 16 && u >= u'a' && u <= u'f')
        value = u - u'a' + 10;
    else if (base == 16 && u >= u'A' && u <= u'F')
        value = u - u'A' + 10;
    return value;
}

} // namespace

ConfigIntegerResult parseConfigIntegerDetailed(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;

    bool hasSign = false;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        hasSign = true;
        negative = text[i] == u'-';
        ++i;
    }

    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }

    // Nothing is left for "", "-", "$" or "0x"; the default result means NotAnInteger.
    if (i == n)
        return {};

    // Every character is checked before the range, so "99999999999a" is reported as
    // not an integer rather than as too large.
    constexpr quint64 patternMax = 0xFFFFFFFFu;
    quint64 magnitude = 0;
    bool tooLarge = false;
    for (; i < n; ++i) {
        const int digit = digitValue(text[i], base);
        if (digit < 0)
            return {};
        // Adding stops once the limit is passed, so a long run of digits cannot overflow 64 bits,
        // while the loop still checks the remaining characters. A trailing blank fails as a
        // non-digit.
        if (!tooLarge) {
            magnitude = magnitude * quint64(base) + quint64(digit);
            tooLarge = magnitude > patternMax;
        }
    }

    const ConfigIntegerResult outOfRange{ConfigIntegerStatus::OutOfRange, 0};
    if (tooLarge)
        return outOfRange;

    constexpr quint64 positiveMax = quint64(std::numeric_limits<qint32>::max());
    // Bare hexadecimal keeps its bit pattern: "$80000000" becomes -2147483648, whereas
    // "+$80000000" goes on to the range check and is OutOfRange.
    if (base == 16 && !hasSign)
        return {ConfigIntegerStatus::Ok, qint32(quint32(magnitude))};
    if (negative) {
        // The negative side reaches one further, so "-2147483648" passes and "-2147483649" does
        // not.
        if (magnitude > positiveMax + 1)
            return outOfRange;
        // Negated in 64 bits because 2147483648 itself does not fit in qint32.
        return {ConfigIntegerStatus::Ok, qint32(-qint64(magnitude))};
    }
    if (magnitude > positiveMax)
        return outOfRange;
    return {ConfigIntegerStatus::Ok, qint32(magnitude)};
}

std::optional<qint32> parseConfigInteger(const QString &text)
{
    const ConfigIntegerResult result = parseConfigIntegerDetailed(text);
    if (result.status != ConfigIntegerStatus::Ok)
        return std::nullopt;
    return result.value;
}
