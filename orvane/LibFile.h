// The symbol library file: encoding and decoding (docs/library-format.md).
#pragma once

#include "SymbolLib.h"
#include "platform/Files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

constexpr uint8_t kLibMagic[8] = {'M', 'W', 'S', 'Y', 'M', 'L', 'I', 'B'};
constexpr uint16_t kLibVersion = 1;

constexpr size_t kFileHeadBytes = 16;     // magic, version, reserved, symbol count
constexpr size_t kChecksumBytes = 4;
constexpr size_t kHeadBytes = 80;
constexpr size_t kItemCountBytes = 4;
constexpr size_t kItemHeaderBytes = 16;
constexpr size_t kPointBytes = 4;

// ---- Encoding, field by field, little-endian ----

inline void Store16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Store32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The 16 bytes at the start of the file (`reserved`: the field at offset
// 10, 0 in every file the component writes).
void EncodeFileHead(uint8_t* out, uint32_t symbolCount, uint16_t reserved = 0);
// The 80 bytes of a symbol head.
void EncodeHead(uint8_t* out, const SYMBOLHEAD& head);
// The 16 bytes of an item header.
void EncodeItemHeader(uint8_t* out, const SYMBOLITEM& item);
// The 4 bytes of a point.
inline void EncodePoint(uint8_t* out, SYMPOINT p) {
    Store16(out, static_cast<uint16_t>(p.x));
    Store16(out + 2, static_cast<uint16_t>(p.y));
}

// ---- A decoded library ----

struct StoredItem {
    SYMBOLITEM header;
    std::vector<SYMPOINT> points;
};

struct StoredSymbol {
    SYMBOLHEAD head;
    std::vector<StoredItem> items;
};

// The whole file image of a library (for tests and tools that build a file
// from decoded symbols; the component itself streams its save).
// `headReserved` is the file head's reserved field, as DecodeLibrary read it.
std::vector<uint8_t> EncodeLibrary(const std::vector<StoredSymbol>& symbols, uint16_t headReserved = 0);

// Decodes a file image. On failure returns false with a reason in `error`
// ("not a symbol library file", "cut short ...", "checksum mismatch",
// "duplicate id ...", ...). The file head's reserved field goes to
// *pHeadReserved when given, so that a library written again keeps it (the
// symbols' reserved bytes are kept in their records).
bool DecodeLibrary(const uint8_t* data, size_t size, std::vector<StoredSymbol>& symbols, std::string& error,
                   uint16_t* pHeadReserved = nullptr);

// Reads and decodes the library file at `path` (a plain file of at most
// 2 GiB).
bool LoadLibraryFile(const std::string& path, std::vector<StoredSymbol>& symbols, std::string& error,
                     uint16_t* pHeadReserved = nullptr);

// Reads the library file at `path` one symbol at a time, for tools whose
// output grows with the library (export, render, dump): it holds a block of
// the file, the symbol being read, and 8 bytes per symbol while Open checks
// that the ids are unique. Open refuses every file that LoadLibraryFile
// refuses, with the same reason (the checksum is checked first, over the
// whole file, before any count is trusted); Next then gives the symbols in
// file order, and Rewind starts again at the first.
class LibraryReader {
public:
    LibraryReader();
    ~LibraryReader();
    LibraryReader(const LibraryReader&) = delete;
    LibraryReader& operator=(const LibraryReader&) = delete;

    bool Open(const std::string& path, std::string& error);
    // The same on a file already open for reading, which it keeps.
    bool Open(mwfs::File file, std::string& error);
    uint32_t Count() const;
    uint64_t FileBytes() const;
    uint16_t HeadReserved() const;
    void Rewind();
    // The next symbol. False at the end (error empty) or when the file no
    // longer reads as Open found it (error says so).
    bool Next(StoredSymbol& sym, std::string& error);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// ---- The checksum ----

// CRC-32 (IEEE 802.3, reflected, as zlib computes it), sixteen bytes a step.
class Crc32Stream {
public:
    void Update(const uint8_t* data, size_t size);
    uint32_t Value() const { return m_state ^ 0xFFFFFFFFu; }
    // Goes on as if the n bytes whose CRC-32 is `crcB` had been given to
    // Update, `shiftB` being x^(8·n) (Crc32ZeroBytes(kCrcOne, n)).
    void Append(uint32_t crcB, uint32_t shiftB);

private:
    uint32_t m_state = 0xFFFFFFFFu;
};

uint32_t Crc32(const uint8_t* data, size_t size);

// The CRC-32 of A followed by B, from the CRC-32 of A, that of B and the
// length of B, without the bytes: a writer that checksums its bytes after
// the file head as they go can so fill in the head last.
uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB);

// The CRC as a polynomial modulo the CRC's own (bit 31 the coefficient of
// x^0): x^0 itself, a product, and a register carried through n zero bytes
// (a multiplication by x^(8·n), at the cost of a quarter of a checksum of
// n bytes). The CRC is linear over these: bytes changed in place change
// the CRC-32 by the register of the change alone (started at 0, with no
// final XOR: Crc32Register) carried through the bytes after it.
constexpr uint32_t kCrcOne = 0x80000000u;
uint32_t Crc32Times(uint32_t a, uint32_t b);
uint32_t Crc32ZeroBytes(uint32_t reg, uint64_t n);
uint32_t Crc32Register(const uint8_t* data, size_t size);

}  // namespace orvane
