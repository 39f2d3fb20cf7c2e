// The old record each symbol of a library came from, found through the
// migration's index file and old files exactly as render pairs them for its
// gallery (CmdRender.cpp), for commands that name a symbol's origin.
#pragma once

#include "MarkweaveObserver.h"
#include "orvane/LibFile.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The old record each symbol came from, by the index file's kind (1 point,
// 2 pattern, 3 line style) and the new id.
struct OldOrigin {
    std::string from;  // "FILE record N" or "FILE style S sub-style U" (FILE without its folder)
    size_t input = 0;  // which of the inputs it is in
};
using OldOrigins = std::map<std::pair<int, int32_t>, OldOrigin>;

// The origins of the symbols that an index line pairs with an old record.
// `inputs` in the order convert took them; `workLimit` as for
// DecodeOldLibrary. False with `error` set when the index file or an old
// file cannot be read.
bool DescribeOldSources(const std::string& indexPath, const std::vector<std::pair<MW_INPUT_KIND, std::string>>& inputs,
                        uint64_t workLimit, OldOrigins& origins, std::string& error);

// The origin of `sym`, or null.
const OldOrigin* OriginOf(const OldOrigins& origins, const orvane::StoredSymbol& sym);
