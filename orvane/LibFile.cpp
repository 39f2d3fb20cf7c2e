// Encoding and decoding the symbol library file, field by field.
#include "orvane/LibFile.h"

#include "oldfile/ByteReader.h"
#include "orvane/OsFile.h"

#include <array>
#include <cstring>

namespace orvane {
namespace {

constexpr size_t kFileHeadBytes = 16;     // magic, version, reserved, count
constexpr size_t kMinSymbolBytes = 80 + 4;
constexpr size_t kItemHeaderBytes = 16;

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutBytes(std::vector<uint8_t>& out, const void* p, size_t n) {
    const size_t at = out.size();
    out.resize(at + n);
    std::memcpy(out.data() + at, p, n);
}

void PutHead(std::vector<uint8_t>& out, const SYMBOLHEAD& h) {
    PutBytes(out, h.byRes0, sizeof h.byRes0);
    Put16(out, h.wKind);
    PutBytes(out, h.byRes4, sizeof h.byRes4);
    Put16(out, static_cast<uint16_t>(h.nAnchorX));
    Put16(out, static_cast<uint16_t>(h.nAnchorY));
    PutBytes(out, h.byRes12, sizeof h.byRes12);
    Put32(out, static_cast<uint32_t>(h.lID));
    PutBytes(out, h.szName, sizeof h.szName);
    PutBytes(out, h.byRes32, sizeof h.byRes32);
}

void PutItem(std::vector<uint8_t>& out, const SYMBOLITEM& it) {
    out.push_back(it.byKind);
    out.push_back(it.byWidthFlag);
    out.push_back(it.byColorFlag);
    out.push_back(it.byPartCount);
    Put16(out, static_cast<uint16_t>(it.nWidth));
    Put16(out, static_cast<uint16_t>(it.nPointCount));
    Put32(out, static_cast<uint32_t>(it.lColor));
    Put32(out, it.lReserved);
}

void GetRaw(const ByteReader& r, ByteReader::Cursor& c, void* dst, size_t n) {
    const uint8_t* p = r.Bytes(c, n);
    if (p != nullptr)
        std::memcpy(dst, p, n);
    else
        std::memset(dst, 0, n);
}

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

uint32_t Crc32(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> EncodeLibrary(const std::vector<StoredSymbol>& symbols) {
    size_t total = kFileHeadBytes + 4;
    for (const StoredSymbol& s : symbols) {
        total += kMinSymbolBytes;
        for (const StoredItem& it : s.items) total += kItemHeaderBytes + 4 * it.points.size();
    }
    std::vector<uint8_t> out;
    out.reserve(total);
    PutBytes(out, kLibMagic, sizeof kLibMagic);
    Put16(out, kLibVersion);
    Put16(out, 0);
    Put32(out, static_cast<uint32_t>(symbols.size()));
    for (const StoredSymbol& s : symbols) {
        PutHead(out, s.head);
        Put32(out, static_cast<uint32_t>(s.items.size()));
        for (const StoredItem& it : s.items) {
            PutItem(out, it.header);
            for (const SYMPOINT& p : it.points) {
                Put16(out, static_cast<uint16_t>(p.x));
                Put16(out, static_cast<uint16_t>(p.y));
            }
        }
    }
    Put32(out, Crc32(out.data(), out.size()));
    return out;
}

bool DecodeLibrary(const uint8_t* data, size_t size, std::vector<StoredSymbol>& symbols, std::string& error) {
    symbols.clear();
    if (size < sizeof kLibMagic || std::memcmp(data, kLibMagic, sizeof kLibMagic) != 0) {
        error = "not a symbol library file (no magic number)";
        return false;
    }
    if (size < kFileHeadBytes + 4) {
        error = "cut short: " + std::to_string(size) + " bytes is less than the file head and checksum";
        return false;
    }
    ByteReader r(data, size - 4);
    ByteReader::Cursor c(sizeof kLibMagic);
    const uint16_t version = r.U16(c);
    r.U16(c);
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
    if (count > (size - kFileHeadBytes) / kMinSymbolBytes) {
        error = "cut short: " + std::to_string(count) + " symbols cannot fit in " + std::to_string(size) + " bytes";
        return false;
    }
    symbols.reserve(count);
    for (uint32_t s = 0; s < count; ++s) {
        StoredSymbol sym;
        sym.head = GetHead(r, c);
        const uint32_t items = r.U32(c);
        if (!c.Ok()) {
            error = CutShort(c, "symbol head");
            return false;
        }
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
    return true;
}

bool LoadLibraryFile(const std::string& path, std::vector<StoredSymbol>& symbols, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, error)) return false;
    return DecodeLibrary(bytes.data(), bytes.size(), symbols, error);
}

}  // namespace orvane
