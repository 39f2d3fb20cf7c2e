// Encoding and decoding the symbol library file, field by field.
#include "orvane/LibFile.h"

#include "oldfile/ByteReader.h"
#include "orvane/OsFile.h"

#include <array>
#include <cstring>
#include <unordered_map>

namespace orvane {
namespace {

// Turns a symbol library between its records in memory and its file image, and computes the CRC-32
// that closes the image. Encoding writes fields at fixed offsets into a buffer the caller has
// sized; decoding reads the same fields in the same order through one cursor, so the two sides
// must change together. DecodeLibrary tests magic, length, version and checksum before it walks
// the symbols, and holds the counts it meets against the bytes left before it allocates for them.
// The checksum can be computed in one go, in pieces, or joined from two parts, with the same
// result.
constexpr size_t kMinSymbolBytes = kHeadBytes + kItemCountBytes;

// A read past the end gives zeros instead of leaving dst unset; the caller learns of it from the
// cursor's Ok().
void GetRaw(const ByteReader& r, ByteReader::Cursor& c, void* dst, size_t n) {
    const uint8_t* p = r.Bytes(c, n);
    if (p != nullptr)
        std::memcpy(dst, p, n);
    else
        std::memset(dst, 0, n);
}

// The order of the reads is the layout: wKind falls at offset 2, the anchors at 8 and 10, lID at
// 16, szName at 20, as EncodeHead places them. The reserved bytes are kept too, so that a symbol
// written again loses nothing.
SYMBOLHEAD GetHead(const ByteReader& r, ByteReader::Cursor& c) {
    SYMBOLHEAD h;
    GetRaw(r, c, h.byRes0, sizeof h.byRes0);
    h.wKind = r.U16(c);
    GetRaw(r, c, h.byRes4, sizeof h.byRes4);
    h.nAnchorX = r.I16(c);
    h.nAnchorY = r.I16(c);
    GetRaw(r, c, h.byRes12, sizeof h.byRes12);
    h.lID = r.I32(c);
    GetRaw(r, c, h.szName, sizeof h.szName);
    GetRaw(r, c, h.byRes32, sizeof h.byRes32);
    return h;
}

SYMBOLITEM GetItem(const ByteReader& r, ByteReader::Cursor& c) {
    SYMBOLITEM it;
    it.byKind = r.U8(c);
    it.byWidthFlag = r.U8(c);
    it.byColorFlag = r.U8(c);
    it.byPartCount = r.U8(c);
    it.nWidth = r.I16(c);
    it.nPointCount = r.I16(c);
    it.lColor = r.I32(c);
    it.lReserved = r.U32(c);
    return it;
}

std::string CutShort(const ByteReader::Cursor& c, const char* what) {
    return std::string("cut short: ") + what + " at offset " + std::to_string(c.FailedAt()) + " needs " +
           std::to_string(c.FailedWant()) + " bytes";
}

}  // namespace

namespace {

// Slicing by sixteen: table[k][b] is the CRC of byte b followed by k zero
// bytes.
struct CrcTables {
    uint32_t t[16][256];
    CrcTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // One byte shifted through the register bit by bit, lowest bit first, as the reflected
            // CRC takes it.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        // One more zero byte after what t[k - 1] stands for: the register moves down 8 bits and
        // the byte that falls out is looked up in t[0]. Row k needs row k - 1 complete.
        for (int k = 1; k < 16; ++k)
            for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};

const CrcTables& Tables() {
    // Built on first use; the language makes that initialization happen once even when two threads
    // arrive together.
    static const CrcTables tables;
    return tables;
}

// Put together byte by byte, so neither the machine's byte order nor the alignment of p matters.
uint32_t Load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// The state is kept without the final XOR, so data may be split between calls at any point and
// give the same value.
void Crc32Stream::Update(const uint8_t* data, size_t size) {
    const auto& t = Tables().t;
    uint32_t crc = m_state;
    while (size >= 16) {
        // The register is 32 bits wide, so it meets just the first four of the sixteen bytes.
        const uint32_t a = Load32(data) ^ crc;
        const uint32_t b = Load32(data + 4);
        const uint32_t c = Load32(data + 8);
        const uint32_t d = Load32(data + 12);
        // A byte's table is the number of bytes that follow it in the step: the first has 15
        // behind it and uses t[15], the last has none and uses t[0].
        crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
              t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
              t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
              t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
        data += 16;
        size -= 16;
    }
    while (size-- > 0) crc = t[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
    m_state = crc;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
    Crc32Stream crc;
    crc.Update(data, size);
    return crc.Value();
}

namespace {

// Polynomials over GF(2) modulo the CRC's polynomial P, as the reflected CRC
// holds them: bit 31 is the coefficient of x^0, bit 0 that of x^31.
constexpr uint32_t kPoly = 0xEDB88320u;  // P without its x^32 term
constexpr uint32_t kOne = 0x80000000u;   // x^0

// a·b mod P: for each term x^k of a, b·x^k; b·x is a shift towards bit 0,
// with P subtracted where x^31 overflows into x^32.
uint32_t MulModP(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (int k = 0; k < 32; ++k) {
        if (a & (kOne >> k)) product ^= b;
        b = (b & 1) ? (b >> 1) ^ kPoly : b >> 1;
    }
    return product;
}

// x^(8·n) mod P, by squaring and multiplying.
uint32_t XPow8nModP(uint64_t n) {
    // Starts as x^0, so n = 0 gives 1 and multiplying by it changes nothing.
    uint32_t result = kOne;
    uint32_t power = kOne >> 8;  // x^8: one byte
    for (; n != 0; n >>= 1) {
        // power is x^8 raised to the value of the current bit of n. For n = 5 (binary 101) the
        // rounds take x^8 and x^32, which make x^40; a 64-bit length needs at most 64 rounds.
        if (n & 1) result = MulModP(result, power);
        power = MulModP(power, power);
    }
    return result;
}

}  // namespace

// With the register's start value and final XOR, crc(A B) is crc(A)
// carried through |B| zero bytes (a multiplication by x^(8|B|)) plus
// crc(B): the two conditionings cancel where the parts meet.
uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB) {
    // The order of the parts matters, and the length is that of B. An empty B has CRC 0 and length
    // 0, which gives crcA back.
    return MulModP(XPow8nModP(lengthB), crcA) ^ crcB;
}

void EncodeFileHead(uint8_t* out, uint32_t symbolCount, uint16_t reserved) {
    std::memcpy(out, kLibMagic, sizeof kLibMagic);
    Store16(out + 8, kLibVersion);
    Store16(out + 10, reserved);
    Store32(out + 12, symbolCount);
}

// Writes exactly kHeadBytes. Signed fields go out as their two's complement bits: an anchor of -1
// is stored as 0xFFFF and read back as -1.
void EncodeHead(uint8_t* out, const SYMBOLHEAD& h) {
    std::memcpy(out + 0, h.byRes0, sizeof h.byRes0);
    Store16(out + 2, h.wKind);
    std::memcpy(out + 4, h.byRes4, sizeof h.byRes4);
    Store16(out + 8, static_cast<uint16_t>(h.nAnchorX));
    Store16(out + 10, static_cast<uint16_t>(h.nAnchorY));
    std::memcpy(out + 12, h.byRes12, sizeof h.byRes12);
    Store32(out + 16, static_cast<uint32_t>(h.lID));
    std::memcpy(out + 20, h.szName, sizeof h.szName);
    std::memcpy(out + 32, h.byRes32, sizeof h.byRes32);
}

void EncodeItemHeader(uint8_t* out, const SYMBOLITEM& it) {
    out[0] = it.byKind;
    out[1] = it.byWidthFlag;
    out[2] = it.byColorFlag;
    out[3] = it.byPartCount;
    Store16(out + 4, static_cast<uint16_t>(it.nWidth));
    Store16(out + 6, static_cast<uint16_t>(it.nPointCount));
    Store32(out + 8, static_cast<uint32_t>(it.lColor));
    Store32(out + 12, it.lReserved);
}

std::vector<uint8_t> EncodeLibrary(const std::vector<StoredSymbol>& symbols, uint16_t headReserved) {
    // The size is summed first because the writes below check no bounds. One symbol with one item
    // of three points takes 16 + 4 + 84 + 16 + 12 = 132 bytes.
    size_t total = kFileHeadBytes + kChecksumBytes;
    for (const StoredSymbol& s : symbols) {
        total += kMinSymbolBytes;
        for (const StoredItem& it : s.items) total += kItemHeaderBytes + kPointBytes * it.points.size();
    }
    std::vector<uint8_t> out(total);
    uint8_t* p = out.data();
    EncodeFileHead(p, static_cast<uint32_t>(symbols.size()), headReserved);
    p += kFileHeadBytes;
    for (const StoredSymbol& s : symbols) {
        EncodeHead(p, s.head);
        Store32(p + kHeadBytes, static_cast<uint32_t>(s.items.size()));
        p += kMinSymbolBytes;
        for (const StoredItem& it : s.items) {
            // nPointCount is written as the header has it, while the points come from the vector:
            // the two must agree, or a decoder takes the bytes that follow for something else.
            EncodeItemHeader(p, it.header);
            p += kItemHeaderBytes;
            for (const SYMPOINT& pt : it.points) {
                EncodePoint(p, pt);
                p += kPointBytes;
            }
        }
    }
    // p now stands at total - kChecksumBytes; the checksum covers all before it, file head
    // included.
    Store32(p, Crc32(out.data(), total - kChecksumBytes));
    return out;
}

bool DecodeLibrary(const uint8_t* data, size_t size, std::vector<StoredSymbol>& symbols, std::string& error,
                   uint16_t* pHeadReserved) {
    symbols.clear();
    // The size is tested first, so memcmp is not reached for an empty or very short input.
    if (size < sizeof kLibMagic || std::memcmp(data, kLibMagic, sizeof kLibMagic) != 0) {
        error = "not a symbol library file (no magic number)";
        return false;
    }
    // Also keeps size - 4 below from wrapping round.
    if (size < kFileHeadBytes + 4) {
        error = "cut short: " + std::to_string(size) + " bytes is less than the file head and checksum";
        return false;
    }
    // The reader ends before the checksum, so no symbol can run into it.
    ByteReader r(data, size - 4);
    ByteReader::Cursor c(sizeof kLibMagic);
    const uint16_t version = r.U16(c);
    const uint16_t reserved = r.U16(c);
    const uint32_t count = r.U32(c);
    // Tested ahead of the checksum, so that another version is reported as such and not as damage.
    if (version != kLibVersion) {
        error = "unsupported format version " + std::to_string(version);
        return false;
    }
    // Check the checksum before trusting any count in the body.
    ByteReader tail(data + size - 4, 4);
    ByteReader::Cursor tc;
    const uint32_t stored = tail.U32(tc);
    if (Crc32(data, size - 4) != stored) {
        error = "checksum mismatch (the file is damaged or cut short)";
        return false;
    }
    // Keeps a huge count from reaching reserve. The bound still includes the four checksum bytes:
    // in a 100-byte file (100 - 16) / 84 lets one symbol through, and its head then fails at the
    // cursor test in the loop.
    if (count > (size - kFileHeadBytes) / kMinSymbolBytes) {
        error = "cut short: " + std::to_string(count) + " symbols cannot fit in " + std::to_string(size) + " bytes";
        return false;
    }
    symbols.reserve(count);
    std::unordered_map<int32_t, uint32_t> seen;  // id -> the symbol that has it
    seen.reserve(count);
    for (uint32_t s = 0; s < count; ++s) {
        StoredSymbol sym;
        sym.head = GetHead(r, c);
        const uint32_t items = r.U32(c);
        if (!c.Ok()) {
            error = CutShort(c, "symbol head");
            return false;
        }
        // emplace leaves an existing entry alone, so it->second is the earlier symbol and the
        // message can name both, counted from 0.
        if (auto [it, fresh] = seen.emplace(sym.head.lID, s); !fresh) {
            error = "duplicate id " + std::to_string(sym.head.lID) + " (symbols " + std::to_string(it->second) +
                    " and " + std::to_string(s) + "); ids in a library are unique";
            return false;
        }
        // Dividing the bytes left, rather than multiplying the claimed count, cannot overflow.
        if (items > (r.Size() - c.Tell()) / kItemHeaderBytes) {
            error = "cut short: symbol " + std::to_string(s) + " claims " + std::to_string(items) + " items";
            return false;
        }
        sym.items.reserve(items);
        for (uint32_t i = 0; i < items; ++i) {
            StoredItem it;
            it.header = GetItem(r, c);
            if (!c.Ok()) {
                error = CutShort(c, "item header");
                return false;
            }
            const int n = it.header.nPointCount;
            // The sign is tested before the cast, which would turn -1 into a huge size. Once this
            // passes, the point reads below stay inside the data.
            if (n < 0 || !r.Has(c.Tell(), static_cast<size_t>(n) * 4)) {
                error = "cut short: item of symbol " + std::to_string(s) + " claims " + std::to_string(n) + " points";
                return false;
            }
            it.points.resize(static_cast<size_t>(n));
            for (SYMPOINT& p : it.points) {
                p.x = r.I16(c);
                p.y = r.I16(c);
            }
            sym.items.push_back(std::move(it));
        }
        symbols.push_back(std::move(sym));
    }
    // The symbols must use up the body exactly; a library with none is 20 bytes long.
    if (c.Tell() != r.Size()) {
        error = "trailing bytes after the last symbol";
        return false;
    }
    // Written on success alone. After a failure in the loop, symbols may hold those decoded so
    // far.
    if (pHeadReserved != nullptr) *pHeadReserved = reserved;
    return true;
}

bool LoadLibraryFile(const std::string& path, std::vector<StoredSymbol>& symbols, std::string& error,
                     uint16_t* pHeadReserved) {
    std::vector<uint8_t> bytes;
    // When the file cannot be read, symbols keeps its earlier contents, as the decoder that clears
    // it is not reached.
    if (!ReadWholeFile(path, bytes, error)) return false;
    return DecodeLibrary(bytes.data(), bytes.size(), symbols, error, pHeadReserved);
}

}  // namespace orvane
