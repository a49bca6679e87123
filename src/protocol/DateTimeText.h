#pragma once

#include <QChar>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

// Separators the user's regional settings ask for in date and time texts.
struct DateTimeSeparators
{
    QChar date = QLatin1Char('/');
    QChar time = QLatin1Char(':');
    QChar decimal = QLatin1Char('.');
};

// Separators of the given locale: the first separator character of its short
// date and short time formats, and its decimal point. A part that has none
// keeps the default ('/', ':', '.').
DateTimeSeparators separatorsOf(const QLocale &locale);

// separatorsOf(QLocale::system()).
DateTimeSeparators systemSeparators();

// "YYYY/MM/DD HH:MM:SS" (24-hour clock), with s.date and s.time as separators.
QString dateTimeText(const QDateTime &t, const DateTimeSeparators &s);

// "HH:MM:SS" (24-hour clock), with s.time as separator.
QString timeText(const QTime &t, const DateTimeSeparators &s);
