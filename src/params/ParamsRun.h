#pragma once

#include "ParamsOptions.h"

// Runs one command; returns the exit status: 0 all done or no difference, 1 rows differ, failed
// or went unanswered, 2 a usage, config, port or file error (its one line already on stderr).
int runParams(const ParamsOptions &options);
