// Replays kept inputs through a fuzz target's entry point, without libFuzzer:
//   mw_fuzz_replay TARGET PATH...
// Each PATH is a file or a folder of files (not descended into further).
// Every file is fed to the entry point once; a finding aborts, as it does
// under the fuzzer. Exit code 0 when every input went through, 2 on a usage
// error or an unreadable input.
#include "fuzz/FuzzTargets.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mw_fuzz_replay points|patterns|lines|index|library PATH...\n");
        return 2;
    }
    const mwfuzz::Entry entry = mwfuzz::EntryNamed(argv[1]);
    if (entry == nullptr) {
        std::fprintf(stderr, "mw_fuzz_replay: no target named %s\n", argv[1]);
        return 2;
    }
    std::vector<fs::path> files;
    for (int i = 2; i < argc; ++i) {
        const fs::path p(argv[i]);
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            for (const fs::directory_entry& e : fs::directory_iterator(p, ec))
                if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
        } else if (fs::is_regular_file(p, ec)) {
            files.push_back(p);
        } else {
            std::fprintf(stderr, "mw_fuzz_replay: %s is neither a file nor a folder\n", argv[i]);
            return 2;
        }
    }
    std::sort(files.begin(), files.end());
    mwfuzz::Setup();
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "mw_fuzz_replay: cannot read %s\n", f.string().c_str());
            return 2;
        }
        std::fprintf(stderr, "%s: %s (%zu bytes)\n", argv[1], f.filename().string().c_str(), bytes.size());
        entry(bytes.data(), bytes.size());
    }
    std::printf("mw_fuzz_replay %s: %zu inputs, no finding\n", argv[1], files.size());
    return 0;
}
