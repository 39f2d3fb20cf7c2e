// Encodes the description field by field, little-endian.
#include "support/SubgraphWriter.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace mwtest {

namespace {

// Going through uint16_t keeps the shift free of sign extension: -2 becomes 0xFFFE and is written
// as FE FF.
void Put16(std::vector<uint8_t>& out, int16_t v) {
    const uint16_t u = static_cast<uint16_t>(v);
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t u) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((u >> (8 * i)) & 0xFF));
}

// Takes the float's bits with memcpy, which no aliasing rule forbids, and leaves the byte order to
// Put32: 1.0f is 0x3F800000 and comes out as 00 00 80 3F.
void PutF32(std::vector<uint8_t>& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    Put32(out, u);
}

// Lays a record out as two counts, 10 bytes for each element, then 2 for each part length and 4
// for each float. One element with one part of two points takes 4 + 10 + 2 + 16 = 32 bytes. A
// count override changes just the number written; the lists still go out whole, so the record's
// real length stays known to SubgraphBytes.
std::vector<uint8_t> RecordBytes(const SgRecord& r) {
    std::vector<uint8_t> out;
    Put16(out, r.elemCount.value_or(static_cast<int16_t>(r.elements.size())));
    Put16(out, r.floatCount.value_or(static_cast<int16_t>(r.floats.size())));
    for (const SgElement& e : r.elements) {
        Put16(out, e.type);
        Put16(out, e.fill);
        Put16(out, e.line);
        Put16(out, e.width);
        Put16(out, e.parts);
    }
    for (int16_t len : r.partLengths) Put16(out, len);
    for (float f : r.floats) PutF32(out, f);
    return out;
}

// A small reproducible generator (xorshift).
struct Rng {
    // Must not be 0: the shifts and xors would then give 0 for ever.
    uint32_t s;
    uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // From 0 to 0.9999 in steps of 1/10000, so 1 itself does not occur.
    float Unit() { return static_cast<float>(Next() % 10000) / 10000.0f; }
};

}  // namespace

SgRecord SgRecordOf(std::vector<SgElement> elements, std::vector<int16_t> partLengths, std::vector<float> floats) {
    SgRecord r;
    r.elements = std::move(elements);
    r.partLengths = std::move(partLengths);
    r.floats = std::move(floats);
    return r;
}

SgFile SgFileOf(bool patterns, std::vector<SgRecord> records) {
    SgFile f;
    f.patterns = patterns;
    f.records = std::move(records);
    for (size_t i = 0; i < f.records.size(); ++i) f.entries.push_back({static_cast<int>(i), 0});
    return f;
}

// Encodes the records first, because the index stands ahead of them and needs their offsets. With
// one entry the index takes 8 bytes in a point-symbol file and 12 in a pattern file, and the first
// record starts right there.
std::vector<uint8_t> SubgraphBytes(const SgFile& file, std::vector<int32_t>* recordOffsets) {
    const size_t entrySize = file.patterns ? 6 : 4;
    // One slot more than there are entries, for the head. The size follows the entries really
    // written, so overriding slotCount moves no record.
    const size_t indexSize = entrySize * (file.entries.size() + 1);
    std::vector<std::vector<uint8_t>> bodies;
    std::vector<int32_t> offsets;
    size_t at = indexSize;
    for (const SgRecord& r : file.records) {
        bodies.push_back(RecordBytes(r));
        offsets.push_back(static_cast<int32_t>(at));
        at += bodies.back().size();
    }
    std::vector<uint8_t> out;
    out.reserve(at);
    Put16(out, file.slotCount.value_or(static_cast<int16_t>(file.entries.size() + 1)));
    while (out.size() < entrySize) out.push_back(0xEE);  // the rest of slot 0 is never read
    for (const SgEntry& e : file.entries) {
        // An entry naming a record past the end of the list makes at() throw std::out_of_range. A
        // raw offset is written as it stands, even one outside the file.
        Put32(out, static_cast<uint32_t>(e.record >= 0 ? offsets.at(static_cast<size_t>(e.record)) : e.rawOffset));
        if (file.patterns) Put16(out, 0x7777);  // the 2 bytes the conversion does not use
    }
    for (const auto& b : bodies) out.insert(out.end(), b.begin(), b.end());
    // Cutting comes last and can only shorten: a cutTo beyond the image changes nothing. The
    // reported offsets stay those of the whole image and may lie past the cut.
    if (file.cutTo && *file.cutTo < out.size()) out.resize(*file.cutTo);
    if (recordOffsets) *recordOffsets = offsets;
    return out;
}

size_t WriteSubgraphFile(const std::string& path, const SgFile& file) {
    const std::vector<uint8_t> bytes = SubgraphBytes(file);
    std::ofstream os(path, std::ios::binary | std::ios::trunc);
    os.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!os) throw std::runtime_error("cannot write " + path);
    return bytes.size();
}

std::vector<uint8_t> AmbiguousSubgraphBytes(const SgRecord& record) {
    // Bytes 6 and 7 are the high half of the point-symbol offset and the low
    // half of the pattern offset at once: 0x0001 0x1000 and 0x0001 0x0001.
    constexpr size_t kPointRecord = 0x00011000, kPatternRecord = 0x00010001;
    const std::vector<uint8_t> rec = RecordBytes(record);
    // The later copy, the point-symbol one, sets the size; whatever neither copy nor the head
    // covers stays zero.
    std::vector<uint8_t> out(kPointRecord + rec.size(), 0);
    // Read as point symbols, bytes 4 to 7 (00 10 01 00) are the one entry. Read as patterns, bytes
    // 0 to 5 are slot 0 and bytes 6 to 9 (01 00 01 00) are the entry's offset.
    const uint8_t head[] = {2, 0, 0, 0, 0x00, 0x10, 0x01, 0x00, 0x01, 0x00, 0, 0};
    std::memcpy(out.data(), head, sizeof head);
    // The two places are 69632 - 65537 = 4095 bytes apart. A longer record would have the end of
    // its first copy overwritten by the second.
    if (kPatternRecord + rec.size() > kPointRecord) throw std::invalid_argument("the record is too long for both places");
    std::memcpy(out.data() + kPatternRecord, rec.data(), rec.size());
    std::memcpy(out.data() + kPointRecord, rec.data(), rec.size());
    return out;
}

// The text of the file hangs on the order of the draws: one more or one fewer call of Next()
// changes everything generated after it.
SgFile GenerateSubgraphFile(bool patterns, int nRecords, int nElements, uint32_t seed) {
    // Seed 0 would stall the generator, so it gives the same file as seed 1.
    Rng rng{seed ? seed : 1};
    std::vector<SgRecord> records;
    records.reserve(static_cast<size_t>(nRecords));
    for (int r = 0; r < nRecords; ++r) {
        SgRecord rec;
        for (int e = 0; e < nElements; ++e) {
            SgElement el;
            el.type = static_cast<int16_t>(rng.Next() % 7);
            el.fill = static_cast<int16_t>(rng.Next() % 16);
            el.line = static_cast<int16_t>(rng.Next() % 16);
            el.width = static_cast<int16_t>(rng.Next() % 33);
            // Types 3 to 6 carry six floats and no parts; types 0 to 2 carry 1 to 3 parts of 2 to
            // 7 points, at two floats a point.
            if (el.type >= 3) {
                el.parts = 0;
                // A braced list is evaluated from left to right, which keeps these three draws in
                // a fixed order.
                const float c[6] = {rng.Unit(), rng.Unit(), rng.Unit() * 0.2f, 0.0f, 90.0f, 0.0f};
                rec.floats.insert(rec.floats.end(), c, c + 6);
            } else {
                el.parts = static_cast<int16_t>(1 + rng.Next() % 3);
                for (int p = 0; p < el.parts; ++p) {
                    const int16_t len = static_cast<int16_t>(2 + rng.Next() % 6);
                    rec.partLengths.push_back(len);
                    for (int k = 0; k < 2 * len; ++k) rec.floats.push_back(rng.Unit());
                }
            }
            rec.elements.push_back(el);
        }
        records.push_back(std::move(rec));
    }
    return SgFileOf(patterns, std::move(records));
}

}  // namespace mwtest
