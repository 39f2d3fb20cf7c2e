// The interface of the symbol library component: the records it receives
// (symbol head, item header, point pairs), the library object and the symbol
// under construction. The converter only calls what is declared here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// ---- Records handed to the component (in memory, little-endian, packed) ----

// Symbol kind codes (SYMBOLHEAD::wKind).
constexpr uint16_t SYMKIND_POINT = 0x0101;
constexpr uint16_t SYMKIND_PATTERN = 0x0201;
constexpr uint16_t SYMKIND_LINESTYLE = 0x0401;

// Item kinds (SYMBOLITEM::byKind).
constexpr uint8_t SYMITEM_POLYLINE = 1;
constexpr uint8_t SYMITEM_POLYGON = 3;
constexpr uint8_t SYMITEM_DISC = 5;
constexpr uint8_t SYMITEM_CIRCLE = 6;
constexpr uint8_t SYMITEM_ARC = 7;

constexpr std::size_t SYMBOL_NAME_BYTES = 12;

// The 80-byte symbol head. Bytes without a name belong to the component and
// keep whatever GetSymbolHead reported.
struct SYMBOLHEAD {
    uint8_t byRes0[2];       //  0
    uint16_t wKind;          //  2
    uint8_t byRes4[4];       //  4
    int16_t nAnchorX;        //  8
    int16_t nAnchorY;        // 10
    uint8_t byRes12[4];      // 12
    int32_t lID;             // 16
    char szName[SYMBOL_NAME_BYTES]; // 20
    uint8_t byRes32[48];     // 32
};
static_assert(sizeof(SYMBOLHEAD) == 80);
static_assert(offsetof(SYMBOLHEAD, wKind) == 2);
static_assert(offsetof(SYMBOLHEAD, nAnchorX) == 8);
static_assert(offsetof(SYMBOLHEAD, nAnchorY) == 10);
static_assert(offsetof(SYMBOLHEAD, lID) == 16);
static_assert(offsetof(SYMBOLHEAD, szName) == 20);

// The 16-byte header of one drawing item.
struct SYMBOLITEM {
    uint8_t byKind;       //  0
    uint8_t byWidthFlag;  //  1
    uint8_t byColorFlag;  //  2
    uint8_t byPartCount;  //  3
    int16_t nWidth;       //  4
    int16_t nPointCount;  //  6
    int32_t lColor;       //  8
    uint32_t lReserved;   // 12
};
static_assert(sizeof(SYMBOLITEM) == 16);
static_assert(offsetof(SYMBOLITEM, byKind) == 0);
static_assert(offsetof(SYMBOLITEM, byWidthFlag) == 1);
static_assert(offsetof(SYMBOLITEM, byColorFlag) == 2);
static_assert(offsetof(SYMBOLITEM, byPartCount) == 3);
static_assert(offsetof(SYMBOLITEM, nWidth) == 4);
static_assert(offsetof(SYMBOLITEM, nPointCount) == 6);
static_assert(offsetof(SYMBOLITEM, lColor) == 8);
static_assert(offsetof(SYMBOLITEM, lReserved) == 12);

// One point of item point data; (-1, -1) ends a part.
struct SYMPOINT {
    int16_t x;
    int16_t y;
};
static_assert(sizeof(SYMPOINT) == 4);
static_assert(offsetof(SYMPOINT, y) == 2);

// ---- Component objects ----

// One symbol under construction. Head and items are copied in; the caller
// may reuse or free what it passed as soon as a call returns.
class CMapSymbol {
public:
    explicit CMapSymbol(unsigned char* pData);
    virtual ~CMapSymbol();
    CMapSymbol(const CMapSymbol&) = delete;
    CMapSymbol& operator=(const CMapSymbol&) = delete;

    virtual long GetSymbolHead(SYMBOLHEAD* pHead);
    virtual long SetSymbolHead(SYMBOLHEAD* pHead);
    // Copies the header and pItem->nPointCount SYMPOINT pairs from pPoints.
    // Refuses (0) a negative point count or missing point data.
    virtual long AppendItem(SYMBOLITEM* pItem, unsigned char* pPoints);

    // Read access for the library that takes a copy: the items encoded as
    // the library file holds them (header, then points; see
    // docs/library-format.md), and how many there are.
    const SYMBOLHEAD& Head() const { return m_head; }
    const unsigned char* ItemBytes() const { return m_pItems; }
    std::size_t ItemByteCount() const { return m_nItemBytes; }
    std::size_t ItemCount() const { return m_nItems; }

private:
    // Room for n more item bytes; the symbol is unchanged if it throws.
    unsigned char* Reserve(std::size_t n);

    // Most symbols fit in the inline buffer; a larger one moves to m_heap.
    static constexpr std::size_t kInlineItemBytes = 6144;

    SYMBOLHEAD m_head;
    unsigned char* m_pItems;       // m_inline or m_heap.data()
    std::size_t m_nItemBytes;
    std::size_t m_nItems;
    std::vector<unsigned char> m_heap;
    unsigned char m_inline[kInlineItemBytes];
};

// The target library. Virtual slot order: AppendSymbol first; ReleaseSymbolLib
// directly followed by SaveSymbolLib.
class MapSymbolLib {
public:
    // Adds a copy of the symbol under the id in its head; > 0 when added,
    // 0 when refused (no symbol, or the id is already in the library).
    virtual long AppendSymbol(CMapSymbol* pSymbol) = 0;
    virtual long GetSymbolCount() = 0;
    // Ends the library object; nothing may be called on it afterwards.
    virtual long ReleaseSymbolLib() = 0;
    // Writes the library to the path given at creation; > 0 when written.
    virtual long SaveSymbolLib() = 0;

protected:
    MapSymbolLib() = default;
    ~MapSymbolLib() = default;
};

// Creates an empty library bound to pszPath. > 0: created and stored in
// *ppLib; otherwise *ppLib is left as it was. Fails when no library could be
// written at the path (not a plain file, no such folder, ...) and while
// another library on the same path lives. Never touches an existing file
// there: it creates and holds the save's temporary file beside it.
long CreateSymbolLib(char* pszPath, MapSymbolLib** ppLib);
