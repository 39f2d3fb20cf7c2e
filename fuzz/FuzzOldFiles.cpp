// Fuzz target: the input is taken as an old point-symbol file, a pattern file
// and a line-style file in turn, each converted into a fresh library with the
// index file open; then the index file written is read back by lookups, and
// the input itself is read as an index file too. Nothing may crash, read out
// of bounds or leak.
#include "GetNewSym.h"
#include "Markweave.h"
#include "MessageSink.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string g_dir;

void Silent(const char*, unsigned, void*) {}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

void Lookups(const std::string& path) {
    CGetNewSym look;
    look.SetSymCfgFile(path.c_str());
    int32_t v = 0;
    short a = 0, b = 0;
    for (int32_t id : {0, 1, 2, 3, 7, 32767, 65537, -1}) {
        look.GetPntNew(1, id, &v);
        look.GetPatternNew(2, id, &v);
        look.GetPntOld(1, id, &v);
        look.GetLineOld(id, &a, &b);
    }
    look.GetLineNew(1, 0, &v);
    look.GetLibID70();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/mwfuzz-XXXXXX";
    g_dir = mkdtemp(tmpl);
    MarkweaveSetMessageSink(&Silent, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = g_dir + "/input", lib = g_dir + "/new.lib", idx = g_dir + "/new.idx";
    WriteFile(input, data, size);
    {
        std::string libPath = lib, idxPath = idx, in = input;
        CMarkweave conv(libPath.data());
        conv.CreateIndexOfSym(idxPath.data());
        conv.Markweave(in.data());
        conv.ConvertPattern(in.data());
        conv.ConvertLineSty(in.data());
        conv.SaveNewLibID(7);
    }
    Lookups(idx);
    Lookups(input);
    return 0;
}
