// Encoding and decoding the symbol library file, field by field.
#include "orvane/LibFile.h"

#include "oldfile/ByteReader.h"
#include "orvane/OsFile.h"
#include "platform/Files.h"

#include <array>
#include <cstring>
#include <algorithm>
#include <unordered_map>
#include <utility>

namespace orvane {
namespace {

// The least a symbol can take: 80 bytes of head and 4 of item count make 84. Both readers divide
// by it to test a file's symbol count before reserving memory for it.
constexpr size_t kMinSymbolBytes = kHeadBytes + kItemCountBytes;

// A run that is not all there leaves zeros in dst, so the record never holds indeterminate bytes.
// The failure stays in the cursor, which lets callers read a whole record and test c.Ok() once.
void GetRaw(const ByteReader& r, ByteReader::Cursor& c, void* dst, size_t n) {
    const uint8_t* p = r.Bytes(c, n);
    if (p != nullptr)
        std::memcpy(dst, p, n);
    else
        std::memset(dst, 0, n);
}

// The order of the reads is the format: it must match the offsets EncodeHead writes to. The
// reserved runs are kept as they stand, so that a library written again has the same bytes in
// them.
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

// Four single bytes, two 16-bit and two 32-bit fields make the 16 bytes of kItemHeaderBytes.
// nPointCount comes back unchecked and may be negative; the callers test it before they size
// anything by it.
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
    // 16 rows of 256 entries of 4 bytes, 16 KiB in all. Row 0 alone is the usual byte-at-a-time
    // table.
    uint32_t t[16][256];
    CrcTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            // Eight steps of division by the polynomial, one for each bit of the byte, lowest bit
            // first because the CRC is reflected.
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        // Each row carries the one before it through one more zero byte, so the rows must be
        // filled in rising order, after row 0 is complete.
        for (int k = 1; k < 16; ++k)
            for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};

const CrcTables& Tables() {
    // Built on the first call; the language makes the initialisation of a function's static safe
    // when several threads arrive at once.
    static const CrcTables tables;
    return tables;
}

// Put together byte by byte, so neither the host's byte order nor the pointer's alignment matters:
// 78 56 34 12 gives 0x12345678.
uint32_t Load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// m_state is the bare register, without the final XOR, and is carried from call to call. Data may
// therefore be split at any point and gives the same checksum as in one piece.
void Crc32Stream::Update(const uint8_t* data, size_t size) {
    const auto& t = Tables().t;
    uint32_t crc = m_state;
    while (size >= 16) {
        // The register is 32 bits wide, so it mixes with the first four bytes of the block only;
        // the other twelve go in as they are.
        const uint32_t a = Load32(data) ^ crc;
        const uint32_t b = Load32(data + 4);
        const uint32_t c = Load32(data + 8);
        const uint32_t d = Load32(data + 12);
        // Each byte is looked up in the row for the number of bytes that follow it in the block:
        // the first has 15 after it and uses t[15], the last has none and uses t[0]. The CRC is
        // linear, so the XOR of the sixteen parts is the register after the block.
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

// Update for data that is all zeros: the entry for byte 0 is 0 in every row, so twelve of the
// sixteen lookups drop out and those of the register remain. It takes and returns the bare
// register, with no XOR at either end, and its time grows with n.
uint32_t Crc32ZeroBytes(uint32_t reg, uint64_t n) {
    const auto& t = Tables().t;
    for (; n >= 16; n -= 16)
        reg = t[15][reg & 0xFF] ^ t[14][(reg >> 8) & 0xFF] ^ t[13][(reg >> 16) & 0xFF] ^ t[12][reg >> 24];
    for (; n > 0; --n) reg = t[0][reg & 0xFF] ^ (reg >> 8);
    return reg;
}

// Value() has the final XOR in it, so the first XOR here undoes that; the second removes what the
// start value contributed after being carried through `size` bytes. Empty data gives 0.
uint32_t Crc32Register(const uint8_t* data, size_t size) {
    Crc32Stream raw;
    raw.Update(data, size);          // from 0xFFFFFFFF: the register of `data` plus that of
    return raw.Value() ^ 0xFFFFFFFFu ^ Crc32ZeroBytes(0xFFFFFFFFu, size);  // the start value, taken off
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
    // Addition over GF(2) is XOR, so the terms are gathered without carries. In round k, b already
    // holds the original b times x^k, which is why it is multiplied by x after the test and not
    // before.
    uint32_t product = 0;
    for (int k = 0; k < 32; ++k) {
        if (a & (kOne >> k)) product ^= b;
        // Bit 0 is the coefficient of x^31, so a set bit would become x^32, and the XOR with kPoly
        // reduces it. For example, b = 1 turns into kPoly itself.
        b = (b & 1) ? (b >> 1) ^ kPoly : b >> 1;
    }
    return product;
}

// x^(8·n) mod P, by squaring and multiplying.
uint32_t XPow8nModP(uint64_t n) {
    // Starts at x^0, the neutral factor, so n = 0 returns kOne and a multiplication by it changes
    // nothing.
    uint32_t result = kOne;
    uint32_t power = kOne >> 8;  // x^8: one byte
    // power is x^8 raised to 1, 2, 4 and so on, and goes into the result where n has that bit set.
    // For n = 5 the factors are x^8 and x^32, which give x^40. At most 64 rounds are needed,
    // however long the run.
    for (; n != 0; n >>= 1) {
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
    // The order matters: A's checksum is the one shifted, by the length of what follows it. With
    // an empty B the factor is x^0 and crcB is 0, so crcA comes back unchanged.
    return MulModP(XPow8nModP(lengthB), crcA) ^ crcB;
}

uint32_t Crc32Times(uint32_t a, uint32_t b) { return MulModP(a, b); }

void Crc32Stream::Append(uint32_t crcB, uint32_t shiftB) {
    // The same sum as Crc32Combine, with the power handed in, so that a caller with many runs of
    // one length works it out once. The last XOR turns the finished checksum back into a bare
    // register, from which Update or another Append can go on.
    m_state = (MulModP(shiftB, Value()) ^ crcB) ^ 0xFFFFFFFFu;
}

void EncodeFileHead(uint8_t* out, uint32_t symbolCount, uint16_t reserved) {
    std::memcpy(out, kLibMagic, sizeof kLibMagic);
    Store16(out + 8, kLibVersion);
    Store16(out + 10, reserved);
    Store32(out + 12, symbolCount);
}

// Writes kHeadBytes bytes at the fixed offsets GetHead reads in sequence. The signed fields are
// cast to unsigned of the same width, which keeps their bits: an anchor of -1 is stored as FF FF
// and read back as -1.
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

// The point count is written as the header holds it, not taken from a list of points. The caller
// has to write exactly that many points after it, or a reader loses its place.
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
    // The exact size is worked out first, so the writes below need no bounds tests. One symbol
    // with one item of two points takes 16 + 4 + 84 + 16 + 8 = 128 bytes. Both passes have to
    // count the same parts.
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
            EncodeItemHeader(p, it.header);
            p += kItemHeaderBytes;
            for (const SYMPOINT& pt : it.points) {
                EncodePoint(p, pt);
                p += kPointBytes;
            }
        }
    }
    // p has come to the last four bytes by now. The checksum covers everything before them, file
    // head included, so it can be worked out only when all else is written.
    Store32(p, Crc32(out.data(), total - kChecksumBytes));
    return out;
}

// The tests go from the cheapest and most telling to the finest: magic, length, version, checksum,
// counts, then each symbol. `symbols` is emptied first and filled as the symbols decode, so after
// a failure it may hold those before the fault; use it only when the result is true.
bool DecodeLibrary(const uint8_t* data, size_t size, std::vector<StoredSymbol>& symbols, std::string& error,
                   uint16_t* pHeadReserved) {
    symbols.clear();
    if (size < sizeof kLibMagic || std::memcmp(data, kLibMagic, sizeof kLibMagic) != 0) {
        error = "not a symbol library file (no magic number)";
        return false;
    }
    if (size < kFileHeadBytes + 4) {
        error = "cut short: " + std::to_string(size) + " bytes is less than the file head and checksum";
        return false;
    }
    // The reader ends where the checksum begins, so no count or field in the body can take
    // checksum bytes for data.
    ByteReader r(data, size - 4);
    ByteReader::Cursor c(sizeof kLibMagic);
    const uint16_t version = r.U16(c);
    const uint16_t reserved = r.U16(c);
    const uint32_t count = r.U32(c);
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
    // Keeps a wild count from reserving huge memory. It is only an upper bound, as the four
    // checksum bytes are counted in: 100 bytes pass for one symbol though 80 are left for it, and
    // reading its head then reports the cut.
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
        // emplace leaves an existing entry alone, so it->second is still the first symbol with the
        // id. The test stands before the items are read; LibraryReader::Open relies on this order
        // to report the same fault.
        if (auto [it, fresh] = seen.emplace(sym.head.lID, s); !fresh) {
            error = "duplicate id " + std::to_string(sym.head.lID) + " (symbols " + std::to_string(it->second) +
                    " and " + std::to_string(s) + "); ids in a library are unique";
            return false;
        }
        // Dividing what is left, rather than multiplying the claimed count, cannot overflow. Every
        // item needs at least its 16 header bytes, so 40 bytes left allow two items.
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
            // The sign is tested first because a negative count cast to size_t would be enormous.
            // Once this passes, all the points are known to be there, and the reads below need no
            // test of their own.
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
    if (c.Tell() != r.Size()) {
        error = "trailing bytes after the last symbol";
        return false;
    }
    if (pHeadReserved != nullptr) *pHeadReserved = reserved;
    return true;
}

bool LoadLibraryFile(const std::string& path, std::vector<StoredSymbol>& symbols, std::string& error,
                     uint16_t* pHeadReserved) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, error)) return false;
    return DecodeLibrary(bytes.data(), bytes.size(), symbols, error, pHeadReserved);
}

// ---- Reading one symbol at a time ----

struct LibraryReader::Impl {
    // Large enough for the largest run read at once: an item's points
    // (32767 of 4 bytes) or a symbol head.
    static constexpr size_t kBlock = 1 << 18;

    mwfs::File file;
    uint64_t size = 0;      // the file's bytes
    uint64_t bodyEnd = 0;   // where the checksum begins
    uint32_t count = 0;
    uint16_t reserved = 0;
    uint32_t next = 0;      // the symbol Next gives
    std::vector<uint8_t> buf;
    // buf holds the file's bytes from bufAt to bufAt + bufLen, and pos lies within that range or
    // at its end. Take relies on this for its subtractions.
    uint64_t bufAt = 0;     // the file offset of buf[0]
    size_t bufLen = 0;
    uint64_t pos = 0;       // the file offset of the next byte taken
    std::string readError;  // a read that failed

    // Empties the buffer as well as moving, so the next Take reads from the file. This is needed
    // after anything else has used buf.
    void Seek(uint64_t at) {
        pos = at;
        bufAt = at;
        bufLen = 0;
    }

    // The `n` bytes at pos (n <= kBlock), or null where the body ends
    // first or a read fails.
    const uint8_t* Take(size_t n) {
        // The inner min keeps the unsigned subtraction from wrapping should pos lie past the end
        // of the body.
        if (n > bodyEnd - std::min(pos, bodyEnd)) return nullptr;
        if (pos + n > bufAt + bufLen) {
            // The bytes not yet taken move to the front and the rest of the buffer is filled
            // behind them, up to the end of the body. With 100 bytes kept, up to 262044 more are
            // read. The two ranges can overlap, hence memmove.
            const size_t keep = static_cast<size_t>(bufAt + bufLen - pos);
            std::memmove(buf.data(), buf.data() + (pos - bufAt), keep);
            bufAt = pos;
            bufLen = keep;
            const uint64_t want = std::min<uint64_t>(buf.size() - keep, bodyEnd - (pos + keep));
            const mwfs::Result<size_t> got = file.ReadFullAt(pos + keep, buf.data() + keep, static_cast<size_t>(want));
            if (!got) {
                readError = got.Reason();
                return nullptr;
            }
            bufLen += *got;
            // The file gave fewer bytes than the body should have, without a read error; readError
            // stays empty, and the caller sees a cut.
            if (pos + n > bufAt + bufLen) return nullptr;
        }
        // Points into buf, so it holds only until the next Take or Seek. Callers decode what they
        // need before they take more.
        const uint8_t* p = buf.data() + (pos - bufAt);
        pos += n;
        return p;
    }

    // The reason for a run cut short at `at`, naming the field that is not
    // all there, as a reader of the whole image names it.
    template <class Decode>
    std::string CutShortAt(uint64_t at, const char* what, Decode decode) {
        // Goes back to the start of the run and decodes again over the bytes that are left, so
        // that the cursor stops at the field that does not fit. With 82 bytes left for a symbol,
        // the head's 80 are read and the item count after them is the one named.
        pos = at;
        const size_t rest = static_cast<size_t>(bodyEnd - std::min(at, bodyEnd));
        const uint8_t* p = Take(rest);
        static const uint8_t kNone = 0;
        ByteReader r(p != nullptr ? p : &kNone, p != nullptr ? rest : 0);
        ByteReader::Cursor c;
        decode(r, c);
        return std::string("cut short: ") + what + " at offset " + std::to_string(at + c.FailedAt()) + " needs " +
               std::to_string(c.FailedWant()) + " bytes";
    }

    // One symbol at pos, checked as DecodeLibrary checks it; its items and
    // points go to `sym` when given. `headDone` is set once the head is read.
    bool One(uint32_t s, StoredSymbol* sym, SYMBOLHEAD& head, bool& headDone, std::string& error) {
        // Tells the caller whether `head` can be used even if the result is false: a symbol whose
        // items are faulty still has an id to compare.
        headDone = false;
        const uint64_t at = pos;
        const uint8_t* h = Take(kMinSymbolBytes);
        if (h == nullptr) {
            error = CutShortAt(at, "symbol head", [](const ByteReader& r, ByteReader::Cursor& c) {
                GetHead(r, c);
                r.U32(c);
            });
            return false;
        }
        ByteReader hr(h, kMinSymbolBytes);
        ByteReader::Cursor hc;
        head = GetHead(hr, hc);
        const uint32_t items = hr.U32(hc);
        headDone = true;
        if (items > (bodyEnd - pos) / kItemHeaderBytes) {
            error = "cut short: symbol " + std::to_string(s) + " claims " + std::to_string(items) + " items";
            return false;
        }
        // Without `sym` the same checks run and nothing is stored, which is how Open goes over a
        // whole library in the memory of one block.
        if (sym != nullptr) {
            sym->head = head;
            sym->items.clear();
            sym->items.reserve(items);
        }
        for (uint32_t i = 0; i < items; ++i) {
            const uint64_t itemAt = pos;
            const uint8_t* ih = Take(kItemHeaderBytes);
            if (ih == nullptr) {
                error = CutShortAt(itemAt, "item header",
                                   [](const ByteReader& r, ByteReader::Cursor& c) { GetItem(r, c); });
                return false;
            }
            ByteReader ir(ih, kItemHeaderBytes);
            ByteReader::Cursor ic;
            StoredItem it;
            it.header = GetItem(ir, ic);
            const int n = it.header.nPointCount;
            // A negative count is never passed to Take. A count of zero is valid: Take(0) gives a
            // pointer that is not null, and the item has no points.
            const uint8_t* pts = n < 0 ? nullptr : Take(static_cast<size_t>(n) * kPointBytes);
            if (pts == nullptr) {
                error = "cut short: item of symbol " + std::to_string(s) + " claims " + std::to_string(n) + " points";
                return false;
            }
            // Take has already moved pos past the points, so skipping the decoding does not lose
            // the place.
            if (sym == nullptr) continue;
            ByteReader pr(pts, static_cast<size_t>(n) * kPointBytes);
            ByteReader::Cursor pc;
            it.points.resize(static_cast<size_t>(n));
            for (SYMPOINT& p : it.points) {
                p.x = pr.I16(pc);
                p.y = pr.I16(pc);
            }
            sym->items.push_back(std::move(it));
        }
        return true;
    }
};

LibraryReader::LibraryReader() : m(std::make_unique<Impl>()) {}
// Defined here and not in the header because unique_ptr needs the complete Impl to delete it.
LibraryReader::~LibraryReader() = default;

uint32_t LibraryReader::Count() const { return m->count; }
uint64_t LibraryReader::FileBytes() const { return m->size; }
uint16_t LibraryReader::HeadReserved() const { return m->reserved; }

bool LibraryReader::Open(const std::string& path, std::string& error) {
    mwfs::Result<mwfs::File> opened = mwfs::OpenForReading(path);
    if (!opened) {
        error = "cannot open: " + opened.Reason();
        return false;
    }
    return Open(std::move(*opened), error);
}

// Goes over the file twice, first for the checksum and then for the structure, and leaves the
// reader at the first symbol. Count, FileBytes and HeadReserved are set on the way, so they mean
// something only after a true result.
bool LibraryReader::Open(mwfs::File file, std::string& error) {
    Impl& f = *m;
    f.file = std::move(file);
    f.readError.clear();
    const mwfs::Result<uint64_t> size = f.file.Size();
    if (!size) {
        error = "cannot open: " + size.Reason();
        return false;
    }
    if (*size > mwfs::kMaxFileBytes) {
        error = "cannot open: larger than " + std::to_string(mwfs::kMaxFileBytes) + " bytes";
        return false;
    }
    f.size = *size;
    f.buf.resize(Impl::kBlock);
    // The head, then the checksum over every byte before it, a block at a
    // time.
    uint8_t head[kFileHeadBytes] = {};
    const mwfs::Result<size_t> got = f.file.ReadFullAt(0, head, sizeof head);
    if (!got) {
        error = "cannot read: " + got.Reason();
        return false;
    }
    if (*got < sizeof kLibMagic || std::memcmp(head, kLibMagic, sizeof kLibMagic) != 0) {
        error = "not a symbol library file (no magic number)";
        return false;
    }
    if (f.size < kFileHeadBytes + 4) {
        error = "cut short: " + std::to_string(f.size) + " bytes is less than the file head and checksum";
        return false;
    }
    ByteReader hr(head, sizeof head);
    ByteReader::Cursor hc(sizeof kLibMagic);
    const uint16_t version = hr.U16(hc);
    f.reserved = hr.U16(hc);
    f.count = hr.U32(hc);
    if (version != kLibVersion) {
        error = "unsupported format version " + std::to_string(version);
        return false;
    }
    f.bodyEnd = f.size - kChecksumBytes;
    Crc32Stream crc;
    // Uses buf as plain scratch space, past Take's bookkeeping; the Seek before the symbols are
    // walked puts that right.
    for (uint64_t at = 0; at < f.bodyEnd;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(f.buf.size(), f.bodyEnd - at));
        const mwfs::Result<size_t> n = f.file.ReadFullAt(at, f.buf.data(), want);
        if (!n || *n != want) {
            error = n ? "cut short while it was read" : "cannot read: " + n.Reason();
            return false;
        }
        crc.Update(f.buf.data(), want);
        at += want;
    }
    uint8_t tail[kChecksumBytes] = {};
    const mwfs::Result<size_t> t = f.file.ReadFullAt(f.bodyEnd, tail, sizeof tail);
    ByteReader tr(tail, sizeof tail);
    ByteReader::Cursor tc;
    if (!t || *t != sizeof tail || crc.Value() != tr.U32(tc)) {
        error = "checksum mismatch (the file is damaged or cut short)";
        return false;
    }
    if (f.count > (f.size - kFileHeadBytes) / kMinSymbolBytes) {
        error = "cut short: " + std::to_string(f.count) + " symbols cannot fit in " + std::to_string(f.size) +
                " bytes";
        return false;
    }
    // Every symbol's counts, and its id; the ids are compared once all are
    // read (or where a symbol is cut short: a duplicate before it is the
    // first fault, as a reader of the whole image meets it).
    std::vector<std::pair<int32_t, uint32_t>> ids;  // id, symbol
    ids.reserve(f.count);
    f.Seek(kFileHeadBytes);
    std::string fault;
    // Stops at the first fault but keeps it back in `fault`, since a duplicate id among the
    // symbols read so far has to be reported in its place.
    for (uint32_t s = 0; s < f.count && fault.empty(); ++s) {
        SYMBOLHEAD h;
        bool headDone = false;
        const bool ok = f.One(s, nullptr, h, headDone, fault);
        // Also for a symbol whose items are faulty: DecodeLibrary compares the id before it looks
        // at the items, so a duplicate there comes first.
        if (headDone) ids.emplace_back(h.lID, s);
        // A failed read says nothing about the file's contents, so it is reported at once, ahead
        // of duplicates and cuts.
        if (!ok && !f.readError.empty()) {
            error = "cannot read: " + f.readError;
            return false;
        }
    }
    if (fault.empty() && f.pos != f.bodyEnd) fault = "trailing bytes after the last symbol";
    // Sorts by id and then by symbol index, so equal ids lie side by side in file order.
    std::sort(ids.begin(), ids.end());
    // The duplicate met first in file order: the second symbol of a run of
    // one id with the lowest index.
    const std::pair<int32_t, uint32_t>* first = nullptr;
    const std::pair<int32_t, uint32_t>* second = nullptr;
    // Only the second entry of a run of equal ids counts, and of those the one with the lowest
    // symbol index. Ids 7, 9, 9, 7 sort to 7 (symbols 0, 3) and 9 (symbols 1, 2); symbol 2 comes
    // before 3, so the report names 9 with symbols 1 and 2.
    for (size_t k = 1; k < ids.size(); ++k)
        if (ids[k].first == ids[k - 1].first && (k < 2 || ids[k - 2].first != ids[k].first) &&
            (second == nullptr || ids[k].second < second->second)) {
            first = &ids[k - 1];
            second = &ids[k];
        }
    if (second != nullptr) {
        error = "duplicate id " + std::to_string(second->first) + " (symbols " + std::to_string(first->second) +
                " and " + std::to_string(second->second) + "); ids in a library are unique";
        return false;
    }
    if (!fault.empty()) {
        error = fault;
        return false;
    }
    // The walk has left pos at the end of the body; without this, the first Next would find
    // nothing to take.
    Rewind();
    return true;
}

// The index and the file position must change together, as Next trusts that pos is where symbol
// `next` begins.
void LibraryReader::Rewind() {
    m->next = 0;
    m->Seek(kFileHeadBytes);
}

bool LibraryReader::Next(StoredSymbol& sym, std::string& error) {
    // Cleared first, because a false result with an empty error is how the caller tells the end
    // from a failure.
    error.clear();
    Impl& f = *m;
    if (f.next >= f.count) return false;
    SYMBOLHEAD h;
    bool headDone = false;
    std::string fault;
    if (!f.One(f.next, &sym, h, headDone, fault)) {
        // Open has found every symbol in order, so a fault at this point means that the file's
        // bytes are no longer the same, unless the read itself failed.
        error = f.readError.empty() ? "the file changed while it was read (" + fault + ")" : "cannot read: " + f.readError;
        return false;
    }
    ++f.next;
    return true;
}

}  // namespace orvane
