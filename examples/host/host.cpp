// Example host, C++ interface: migrates an old point-symbol, pattern and
// line-style library into NEW.lib with the index NEW.idx, then translates
// ids from the index.
//   host_cpp NEW.lib NEW.idx OLD.sym OLD.pat OLD.lin
#include <markweave/GetNewSym.h>
#include <markweave/Markweave.h>
#include <markweave/MarkweaveObserver.h>
#include <markweave/MarkweaveVersion.h>
#include <markweave/SymIndex.h>

#include <cstdio>
#include <new>
#include <string>

namespace {

bool Migrate(char** argv) {
    // The paths as a host has them; char* and const char* are both taken.
    const std::string lib = argv[1], idx = argv[2];
    try {
        CMarkweave conv(lib.c_str());
        if (!conv.HasTargetLibrary()) {
            std::fprintf(stderr, "cannot create %s\n", argv[1]);
            return false;
        }
        if (conv.CreateIndexOfSym(idx.c_str()) != 1) {
            std::fprintf(stderr, "cannot open %s\n", argv[2]);
            return false;
        }
        // The order of the conversions decides the new ids.
        if (!conv.Markweave(argv[3])) std::fprintf(stderr, "cannot open %s\n", argv[3]);
        if (!conv.ConvertPattern(argv[4])) std::fprintf(stderr, "cannot open %s\n", argv[4]);
        if (!conv.ConvertLineSty(argv[5])) std::fprintf(stderr, "cannot open %s\n", argv[5]);
        conv.SaveNewLibID(7);  // once, after the last conversion
        conv.SaveLibFile();
        if (MarkweaveGetSaveResult(&conv) != 1) {
            std::fprintf(stderr, "cannot save %s: %s\n", argv[1], MarkweaveGetSaveError(&conv));
            return false;
        }
    } catch (const CFileWriteError& e) {  // the index file could not be written
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "out of memory\n");
        return false;
    }
    // The converter is gone, so the index file is free for the lookups.
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: host_cpp NEW.lib NEW.idx OLD.sym OLD.pat OLD.lin\n");
        return 2;
    }
    // The loaded library serves what the headers declare: the same major
    // version, and a minor version at least as late (docs/host.md).
    if (mw_version_number() / 10000 != MARKWEAVE_VERSION_MAJOR || mw_version_number() < MARKWEAVE_VERSION_NUMBER) {
        std::fprintf(stderr, "markweave %s loaded, built against %s\n", mw_version(), MARKWEAVE_VERSION_STRING);
        return 1;
    }
    if (!Migrate(argv)) return 1;

    // A few questions: one pass over the file each.
    CGetNewSym lookup;
    lookup.SetSymCfgFile(argv[2]);
    int32_t newId = 0;
    if (lookup.GetPntNew(1, 2, &newId)) std::printf("point 2 -> %d\n", static_cast<int>(newId));

    // Many questions: load the file once.
    CSymIndex index;
    if (!index.Load(argv[2])) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    if (index.GetPatternNew(2, 1, &newId)) std::printf("pattern 1 -> %d\n", static_cast<int>(newId));
    if (index.GetLineNew(2, 0, &newId)) std::printf("line 2 0 -> %d\n", static_cast<int>(newId));
    int32_t oldId = 0;
    if (index.GetPntOld(1, 3, &oldId)) std::printf("new %d <- point %d\n", 3, static_cast<int>(oldId));
    short style = 0, sub = 0;
    if (index.GetLineOld(0, &style, &sub)) std::printf("new 0 <- line %d %d\n", style, sub);
    std::printf("lib id %d\n", index.GetLibID70());
    return 0;
}
