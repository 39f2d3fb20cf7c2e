// Where the items of a converted record go. The conversions build every item
// once and hand it to a sink: the component's symbol is the conversions' one
// (SymbolItemSink); a drawing of the old record is another. Nothing that
// builds items knows which sink listens.
#pragma once

#include "SymbolLib.h"

class ItemSink {
public:
    // One item: its header and header.nPointCount points (valid during the
    // call only).
    virtual void Item(SYMBOLITEM& item, const SYMPOINT* pPoints) = 0;

protected:
    ~ItemSink() = default;
};

// Appends every item to a symbol under construction.
class SymbolItemSink final : public ItemSink {
public:
    explicit SymbolItemSink(CMapSymbol& symbol) : m_symbol(symbol) {}
    void Item(SYMBOLITEM& item, const SYMPOINT* pPoints) override {
        (void)m_symbol.AppendItem(&item, reinterpret_cast<unsigned char*>(const_cast<SYMPOINT*>(pPoints)));
    }

private:
    CMapSymbol& m_symbol;
};

