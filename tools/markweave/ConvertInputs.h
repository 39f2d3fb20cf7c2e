// One input of `markweave convert`: an old point-symbol, pattern or
// line-style file run through the converter, with its summary on the error
// stream (unless quiet).
#pragma once

#include "Markweave.h"

#include <cstdint>
#include <ostream>
#include <string>

struct ConvertContext {
    CMarkweave& converter;
    std::ostream& err;
    bool verbose = false;
    bool quiet = false;
    // The id the converter gives next, as the tool follows it across inputs
    // (the converter starts at 1).
    int32_t nextId = 1;
    // Whether a symbol under id 0 (line style 1, sub-style 0) is already in
    // the library: a second one is refused as a duplicate id.
    bool idZeroTaken = false;
};

// Each returns true when the input was converted, false with `error` set
// ("<reason>", without the path) when it could not be opened or read.
bool ConvertPointsInput(ConvertContext& ctx, const std::string& path, std::string& error);
bool ConvertPatternsInput(ConvertContext& ctx, const std::string& path, std::string& error);
bool ConvertLinesInput(ConvertContext& ctx, const std::string& path, std::string& error);
