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

// The old record a symbol came from: the index file's kind (1 point, 2
// pattern, 3 line style) and new id, which of the inputs it is in, and its
// record (a line style's style and sub-style). A few bytes a symbol, so that
// a library of any size keeps them all.
struct OldOrigin {
    int32_t kind = 0;
    int32_t id = 0;
    uint32_t input = 0;
    int16_t nIndex = 0;
    int16_t nSub = -1;
};
struct OldOrigins {
    std::vector<std::string> files;  // each input's name without its folder
    std::vector<bool> lineFiles;     // each input's: a line-style file
    std::vector<OldOrigin> byId;     // by kind, then id; one for each id
};
// "FILE record N" or "FILE style S sub-style U".
std::string OriginText(const OldOrigins& origins, const OldOrigin& origin);

// The origins of the symbols that an index line pairs with an old record.
// `inputs` in the order convert took them; `workLimit` as for
// DecodeOldLibrary. The old files are read one at a time and their records
// judged one at a time, none kept. False with `error` set when the index file or an old
// file cannot be read.
bool DescribeOldSources(const std::string& indexPath, const std::vector<std::pair<MW_INPUT_KIND, std::string>>& inputs,
                        uint64_t workLimit, OldOrigins& origins, std::string& error);

// The origin of `sym`, or null.
const OldOrigin* OriginOf(const OldOrigins& origins, const orvane::StoredSymbol& sym);
