#pragma once

#include <QString>
#include <QtGlobal>

// Integer attribute syntax:
//   [blanks][+|-][$ | 0x | 0X]digits
// Leading spaces/tabs are allowed, trailing ones are not. Decimal values must lie in
// -2147483648..2147483647. Hexadecimal without a sign may go up to $FFFFFFFF and is taken
// as the 32-bit pattern ("$FFFFFFFF" is -1), so register dumps can be pasted as they are;
// with a sign ("-$1F" is -31) the digits are a plain magnitude held to the decimal range.
enum class ConfigIntegerStatus { Ok, NotAnInteger, OutOfRange };

struct ConfigIntegerResult
{
    ConfigIntegerStatus status = ConfigIntegerStatus::NotAnInteger;
    qint32 value = 0;
};

ConfigIntegerResult parseConfigIntegerDetailed(const QString &text);
