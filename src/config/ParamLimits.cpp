/*
 * Judges a value against a row's options or its min and max, and words the result for the user.
 * The string form of writeLimitFault makes the decision; the number form and readLimitMark hand
 * their values to it, so reading and writing follow the same rules.
 */
#include "ParamLimits.h"

#include "ConfigReader.h"

#include <QCoreApplication>

namespace {

// Shown in the window and by serialdesk-params; their English is filed under "ParamLimits".
struct LimitText
{
    Q_DECLARE_TR_FUNCTIONS(ParamLimits)
};

// parseConfigNumber takes no blanks, so those around the value are cut off first.
std::optional<double> numberOf(const QString &value)
{
    return parseConfigNumber(value.trimmed());
}

} // namespace

bool hasLimits(const PageRow &row)
{
    return row.min || row.max || !row.options.isEmpty();
}

int optionIndex(const PageRow &row, const QString &value)
{
    const std::optional<double> number = numberOf(value);
    if (!number)
        return -1;
    for (int i = 0; i < row.options.size(); ++i)
        if (row.options.at(i).number == *number)
            return i;
    return -1;
}

QString optionLabel(const ParamOption &option)
{
    return option.value + QLatin1Char(' ') + option.text;
}

QString limitsText(const PageRow &row)
{
    if (!row.options.isEmpty()) {
        QStringList labels;
        for (const ParamOption &option : row.options)
            labels << optionLabel(option);
        return labels.join(LimitText::tr("，"));
    }
    if (row.min && row.max)
        return LimitText::tr("%1～%2").arg(row.minText, row.maxText);
    if (row.min)
        return LimitText::tr("≥ %1").arg(row.minText);
    if (row.max)
        return LimitText::tr("≤ %1").arg(row.maxText);
    return QString();
}

QString writeLimitFault(const PageRow &row, const QString &value)
{
    // Options decide alone: when a row has them, min and max are not looked at.
    if (!row.options.isEmpty()) {
        if (optionIndex(row, value) < 0)
            return LimitText::tr("值“%1”不是可选的值（%2）").arg(value, limitsText(row));
        return QString();
    }
    if (!row.min && !row.max)
        return QString();
    const std::optional<double> number = numberOf(value);
    if (!number)
        return LimitText::tr("值“%1”不是数字（允许的范围：%2）").arg(value, limitsText(row));
    // Both bounds are themselves allowed: with 1～8, 8 passes and 8.5 does not.
    if ((row.min && *number < *row.min) || (row.max && *number > *row.max))
        return LimitText::tr("值 %1 超出允许的范围 %2").arg(value, limitsText(row));
    return QString();
}

QString writeLimitFault(const PageRow &row, double value)
{
    // 17 digits parse back to the same double; with six, 100000.4 would become 100000 and pass a
    // max of 100000.
    return writeLimitFault(row, QString::number(value, 'g', 17));
}

QString readLimitMark(const PageRow &row, const QString &value)
{
    // Without this, an empty reading on a row with limits would get a mark.
    if (value.isEmpty())
        return QString();
    return writeLimitFault(row, value);
}
