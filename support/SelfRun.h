#pragma once

#include <QString>
#include <QStringList>

// Writes text to stdout now, so it keeps its place among a child's lines.
void printNow(const QString &text);

// Runs this program again with arguments, its stderr passed through, and waits
// for it: each measured run gets a fresh process. The child's stdout lines that
// start with tag come back in tagged without it; the others are printed here.
// False, and a line saying so, when the run failed.
bool runSelf(const QStringList &arguments, const QString &tag, QStringList *tagged);
