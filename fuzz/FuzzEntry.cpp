// libFuzzer's entry for one target, named at build time (MW_FUZZ_TARGET).
#include "fuzz/FuzzTargets.h"

#include <cstdlib>

namespace {
mwfuzz::Entry g_entry = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    mwfuzz::Setup();
    g_entry = mwfuzz::EntryNamed(MW_FUZZ_TARGET);
    if (g_entry == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_entry(data, size);
    return 0;
}
