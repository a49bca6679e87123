#pragma once

#include "Modbus.h"

#include <QMap>
#include <QString>

// What became of one page's polls since the line was opened. Every request ends in
// one of good, noAnswer, a refusal or an exception (the one on the line has not yet);
// late answers and busy ticks are counted beside them.
struct ModbusPageCounters
{
    int requests = 0;
    int good = 0;
    int noAnswer = 0;      // late answers included: they came too late to count
    int late = 0;
    int busy = 0;          // ticks skipped while an answer could still be on the line
    int crc = 0;
    int length = 0;        // frame lengths, and byte counts that disagree with them
    int address = 0;
    int function = 0;
    int byteCount = 0;     // sound frames with another number of registers than asked
    QMap<int, int> exceptions;  // by code
    QString last;          // the latest trouble, as the tooltip shows it

    int exceptionCount() const;
    // Counts a refusal of fault's kind; false for faults that are no refusal.
    bool countRefusal(ResponseFault fault, int delta = 1);
};

// "请求 120 · 正常 117 · 无应答 2 · 校验错 1 · 异常 0 · 最近：02 非法数据地址"; the other
// refusals, late answers and busy ticks appear once they happened.
QString pollCountersText(const ModbusPageCounters &counters);
// The same in English for the log.
QString pollCountersLogText(const ModbusPageCounters &counters);
// "02 非法数据地址"; the code alone when it has no standard name.
QString exceptionDisplayText(int code);
// "校验错", "长度错"... for a refusal.
QString refusalDisplayText(ResponseFault fault);
