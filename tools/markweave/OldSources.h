// The old record each symbol of a library came from, found through the
// migration's index file and old files: the gallery (render) draws it beside
// the symbol and lists what was not converted, export names it.
//
// Inputs convert in order, and each writes one index line per record that
// converts, so the lines of a kind follow the converting records of that
// kind's inputs in order. The old files are decoded by the conversions' own
// readers (OldRecords.h).
#pragma once

#include "MarkweaveObserver.h"
#include "orvane/LibFile.h"
#include "tools/markweave/OldRecords.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A path without its folder (after its last / or \).
std::string BaseName(const std::string& path);

// One line of an index file: its kind (1 point, 2 pattern, 3 line style),
// the old index (b = -1) or style and sub-style, and the new id.
struct IndexLine {
    int kind;
    int a, b;
    int32_t id;
};

// The index file's lines as the lookups read them (symindex/IndexReader.h).
// False with `error` set when the file cannot be read.
bool ReadIndex(const std::string& path, std::vector<IndexLine>& lines, std::string& error);

// The index file's kind of a symbol's kind (0 for one it does not know).
int IndexKindOf(uint16_t wKind);

// "record N", or "style S sub-style U" of a line-style file.
std::string RecordName(const OldLibrary& lib, const OldRecord& r);

struct OldSource {
    const OldLibrary* lib = nullptr;
    const OldRecord* rec = nullptr;
};

// A record whose symbol the library refused: its new id was held already.
struct RefusedSource {
    OldSource source;
    int32_t id = 0;
};

// The old records paired with the symbols, by the index file's kind and the
// new id, and those the library refused.
struct Pairing {
    std::map<std::pair<int, int32_t>, OldSource> byId;
    std::vector<RefusedSource> refused;

    // The old record of `sym`, or null.
    const OldSource* Of(const orvane::StoredSymbol& sym) const;
};

// The old files of a migration decoded, one OldLibrary each in the order
// given; `workLimit` as for DecodeOldLibrary. False with `error` set (as
// DecodeFailure words it) at the first that is not decoded.
bool DecodeOldFiles(const std::vector<std::pair<MW_INPUT_KIND, std::string>>& inputs, uint64_t workLimit,
                    std::vector<OldLibrary>& olds, std::string& error);

// Pairs index lines with the old records that wrote them. A library refuses
// a symbol whose id it already holds, and the refused symbol's line stays:
// the first line that names an id is the symbol the library holds, a later
// one names a refused record (a second line-style input's style 1 sub-style
// 0, whose id is always 0).
Pairing PairWithIndex(const std::vector<OldLibrary>& olds, const std::vector<IndexLine>& lines);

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
// judged one at a time, none kept. False with `error` set when the index
// file or an old file cannot be read.
bool DescribeOldSources(const std::string& indexPath, const std::vector<std::pair<MW_INPUT_KIND, std::string>>& inputs,
                        uint64_t workLimit, OldOrigins& origins, std::string& error);

// The origin of `sym`, or null.
const OldOrigin* OriginOf(const OldOrigins& origins, const orvane::StoredSymbol& sym);
