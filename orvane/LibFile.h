// The symbol library file: encoding and decoding (docs/library-format.md).
#pragma once

#include "SymbolLib.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

constexpr uint8_t kLibMagic[8] = {'M', 'W', 'S', 'Y', 'M', 'L', 'I', 'B'};
constexpr uint16_t kLibVersion = 1;

struct StoredItem {
    SYMBOLITEM header;
    std::vector<SYMPOINT> points;
};

struct StoredSymbol {
    SYMBOLHEAD head;
    std::vector<StoredItem> items;
};

// The whole file image of a library.
std::vector<uint8_t> EncodeLibrary(const std::vector<StoredSymbol>& symbols);

// Decodes a file image. On failure returns false with a reason in `error`
// ("not a symbol library file", "cut short ...", "checksum mismatch", ...).
bool DecodeLibrary(const uint8_t* data, size_t size, std::vector<StoredSymbol>& symbols, std::string& error);

// Reads and decodes the library file at `path`.
bool LoadLibraryFile(const std::string& path, std::vector<StoredSymbol>& symbols, std::string& error);

// CRC-32 (IEEE 802.3, reflected, as zlib computes it).
uint32_t Crc32(const uint8_t* data, size_t size);

}  // namespace orvane
