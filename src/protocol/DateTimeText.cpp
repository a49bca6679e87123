/*
 * Builds date and time texts in a fixed field order with the separators of a locale.
 * separatorsOf() picks these from the locale's short formats, and the text functions set them
 * between zero-padded numbers; the order of fields and the 24-hour clock do not follow the locale.
 */
#include "DateTimeText.h"

namespace {

// Quotes and blanks in a format are not separators: "d'.'M" quotes its dot,
// and "h:mm AP" has a blank before the day period.
QChar firstSeparator(const QString &format, QChar fallback)
{
    // "dd.MM.yyyy" gives the dot and "h:mm AP" the colon; a format without any separator ends in
    // the fallback.
    for (const QChar c : format) {
        if (c.isLetter() || c == QLatin1Char('\'') || c.isSpace())
            continue;
        return c;
    }
    return fallback;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

DateTimeSeparators separatorsOf(const QLocale &locale)
{
    const DateTimeSeparators defaults;
    DateTimeSeparators s;
    s.date = firstSeparator(locale.dateFormat(QLocale::ShortFormat), defaults.date);
    s.time = firstSeparator(locale.timeFormat(QLocale::ShortFormat), defaults.time);
    const QString point = locale.decimalPoint();
    // A decimal point that is not exactly one QChar does not fit the field, so the default stands.
    s.decimal = point.size() == 1 ? point.at(0) : defaults.decimal;
    return s;
}

DateTimeSeparators systemSeparators()
{
    return separatorsOf(QLocale::system());
}

QString timeText(const QTime &t, const DateTimeSeparators &s)
{
    return twoDigits(t.hour()) + s.time + twoDigits(t.minute()) + s.time + twoDigits(t.second());
}

QString dateTimeText(const QDateTime &t, const DateTimeSeparators &s)
{
    const QDate d = t.date();
    return QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')) + s.date + twoDigits(d.month())
        + s.date + twoDigits(d.day()) + QLatin1Char(' ') + timeText(t.time(), s);
}
