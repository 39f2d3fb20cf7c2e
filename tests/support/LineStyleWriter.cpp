/*
 * Turns a description of styles, sub-styles and blobs into the bytes of a line-style file, low
 * byte first on any host. Encoding takes two passes: the first reserves a zeroed 6-byte entry for
 * each sub-style, the second appends the blobs and patches the entries once offsets and sizes are
 * known. An override replaces just the number written, so a false offset or count moves nothing
 * else in the image. Write stores the encoded bytes, and the functions at the end build ready-made
 * descriptions.
 */
#include "support/LineStyleWriter.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace mwtest {

namespace {

void Put16(std::vector<uint8_t>& b, std::size_t at, int16_t v) {
    const uint16_t u = static_cast<uint16_t>(v);
    b[at] = static_cast<uint8_t>(u & 0xFF);
    b[at + 1] = static_cast<uint8_t>(u >> 8);
}

void Put32(std::vector<uint8_t>& b, std::size_t at, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>((u >> (8 * i)) & 0xFF);
}

void Append16(std::vector<uint8_t>& b, int16_t v) {
    b.resize(b.size() + 2);
    Put16(b, b.size() - 2, v);
}

}  // namespace

std::vector<uint8_t> LsBlob::Encode() const {
    std::vector<uint8_t> b;
    Append16(b, elementCount ? *elementCount : static_cast<int16_t>(elems.size()));
    for (const LsElem& e : elems) {
        b.push_back(static_cast<uint8_t>(e.type));
        b.push_back(static_cast<uint8_t>(e.width));
        Append16(b, e.points);
        Append16(b, e.coord);
    }
    for (float f : floats) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        b.resize(b.size() + 4);
        Put32(b, b.size() - 4, static_cast<int32_t>(bits));
    }
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

std::vector<uint8_t> LineStyleFile::Encode() const {
    const std::size_t slots = styles.size() + 1;
    std::vector<uint8_t> b(6 * slots, 0);
    Put16(b, 0, slotCount ? *slotCount : static_cast<int16_t>(slots));
    std::memcpy(&b[2], headerRest, 4);

    // Sub-style tables, one after another, then the blobs.
    std::vector<std::size_t> tableAt(styles.size());
    // Every table gets its place before the first blob is written. With two styles of one
    // sub-style each, slots is 3, so the tables start at 18 and 24 and the first blob lands at 30.
    for (std::size_t s = 0; s < styles.size(); ++s) {
        tableAt[s] = b.size();
        b.resize(b.size() + 6 * styles[s].subs.size(), 0);
    }
    for (std::size_t s = 0; s < styles.size(); ++s) {
        const LsStyle& st = styles[s];
        Put32(b, 6 * (s + 1), st.subTable ? *st.subTable : static_cast<int32_t>(tableAt[s]));
        Put16(b, 6 * (s + 1) + 4, st.subCount ? *st.subCount : static_cast<int16_t>(st.subs.size()));
        for (std::size_t j = 0; j < st.subs.size(); ++j) {
            const LsSub& sub = st.subs[j];
            const std::vector<uint8_t> blob = sub.blob.Encode();
            // The size field is a signed 16-bit number, so a longer blob has no true size to
            // record. The check comes before the override is looked at, so blobSize does not avoid
            // it.
            if (blob.size() > 32767) throw std::length_error("line-style blob longer than 32767 bytes");
            const std::size_t at = b.size();
            b.insert(b.end(), blob.begin(), blob.end());
            const std::size_t entry = tableAt[s] + 6 * j;
            Put32(b, entry, sub.blobOffset ? *sub.blobOffset : static_cast<int32_t>(at));
            Put16(b, entry + 4, sub.blobSize ? *sub.blobSize : static_cast<int16_t>(blob.size()));
        }
    }
    // This can only shorten the image. Entries already written keep their offsets, which may then
    // point past the end.
    if (cutTo && *cutTo < b.size()) b.resize(*cutTo);
    return b;
}

void LineStyleFile::Write(const std::string& path) const {
    const std::vector<uint8_t> b = Encode();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

LineStyleFile OneSubStyle(const LsBlob& blob) {
    LineStyleFile f;
    f.styles.push_back(LsStyle{{LsSub{blob, {}, {}}}, {}, {}});
    return f;
}

LsBlob SegmentBlob() {
    LsBlob b;
    b.elems = {LsElem{0, 1, 0, 0}};
    b.floats = {0.0f, 5000.0f, 1.0f, 5000.0f};
    return b;
}

LineStyleFile SegmentStyles(int styles, int subs) {
    LineStyleFile f;
    f.styles.resize(static_cast<std::size_t>(styles));
    for (LsStyle& s : f.styles) s.subs.assign(static_cast<std::size_t>(subs), LsSub{SegmentBlob(), {}, {}});
    return f;
}

}  // namespace mwtest
