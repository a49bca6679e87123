#pragma once

#include "DeviceConfig.h"
#include "PageRows.h"

#include <QByteArray>
#include <QMap>
#include <QMultiHash>
#include <QRegularExpression>
#include <QVector>

#include <optional>

// The ASCII side of the device: parameters by address and the fixed commands.
// A line is what arrived before CR LF; every answer ends CR LF:
//   "$GETP=<addr>#"          -> "$<addr>=<value>"
//   "$SETP=<addr>,<value>#"  -> "OK" (value: everything after the first comma
//                               up to the final "#", at least one byte)
//   a fixed command          -> "OK" ("[NOW]", any case, stands for any text)
//   anything else            -> "ERR" (also an address the config does not list)
class ParamResponder
{
public:
    explicit ParamResponder(const DeviceConfig &config);

    // limitFault: set for a $SETP whose value lies outside a row's min/max or options (it is
    // taken all the same, as a device without such checks would): the tool should never send one.
    QByteArray reply(const QByteArray &line, QString *limitFault = nullptr);

    std::optional<QByteArray> value(qint32 addr) const;

    // Before any SETP a parameter holds ten times its address, so the window
    // shows a different, recognisable number in every row.
    static QByteArray initialValue(qint32 addr);

    static const QByteArray &ok();
    static const QByteArray &err();

private:
    std::optional<QByteArray> paramReply(const QByteArray &line, QString *limitFault);
    bool isFixedCommand(const QByteArray &line) const;

    QMap<qint32, QByteArray> m_values;
    QVector<QRegularExpression> m_fixedCommands;
    QMultiHash<qint32, PageRow> m_limitedRows; // by address: the parameter rows with limits
};
