// The summary of one input of `markweave convert` on the error stream, made
// from what the converter told of it (see converter/MigrationRun.h).
#pragma once

#include "converter/Migration.h"

#include <ostream>

// One line per input (for line styles, a line and its details); with
// verbose, first one line for every record that was skipped or refused.
void PrintSummary(std::ostream& err, const InputRun& in, bool verbose);
