// Writes old point-symbol and pattern files from a description, for the
// tests and the benchmark (no GoogleTest here). A file is an index of
// entries, each naming a record by its place in the list of records or by a
// raw offset, followed by the records themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mwtest {

struct SgElement {
    int16_t type = 0;
    int16_t fill = 0;
    int16_t line = 0;
    int16_t width = 0;
    int16_t parts = 0;  // nPartCount
};

// One record. The counts default to the sizes of the lists; set them to
// write a record whose counts contradict its contents.
struct SgRecord {
    std::vector<SgElement> elements;
    std::vector<int16_t> partLengths;
    std::vector<float> floats;
    std::optional<int16_t> elemCount;
    std::optional<int16_t> floatCount;
};

// An index entry: the record at place `record` of the file's list, or, when
// record is negative, the raw offset.
struct SgEntry {
    int record = -1;
    int32_t rawOffset = 0;
};

struct SgFile {
    bool patterns = false;        // 6-byte index entries instead of 4
    std::vector<SgRecord> records;
    std::vector<SgEntry> entries;  // entry 1, 2, ... (slot 0 is the head)
    std::optional<int16_t> slotCount;  // default: entries + 1
    std::optional<size_t> cutTo;       // keep only this many bytes of the image
};

// A record of these elements, part lengths and floats, with matching counts.
SgRecord SgRecordOf(std::vector<SgElement> elements, std::vector<int16_t> partLengths, std::vector<float> floats);

// A file whose entry i names record i - 1, for the records given.
SgFile SgFileOf(bool patterns, std::vector<SgRecord> records);

// The bytes of the file, and where each record starts in them.
std::vector<uint8_t> SubgraphBytes(const SgFile& file, std::vector<int32_t>* recordOffsets = nullptr);

// Writes the file; returns its size.
size_t WriteSubgraphFile(const std::string& path, const SgFile& file);

// Bytes that read as one sound record in both layouts: slot count 2, the
// point-symbol entry (bytes 4 to 7) naming offset 69632 and the pattern
// entry (bytes 6 to 11) naming 65537, each with a record of `record`. A
// file that cannot be told by its bytes to be the one kind or the other.
std::vector<uint8_t> AmbiguousSubgraphBytes(const SgRecord& record);

// A generated file of nRecords records with about nElements elements each,
// a mix of every element type, reproducible from seed (for the benchmark).
SgFile GenerateSubgraphFile(bool patterns, int nRecords, int nElements, uint32_t seed);

}  // namespace mwtest
