// The framework's file object for the symbol index file. Its declaration
// stands in include/MarkweaveFile.h, because the exported converter embeds
// it; File.cpp implements it for the two platforms. Readers honour its
// exclusive hold (see ../symindex).
#pragma once

#include "MarkweaveFile.h"

#include "platform/Files.h"

#include <string>

// The library's migration writes the index file into the temporary file
// that it holds from its creation to its rename: the file object takes that
// open file, writes into it as into one it opened, and gives it back.
struct CFileAccess {
    // Closes what `f` holds and takes `file` (written from its start) as
    // its file, named `path` in messages.
    static void Adopt(CFile& f, mwfs::File file, const std::string& path);
    // Gives back the file that `f` holds, open; `f` holds none afterwards.
    static mwfs::File Release(CFile& f);
};
