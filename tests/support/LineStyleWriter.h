// A small writer of the old line-style format, for test fixtures and
// benchmarks. It lays out the style table, then every style's sub-style
// table, then every blob, and fills in the offsets and sizes; each of them
// can be overridden to build a malformed file on purpose. No GoogleTest here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mwtest {

struct LsElem {
    int8_t type = 0;        // cType: kind, plus 32 when coloured
    int8_t width = 1;       // cWidthIndex
    int16_t points = 0;     // nPoints (areas)
    int16_t coord = 0;      // nCoordIndex
};

struct LsBlob {
    std::optional<int16_t> elementCount;  // nElements; default: elems.size()
    std::vector<LsElem> elems;
    std::vector<float> floats;
    std::vector<uint8_t> tail;            // raw bytes after the floats

    std::vector<uint8_t> Encode() const;
};

struct LsSub {
    LsBlob blob;
    std::optional<int32_t> blobOffset;    // lBlobOffset; default: where the blob is written
    std::optional<int16_t> blobSize;      // nBlobSize; default: the encoded blob's length
};

struct LsStyle {
    std::vector<LsSub> subs;
    std::optional<int32_t> subTable;      // lSubTable; default: where the table is written
    std::optional<int16_t> subCount;      // nSubCount; default: subs.size()
};

struct LineStyleFile {
    std::vector<LsStyle> styles;          // styles[0] is style 1
    std::optional<int16_t> slotCount;     // default: styles.size() + 1
    uint8_t headerRest[4] = {0, 0, 0, 0}; // bytes 2 to 5 of slot 0
    std::optional<std::size_t> cutTo;     // cut the file to this many bytes

    std::vector<uint8_t> Encode() const;
    void Write(const std::string& path) const;
};

// Element helpers: the type code for a kind, coloured or not.
inline int8_t LsType(int kind, bool coloured = false) { return static_cast<int8_t>(kind + (coloured ? 32 : 0)); }

// A file of one style with one sub-style holding `blob` (style 1, sub 0).
LineStyleFile OneSubStyle(const LsBlob& blob);

// A blob of one plain segment, (0, 5000) to (1, 5000): a sub-style that converts.
LsBlob SegmentBlob();

// `styles` styles of `subs` such sub-styles each.
LineStyleFile SegmentStyles(int styles, int subs);

}  // namespace mwtest
