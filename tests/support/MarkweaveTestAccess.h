// White-box access to the converter's private members, for tests only (the
// converter names this struct as a friend). Keep it the one definition.
#pragma once

#include "Markweave.h"
#include "converter/ConverterState.h"

#include <string>

struct MarkweaveTestAccess {
    static int32_t NextID(const CMarkweave& c) { return c.m_nNextID; }
    static void SetNextID(CMarkweave& c, int32_t id) { c.m_nNextID = id; }
    static bool HasLibrary(const CMarkweave& c) { return c.m_pLib != nullptr; }
    static bool IndexOpen(const CMarkweave& c) { return c.m_bIndexOpen != 0; }
    static HFILE SymFile(const CMarkweave& c) { return c.m_hSymFile; }
    static HFILE PatFile(const CMarkweave& c) { return c.m_hPatFile; }
    static HFILE LineFile(const CMarkweave& c) { return c.m_hLineFile; }
    static int16_t SymCount(const CMarkweave& c) { return c.m_nSymCount; }
    static int16_t PatCount(const CMarkweave& c) { return c.m_nPatCount; }
    static int16_t LineCount(const CMarkweave& c) { return c.m_nLineCount; }
    static void Commit(CMarkweave& c, CMapSymbol* s, const std::string& line, bool advance) {
        c.CommitSymbol(s, line, advance);
    }
    // The old files the converter's session holds open.
    static OldFiles& Files(const CMarkweave& c) { return mwconv::StateOf(&c).session.Files(); }
    // Stands in for ConvertLineSty holding a line-style file open, so that a
    // test can call ConvertALineSty directly (`h` opened in Files(c)).
    static void SetLineFile(CMarkweave& c, HFILE h, int16_t count) {
        c.m_hLineFile = h;
        c.m_nLineCount = count;
    }
    static short SubGraphRect(CMarkweave& c, short i, D_RECT* r) { return c._GetSubGraphRect(i, r); }
};
