// A lookup while a converter holds the index file: the file cannot be
// opened, so the lookups answer 0 and GetLibID70 0 (or its cached id), from
// the converter's own process and from another one. Once the converter is
// destroyed the same file answers.
#include "GetNewSym.h"
#include "Markweave.h"
#include "SymbolLib.h"

#include "support/MarkweaveTestAccess.h"
#include "support/TestSupport.h"
#include "symindex/IndexLine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A converter with its index file open, holding lines for point symbols 1
// and 2 (new ids 1 and 2) and the trailer for library id 7.
std::unique_ptr<CMarkweave> HoldingConverter(const mwtest::TempDir& dir, const std::string& idx) {
    auto conv = std::make_unique<CMarkweave>(mwtest::CStr(dir.File("new.lib")));
    EXPECT_EQ(conv->CreateIndexOfSym(mwtest::CStr(idx)), 1);
    for (int16_t i = 1; i <= 2; ++i) {
        CMapSymbol symbol(nullptr);
        SYMBOLHEAD head{};
        head.wKind = SYMKIND_POINT;
        head.lID = MarkweaveTestAccess::NextID(*conv);
        symbol.SetSymbolHead(&head);
        MarkweaveTestAccess::Commit(*conv, &symbol, ComposeIndexLine(1, i, head.lID), true);
    }
    conv->SaveNewLibID(7);
    return conv;
}

// "<GetPntNew result> <new id> <GetLibID70>" for point symbol 2.
std::string Probe(const std::string& idx) {
    CGetNewSym s;
    s.SetSymCfgFile(idx.c_str());
    int32_t id = -9;
    int r = s.GetPntNew(1, 2, &id);
    return std::to_string(r) + " " + std::to_string(id) + " " + std::to_string(s.GetLibID70());
}

TEST(LookupHoldTest, SameProcessGetsZeroWhileTheConverterHoldsTheFile) {
    mwtest::TempDir dir;
    const std::string idx = dir.File("held.idx");
    // A file from an earlier migration, read and cached before the converter
    // takes the path again.
    mwtest::WriteText(idx, ComposeIndexLine(1, 2, 40) + ComposeTrailer(3));
    CGetNewSym cached;
    cached.SetSymCfgFile(idx.c_str());
    ASSERT_EQ(cached.GetLibID70(), 3);

    auto conv = HoldingConverter(dir, idx);
    EXPECT_EQ(Probe(idx), "0 -9 0");
    CGetNewSym s;
    s.SetSymCfgFile(idx.c_str());
    int32_t v = -9;
    short a = -9, b = -9;
    EXPECT_EQ(s.GetPntOld(1, 2, &v), 0);
    EXPECT_EQ(s.GetLineOld(0, &a, &b), 0);
    EXPECT_EQ(s.GetLibID70(), 0);
    EXPECT_EQ(v, -9);
    EXPECT_EQ(cached.GetLibID70(), 3);  // the cache answers without the file
    EXPECT_EQ(cached.GetPntNew(1, 2, &v), 0);

    conv.reset();  // closes the index file
    EXPECT_EQ(Probe(idx), "1 2 7");
    EXPECT_EQ(s.GetLibID70(), 7);  // nothing was cached while held
    EXPECT_EQ(s.GetPntOld(1, 2, &v), 1);
    EXPECT_EQ(v, 2);
}

// The second process is this test program again, running only the probe
// below, which writes what it found to a file.
constexpr char kProbeFlag[] = "--mw-lookup-probe=";
constexpr char kProbeOutFlag[] = "--mw-lookup-probe-out=";

std::string ArgAfter(const char* flag) {
    for (const std::string& a : ::testing::internal::GetArgvs())
        if (a.rfind(flag, 0) == 0) return a.substr(std::strlen(flag));
    return {};
}

TEST(LookupHoldChild, DISABLED_ProbeForTheParentProcess) {
    const std::string idx = ArgAfter(kProbeFlag), out = ArgAfter(kProbeOutFlag);
    ASSERT_FALSE(idx.empty());
    ASSERT_FALSE(out.empty());
    mwtest::WriteText(out, Probe(idx));
}

std::string ProbeInAnotherProcess(const mwtest::TempDir& dir, const std::string& idx) {
    const std::string self = ::testing::internal::GetArgvs().at(0);
    const std::string out = dir.File("probe.txt");
    std::remove(out.c_str());
    const std::vector<std::string> args = {self, "--gtest_also_run_disabled_tests",
                                           "--gtest_filter=LookupHoldChild.DISABLED_ProbeForTheParentProcess",
                                           std::string(kProbeFlag) + idx, std::string(kProbeOutFlag) + out};
    std::string command;
    for (const std::string& a : args) {
        // Kept free of quoting: the shell of either platform takes these
        // words as they are.
        if (a.find_first_of(" \t\"'&|<>;()$`^%") != std::string::npos) {
            ADD_FAILURE() << "cannot pass '" << a << "' to a second process unquoted";
            return {};
        }
        command += (command.empty() ? "" : " ") + a;
    }
    command += " > " + dir.File("probe.log");
    const int rc = std::system(command.c_str());
    if (!mwtest::Exists(out)) ADD_FAILURE() << "the second process wrote nothing (" << rc << "): " << command;
    return mwtest::ReadText(out);
}

TEST(LookupHoldTest, SecondProcessGetsZeroWhileTheConverterHoldsTheFile) {
    mwtest::TempDir dir;
    const std::string idx = dir.File("held.idx");
    auto conv = HoldingConverter(dir, idx);
    EXPECT_EQ(ProbeInAnotherProcess(dir, idx), "0 -9 0");
    conv.reset();
    EXPECT_EQ(ProbeInAnotherProcess(dir, idx), "1 2 7");
}

}  // namespace
