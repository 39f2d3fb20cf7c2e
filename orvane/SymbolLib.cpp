// The symbol library component: symbols under construction, the library that
// keeps copies of them, and its save to the library file.
#include "SymbolLib.h"

#include "orvane/Factory.h"
#include "orvane/LibFile.h"
#include "orvane/OsFile.h"
#include "orvane/SaveReason.h"

#include <cstring>
#include <set>
#include <string>

// ---- CMapSymbol ----

CMapSymbol::CMapSymbol(unsigned char* pData) {
    std::memset(&m_head, 0, sizeof m_head);
    (void)pData;  // only ever called with null: an empty symbol
}

CMapSymbol::~CMapSymbol() = default;

long CMapSymbol::GetSymbolHead(SYMBOLHEAD* pHead) {
    if (pHead == nullptr) return 0;
    std::memcpy(pHead, &m_head, sizeof m_head);
    return 1;
}

long CMapSymbol::SetSymbolHead(SYMBOLHEAD* pHead) {
    if (pHead == nullptr) return 0;
    std::memcpy(&m_head, pHead, sizeof m_head);
    return 1;
}

long CMapSymbol::AppendItem(SYMBOLITEM* pItem, unsigned char* pPoints) {
    if (pItem == nullptr || pItem->nPointCount < 0) return 0;
    if (pItem->nPointCount > 0 && pPoints == nullptr) return 0;
    Item item;
    std::memcpy(&item.header, pItem, sizeof item.header);
    item.points.resize(static_cast<size_t>(pItem->nPointCount));
    if (!item.points.empty()) std::memcpy(item.points.data(), pPoints, item.points.size() * sizeof(SYMPOINT));
    m_items.push_back(std::move(item));
    return 1;
}

// ---- The library ----

namespace {

class CSymbolLibrary final : public MapSymbolLib {
public:
    explicit CSymbolLibrary(std::string path) : m_path(std::move(path)) {}

    long AppendSymbol(CMapSymbol* pSymbol) override {
        if (pSymbol == nullptr) return 0;
        const SYMBOLHEAD& head = pSymbol->Head();
        if (!m_ids.insert(head.lID).second) return 0;  // ids in a library are unique
        orvane::StoredSymbol s;
        s.head = head;
        s.items.reserve(pSymbol->Items().size());
        for (const CMapSymbol::Item& it : pSymbol->Items()) s.items.push_back({it.header, it.points});
        m_symbols.push_back(std::move(s));
        return 1;
    }

    long GetSymbolCount() override { return static_cast<long>(m_symbols.size()); }

    long ReleaseSymbolLib() override {
        delete this;
        return 1;
    }

    const std::string& LastError() const { return m_lastError; }

    long SaveSymbolLib() override {
        const std::vector<uint8_t> image = orvane::EncodeLibrary(m_symbols);
        m_lastError = orvane::WriteFileAtomically(m_path, image);
        return m_lastError.empty() ? 1 : 0;
    }

private:
    ~CSymbolLibrary() = default;

    std::string m_path;
    std::vector<orvane::StoredSymbol> m_symbols;
    std::set<int32_t> m_ids;
    std::string m_lastError;
};

orvane::SymbolLibFactory g_factory = nullptr;

}  // namespace

namespace orvane {
std::string LastSaveError(MapSymbolLib* pLib) {
    const auto* lib = dynamic_cast<const CSymbolLibrary*>(pLib);
    return lib ? lib->LastError() : std::string();
}

SymbolLibFactory SetSymbolLibFactory(SymbolLibFactory factory) {
    SymbolLibFactory previous = g_factory;
    g_factory = factory;
    return previous;
}
}  // namespace orvane

long CreateSymbolLib(char* pszPath, MapSymbolLib** ppLib) {
    if (ppLib == nullptr) return 0;
    if (g_factory != nullptr) return g_factory(pszPath, ppLib);
    if (pszPath == nullptr) return 0;
    const std::string path(pszPath);
    if (!orvane::ProbeWritable(path).empty()) return 0;
    *ppLib = new CSymbolLibrary(path);
    return 1;
}
