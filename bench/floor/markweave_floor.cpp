// The I/O floor of a migration as a process of its own:
//
//     markweave_floor LIB LIB_BYTES IDX IDX_BYTES INPUT...
//
// reads every INPUT once, then writes LIB_BYTES bytes to LIB and IDX_BYTES
// to IDX, each through the atomic file (bench/Floor.h, the same reads and
// writes as the benchmarks' floor). Exit status 0, or 1 with a message when
// an input cannot be read or a file cannot be written.
#include "Floor.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool Bytes(const char* text, uint64_t& out) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0') return false;
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t libBytes = 0, idxBytes = 0;
    if (argc < 6 || !Bytes(argv[2], libBytes) || !Bytes(argv[4], idxBytes)) {
        std::fprintf(stderr, "usage: markweave_floor LIB LIB_BYTES IDX IDX_BYTES INPUT...\n");
        return 2;
    }
    std::vector<uint8_t> buf(mwbench::kFloorBuffer, 0x5A);
    for (int i = 5; i < argc; ++i) {
        if (mwbench::ReadOnce(argv[i], buf) == 0) {
            std::fprintf(stderr, "markweave_floor: cannot read %s\n", argv[i]);
            return 1;
        }
    }
    if (!mwbench::WriteOnce(argv[1], libBytes, buf) || !mwbench::WriteOnce(argv[3], idxBytes, buf)) {
        std::fprintf(stderr, "markweave_floor: cannot write %s and %s\n", argv[1], argv[3]);
        return 1;
    }
    return 0;
}
