// `markweave convert --report FILE`: the run as JSON (docs/report.md).
#pragma once

#include "tools/markweave/ConvertRun.h"

#include <optional>
#include <string>
#include <vector>

struct RunVerdict {
    std::string out;
    std::string index;              // empty: none
    std::optional<int> libId;
    bool strict = false;
    bool saved = false;             // the library file was written
    bool saveTried = false;
    std::string saveError;
    bool indexPlaced = false;       // the index file stands at its path
    int exitCode = 0;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

// The report document, pretty-printed.
std::string ComposeReport(const RunVerdict& verdict, const std::vector<InputRun>& inputs);
