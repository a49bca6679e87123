#pragma once

#include <QString>
#include <QtGlobal>

// Polling settings of one auto-read page.
struct TAutoRead
{
    QString protocol;
    qint32 equAddr = 0;
    qint32 startReg = 0;
    qint32 regLen = 0;
};
