// What the library's migration (Migration.cpp) reaches in a converter
// beyond its exported calls, leaving the exported class's layout and
// contract as they are: its library, to save in two halves, and its index
// file, which it writes into a temporary file that the migration holds from
// creation to rename (CreateIndexOfSym would open a file by name instead).
#pragma once

#include "Markweave.h"
#include "platform/Files.h"

#include <string>

struct MarkweaveMigrationAccess {
    static MapSymbolLib* Library(CMarkweave& c) { return c.m_pLib; }
    // The converter writes its index lines into `file` (open, empty), named
    // `path` in messages, as if CreateIndexOfSym had opened it.
    static void AdoptIndex(CMarkweave& c, mwfs::File file, const std::string& path);
    // The lines kept back written, and the file given back open; the
    // converter has no index file afterwards. Throws what a write throws.
    static mwfs::File ReleaseIndex(CMarkweave& c);
};
