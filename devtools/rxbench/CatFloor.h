#pragma once

#include "RxOptions.h"

// The floor under a case: the same writer plan into a pty whose slave a real
// `cat > /dev/null` reads. Prints cat's CPU % of one core and the MB/s the
// writer got through, then a summary row. Runs without Qt's event loop.
// Returns the exit code of the run.
int runCatFloor(const RxOptions &options, const RxCase &rxCase);
