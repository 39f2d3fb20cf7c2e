// The old record each symbol of a library came from, found through the
// migration's index file and old files exactly as render pairs them for its
// gallery (CmdRender.cpp), for commands that name a symbol's origin.
#pragma once

#include "MarkweaveObserver.h"
#include "orvane/LibFile.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// For each symbol, in order, "FILE record N" or "FILE style S sub-style U"
// (FILE the old file's name without its folder), or empty when no index line
// pairs it with an old record. `inputs` in the order convert took them;
// `workLimit` as for DecodeOldLibrary. False with `error` set when the index
// file or an old file cannot be read.
bool DescribeOldSources(const std::string& indexPath, const std::vector<std::pair<MW_INPUT_KIND, std::string>>& inputs,
                        uint64_t workLimit, const std::vector<orvane::StoredSymbol>& symbols,
                        std::vector<std::string>& from, std::string& error);
