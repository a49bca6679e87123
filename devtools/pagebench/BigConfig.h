#pragma once

#include <QByteArray>

// A config.xml far larger than a real device needs: rows spread over pages of
// all three kinds (parameter, fixed command, auto-read), in turn.
struct BigConfig
{
    int rows = 2000;
    int pages = 40;

    // Pages of each kind, in the order parameter, fixed, auto-read.
    int pagesOfKind(int kind) const;
    QByteArray xml() const;
};
