#pragma once

#include <QString>

// A program built with this project (sd_ptypeer, serialdesk-device, ...): in
// SERIALDESK_BIN when set, as it is for the tests, else beside this program.
QString builtProgramPath(const QString &name);
QString deviceProgram();
