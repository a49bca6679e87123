#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reads and writes for tests and tools that only care whether the bytes got there.

// The file's bytes; empty when it cannot be opened, so a missing file reads as an empty one.
QByteArray readFile(const QString &path);
// Replaces the file; false unless every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes);
