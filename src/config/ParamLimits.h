#pragma once

#include "PageRows.h"

#include <QString>

// What a value of a parameter row may be, from the row's min, max and options: the one check the
// window, parameter sets, serialdesk-params and the virtual device hold to, for ASCII and MODBUS
// rows alike. Window-free. A row without limits takes any value.

bool hasLimits(const PageRow &row);

// The option value matches by number ("1", "1.0" and "+1" are one value); -1 when value is no
// number or no option's.
int optionIndex(const PageRow &row, const QString &value);

// "1 奇校验": how an option shows in the drop-down.
QString optionLabel(const ParamOption &option);

// What the row allows, for messages and tooltips: "1～8", "≥ 1", or its options listed.
QString limitsText(const PageRow &row);

// Why value may not be written to the row, empty when it may. Only the row's limits are judged
// here; whether the command can carry the text at all is checkWriteValue's.
QString writeLimitFault(const PageRow &row, const QString &value);
// The same for a number, e.g. a MODBUS row's value as scaled for the user.
QString writeLimitFault(const PageRow &row, double value);

// The mark a value read from the device gets (it is shown all the same: the device's word
// counts), empty for one within the limits and for no value at all.
QString readLimitMark(const PageRow &row, const QString &value);
