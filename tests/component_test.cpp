// The symbol library component: creation, appends, the atomic save and the
// library file reader.
#include "SymbolLib.h"
#include "orvane/LibFile.h"
#include "orvane/Library.h"
#include "orvane/SymbolBatch.h"
#include "platform/Faults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <utility>
#include <vector>


using mwtest::CStr;
using mwtest::TempDir;

namespace {

// A symbol with id `id` and two items: a two-part form-A polygon (3 and 2
// points, each part ended by (-1, -1)) and a disc.
void BuildSymbol(CMapSymbol& sym, int32_t id) {
    SYMBOLHEAD head;
    sym.GetSymbolHead(&head);
    head.wKind = SYMKIND_POINT;
    head.lID = id;
    std::snprintf(head.szName, sizeof head.szName, "%d", id);
    head.nAnchorX = -7;
    head.nAnchorY = 300;
    sym.SetSymbolHead(&head);

    SYMPOINT pts[7] = {{0, 0}, {10, 0}, {10, 10}, {-1, -1}, {20, 20}, {30, 30}, {-1, -1}};
    SYMBOLITEM item{};
    item.byKind = SYMITEM_POLYGON;
    item.byPartCount = 2;
    item.nPointCount = 7;
    item.nWidth = 229;
    item.lColor = -1;
    sym.AppendItem(&item, reinterpret_cast<unsigned char*>(pts));
    // The caller may overwrite its points and header right away.
    std::memset(pts, 0x55, sizeof pts);
    item.byKind = SYMITEM_DISC;
    item.byPartCount = 0;
    item.nPointCount = 2;
    item.lColor = 0;
    item.byColorFlag = 1;
    SYMPOINT disc[2] = {{5000, 5000}, {0, 5000}};
    sym.AppendItem(&item, reinterpret_cast<unsigned char*>(disc));
}

MapSymbolLib* Create(const std::string& path) {
    MapSymbolLib* lib = nullptr;
    CStr p(path);
    EXPECT_GT(CreateSymbolLib(p, &lib), 0) << path;
    return lib;
}

TEST(ComponentCreateTest, RefusesPathsWhereNoLibraryCanBeWritten) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"empty path", ""},
        {"a folder", dir.Path()},
        {"a folder with a trailing separator", dir.Path() + "/"},
        {"a missing folder", dir.File("missing/new.lib")},
    };
    for (Case& c : cases) {
        MapSymbolLib* lib = nullptr;
        CStr p(c.path);
        EXPECT_LE(CreateSymbolLib(p, &lib), 0) << c.what;
        EXPECT_EQ(lib, nullptr) << c.what;
    }
}

TEST(ComponentCreateTest, RefusesAFolderThatTakesNoNewFile) {
    const std::string path = mwtest::UncreatablePath();
    if (path.empty()) GTEST_SKIP() << "no folder here refuses new files to every user";
    MapSymbolLib* lib = nullptr;
    CStr p(path);
    EXPECT_LE(CreateSymbolLib(p, &lib), 0);
    EXPECT_EQ(lib, nullptr);
}

TEST(ComponentCreateTest, NeverTouchesAnExistingFileUntilSaved) {
    TempDir dir;
    const std::string path = dir.File("old.lib");
    mwtest::WriteText(path, "previous contents");
    MapSymbolLib* lib = Create(path);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(mwtest::ReadText(path), "previous contents");
    lib->ReleaseSymbolLib();
    EXPECT_EQ(mwtest::ReadText(path), "previous contents");
    // No probe file is left behind.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
}

TEST(ComponentLibraryTest, KeepsCopiesAndRoundTripsThroughTheFile) {
    TempDir dir;
    const std::string path = dir.File("new.lib");
    MapSymbolLib* lib = Create(path);
    ASSERT_NE(lib, nullptr);
    {
        CMapSymbol a(nullptr), b(nullptr);
        BuildSymbol(a, 37);
        BuildSymbol(b, 38);
        EXPECT_GT(lib->AppendSymbol(&a), 0);
        EXPECT_GT(lib->AppendSymbol(&b), 0);
    }  // the symbols are gone; the library has its copies
    EXPECT_EQ(lib->GetSymbolCount(), 2);
    EXPECT_GT(lib->SaveSymbolLib(), 0);
    lib->ReleaseSymbolLib();

    std::vector<orvane::StoredSymbol> syms = mwtest::LoadLib(path);
    ASSERT_EQ(syms.size(), 2u);
    EXPECT_EQ(syms[0].head.lID, 37);
    EXPECT_STREQ(syms[0].head.szName, "37");
    EXPECT_EQ(syms[1].head.lID, 38);
    EXPECT_EQ(syms[0].head.wKind, SYMKIND_POINT);
    EXPECT_EQ(syms[0].head.nAnchorX, -7);
    EXPECT_EQ(syms[0].head.nAnchorY, 300);
    ASSERT_EQ(syms[0].items.size(), 2u);
    const orvane::StoredItem& poly = syms[0].items[0];
    EXPECT_EQ(poly.header.byKind, SYMITEM_POLYGON);
    EXPECT_EQ(poly.header.byPartCount, 2);
    EXPECT_EQ(poly.header.nPointCount, 7);
    EXPECT_EQ(poly.header.nWidth, 229);
    EXPECT_EQ(poly.header.lColor, -1);
    const int16_t want[7][2] = {{0, 0}, {10, 0}, {10, 10}, {-1, -1}, {20, 20}, {30, 30}, {-1, -1}};
    ASSERT_EQ(poly.points.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(poly.points[i].x, want[i][0]) << i;
        EXPECT_EQ(poly.points[i].y, want[i][1]) << i;
    }
    EXPECT_EQ(syms[0].items[1].header.byKind, SYMITEM_DISC);
    EXPECT_EQ(syms[0].items[1].points[1].x, 0);
}

TEST(ComponentLibraryTest, RefusesADuplicateIdAndNegativeCounts) {
    TempDir dir;
    MapSymbolLib* lib = Create(dir.File("dup.lib"));
    ASSERT_NE(lib, nullptr);
    CMapSymbol a(nullptr);
    BuildSymbol(a, 5);
    EXPECT_GT(lib->AppendSymbol(&a), 0);
    EXPECT_EQ(lib->AppendSymbol(&a), 0);
    EXPECT_EQ(lib->AppendSymbol(nullptr), 0);
    EXPECT_EQ(lib->GetSymbolCount(), 1);
    lib->ReleaseSymbolLib();

    CMapSymbol s(nullptr);
    SYMBOLITEM item{};
    item.nPointCount = -1;
    EXPECT_EQ(s.AppendItem(&item, nullptr), 0);
    item.nPointCount = 2;
    EXPECT_EQ(s.AppendItem(&item, nullptr), 0);
    item.nPointCount = 0;
    EXPECT_GT(s.AppendItem(&item, nullptr), 0);  // an item without points is fine
    EXPECT_EQ(s.ItemCount(), 1u);
}

// Ids from the whole 32-bit range, strided as no converter would give them:
// each is taken once and refused the second time.
TEST(ComponentLibraryTest, TellsEveryIdOfTheRangeApart) {
    TempDir dir;
    MapSymbolLib* lib = Create(dir.File("ids.lib"));
    ASSERT_NE(lib, nullptr);
    std::vector<int32_t> ids = {0, 1, -1, INT32_MIN, INT32_MAX};
    for (int k = 1; k <= 3000; ++k) ids.push_back(static_cast<int32_t>(static_cast<uint32_t>(k) << 16));
    for (int k = 1; k <= 3000; ++k) ids.push_back(-1024 * k);
    CMapSymbol sym(nullptr);
    SYMBOLHEAD head;
    sym.GetSymbolHead(&head);
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t id : ids) {
            head.lID = id;
            sym.SetSymbolHead(&head);
            EXPECT_EQ(lib->AppendSymbol(&sym) > 0, pass == 0) << "id " << id << ", pass " << pass;
        }
    }
    EXPECT_EQ(lib->GetSymbolCount(), static_cast<long>(ids.size()));
    lib->ReleaseSymbolLib();
}

TEST(ComponentLibraryTest, HeadAfterItemsIsTheHeadAsItStands) {
    CMapSymbol s(nullptr);
    SYMBOLITEM item{};
    s.AppendItem(&item, nullptr);
    SYMBOLHEAD head;
    s.GetSymbolHead(&head);
    EXPECT_EQ(head.lID, 0);
    head.lID = 9;
    s.SetSymbolHead(&head);
    SYMBOLHEAD again;
    s.GetSymbolHead(&again);
    EXPECT_EQ(std::memcmp(&head, &again, sizeof head), 0);
}

TEST(ComponentLibraryTest, FailedSaveLeavesThePreviousLibraryUntouched) {
    TempDir dir;
    const std::string path = dir.File("lib.lib");
    MapSymbolLib* lib = Create(path);
    ASSERT_NE(lib, nullptr);
    CMapSymbol a(nullptr);
    BuildSymbol(a, 1);
    lib->AppendSymbol(&a);
    ASSERT_GT(lib->SaveSymbolLib(), 0);
    EXPECT_EQ(orvane::LastSaveError(lib), "");
    const std::vector<uint8_t> before = mwtest::ReadBytes(path);

    for (int id = 2; id < 200; ++id) {
        CMapSymbol s(nullptr);
        BuildSymbol(s, id);
        lib->AppendSymbol(&s);
    }
    long saved;
    {
        // Let no file of this process grow past 1000 bytes: the save's write
        // fails part way, as on a full disk.
        mwtest::FileSizeLimit limit(1000);
        if (!limit.Active()) {
            lib->ReleaseSymbolLib();
            GTEST_SKIP() << "cannot limit file sizes here";
        }
        saved = lib->SaveSymbolLib();
    }
    const std::string reason = orvane::LastSaveError(lib);
    lib->ReleaseSymbolLib();

    EXPECT_LE(saved, 0);
    EXPECT_FALSE(reason.empty()) << "the failed save keeps its reason";
    EXPECT_EQ(mwtest::ReadBytes(path), before);
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1) << "the temporary file is removed";
}

// A library larger than the component's blocks, with symbols that outgrow a
// symbol's own inline room: the saved file is exactly the image of what was
// appended, byte for byte.
TEST(ComponentLibraryTest, SavedFileIsTheImageOfTheAppendsAcrossBlocks) {
    TempDir dir;
    const std::string path = dir.File("big.lib");
    MapSymbolLib* lib = Create(path);
    ASSERT_NE(lib, nullptr);
    std::vector<orvane::StoredSymbol> want;
    std::vector<SYMPOINT> pts;
    for (int32_t id = 1; id <= 100; ++id) {
        CMapSymbol sym(nullptr);
        orvane::StoredSymbol s{};
        sym.GetSymbolHead(&s.head);
        s.head.wKind = SYMKIND_PATTERN;
        s.head.lID = id;
        s.head.nAnchorX = static_cast<int16_t>(-id);
        sym.SetSymbolHead(&s.head);
        // 1 to 4 items of up to 16000 points: from a few bytes to 256 KiB.
        for (int k = 0; k < 1 + id % 4; ++k) {
            const int n = (id * 7919 + k * 104729) % 16001;
            pts.resize(static_cast<size_t>(n));
            for (int j = 0; j < n; ++j) pts[static_cast<size_t>(j)] = {static_cast<int16_t>(j - id), static_cast<int16_t>(id * j)};
            SYMBOLITEM item{};
            item.byKind = SYMITEM_POLYGON;
            item.byPartCount = static_cast<uint8_t>(k);
            item.nPointCount = static_cast<int16_t>(n);
            item.lColor = -id;
            ASSERT_GT(sym.AppendItem(&item, reinterpret_cast<unsigned char*>(pts.data())), 0);
            s.items.push_back({item, pts});
        }
        EXPECT_EQ(sym.ItemCount(), s.items.size());
        ASSERT_GT(lib->AppendSymbol(&sym), 0);
        want.push_back(s);
    }
    ASSERT_GT(lib->SaveSymbolLib(), 0);
    lib->ReleaseSymbolLib();
    const std::vector<uint8_t> image = orvane::EncodeLibrary(want);
    ASSERT_GT(image.size(), size_t{8} << 20) << "spans several of the library's blocks";
    EXPECT_TRUE(mwtest::ReadBytes(path) == image);
}

// ---- The library streamed into its temporary file ----

// A pattern with `items` polygons of `points` points each, built before the
// library sees it, and what the file must hold for it.
struct BuiltSymbol {
    std::unique_ptr<CMapSymbol> sym = std::make_unique<CMapSymbol>(nullptr);
    orvane::StoredSymbol want{};
};

BuiltSymbol Pattern(int32_t id, int items, int points) {
    BuiltSymbol b;
    b.sym->GetSymbolHead(&b.want.head);
    b.want.head.wKind = SYMKIND_PATTERN;
    b.want.head.lID = id;
    std::snprintf(b.want.head.szName, sizeof b.want.head.szName, "%d", id);
    b.sym->SetSymbolHead(&b.want.head);
    std::vector<SYMPOINT> pts(static_cast<size_t>(points));
    for (int k = 0; k < items; ++k) {
        for (int j = 0; j < points; ++j)
            pts[static_cast<size_t>(j)] = {static_cast<int16_t>(j * 3 + id), static_cast<int16_t>(k - j)};
        SYMBOLITEM item{};
        item.byKind = SYMITEM_POLYGON;
        item.nPointCount = static_cast<int16_t>(points);
        item.lColor = id * 31 + k;
        b.sym->AppendItem(&item, reinterpret_cast<unsigned char*>(pts.data()));
        b.want.items.push_back({item, pts});
    }
    return b;
}

// Appends it; what the file must hold goes to `want` when the append took it.
long Append(MapSymbolLib* lib, BuiltSymbol b, std::vector<orvane::StoredSymbol>& want) {
    const long added = lib->AppendSymbol(b.sym.get());
    if (added > 0) want.push_back(std::move(b.want));
    return added;
}

// About 1.3 MB: more than one of the library's blocks.
constexpr int kBigItems = 20, kBigPoints = 16000;

size_t FilesIn(const TempDir& dir) {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) n += e.is_regular_file() ? 1 : 0;
    return n;
}

// With its blocks written on the caller's thread as they fill, or on the
// library's writer thread.
class StreamedLibraryTest : public ::testing::TestWithParam<bool> {
protected:
    MapSymbolLib* Make(const std::string& path) {
        MapSymbolLib* lib = Create(path);
        if (lib != nullptr) orvane::SetSaveWriter(lib, GetParam());
        return lib;
    }
    TempDir dir;
};

// Save, more appends (big and small, across blocks), save again, and a save
// with nothing appended since: each time the file is the image of every
// append so far.
TEST_P(StreamedLibraryTest, EverySaveIsTheImageOfAllAppendsSoFar) {
    const std::string path = dir.File("lib.lib");
    MapSymbolLib* lib = Make(path);
    ASSERT_NE(lib, nullptr);
    std::vector<orvane::StoredSymbol> want;
    int32_t id = 1;
    const auto appendSome = [&](int big, int small) {
        for (int i = 0; i < big; ++i) ASSERT_GT(Append(lib, Pattern(id++, kBigItems, kBigPoints), want), 0);
        for (int i = 0; i < small; ++i) ASSERT_GT(Append(lib, Pattern(id++, 1 + i % 3, i % 50), want), 0);
    };
    const auto saved = [&](const char* when) {
        ASSERT_GT(lib->SaveSymbolLib(), 0) << when << ": " << orvane::LastSaveError(lib);
        EXPECT_TRUE(mwtest::ReadBytes(path) == orvane::EncodeLibrary(want)) << when;
        EXPECT_EQ(FilesIn(dir), 1u) << when << ": no temporary file stays";
    };
    appendSome(3, 40);
    saved("the first save");
    saved("again with nothing appended");
    appendSome(0, 5);
    saved("after a few small appends");
    appendSome(2, 50);
    // The thread is ended and started again in the middle of it all.
    orvane::SetSaveWriter(lib, false);
    appendSome(1, 1);
    orvane::SetSaveWriter(lib, GetParam());
    appendSome(1, 0);
    saved("after appends across several blocks");
    lib->ReleaseSymbolLib();
}

// A block write that fails (a full disk) is the save's reason; the appends
// after it still succeed; the earlier file stays and the temporary file
// goes; a later save gives the same reason, the bytes being gone.
TEST_P(StreamedLibraryTest, AWriteThatFailsIsTheReasonOfEverySaveAfterIt) {
    const std::string path = dir.File("lib.lib");
    MapSymbolLib* lib = Make(path);
    ASSERT_NE(lib, nullptr);
    std::vector<orvane::StoredSymbol> want;
    ASSERT_GT(Append(lib, Pattern(1, 2, 10), want), 0);
    ASSERT_GT(lib->SaveSymbolLib(), 0);
    const std::vector<uint8_t> before = mwtest::ReadBytes(path);
    ASSERT_GT(Append(lib, Pattern(2, 2, 10), want), 0);  // the next file begun from the saved one
    long saved = 1;
    {
        mwtest::FileSizeLimit limit(64 * 1024);
        if (!limit.Active()) {
            lib->ReleaseSymbolLib();
            GTEST_SKIP() << "cannot limit file sizes here";
        }
        for (int32_t id = 3; id < 8; ++id)
            EXPECT_GT(Append(lib, Pattern(id, kBigItems, kBigPoints), want), 0) << "appends go on";
        saved = lib->SaveSymbolLib();
    }
    const std::string reason = orvane::LastSaveError(lib);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(reason.rfind("write failed: ", 0), 0u) << reason;
    EXPECT_EQ(lib->GetSymbolCount(), 7);
    EXPECT_GT(Append(lib, Pattern(8, 1, 1), want), 0);
    EXPECT_EQ(lib->SaveSymbolLib(), 0) << "no limit now, but the bytes are gone";
    EXPECT_EQ(orvane::LastSaveError(lib), reason);
    lib->ReleaseSymbolLib();
    EXPECT_EQ(mwtest::ReadBytes(path), before);
    EXPECT_EQ(FilesIn(dir), 1u) << "the temporary file is removed";
}

// Each allocation an append makes fails in turn (the thread, the buffers
// of a symbol that fills several blocks): the append throws and leaves the
// library as it was, and no part of that symbol reaches the file.
TEST_P(StreamedLibraryTest, AnAppendThatRunsOutOfMemoryChangesNothing) {
    const std::string path = dir.File("lib.lib");
    MapSymbolLib* lib = Make(path);
    ASSERT_NE(lib, nullptr);
    std::vector<orvane::StoredSymbol> want;
    ASSERT_GT(Append(lib, Pattern(1, 1, 5), want), 0);
    for (uint64_t n = 1;; ++n) {
        BuiltSymbol b = Pattern(static_cast<int32_t>(100 + n), 3 * kBigItems, kBigPoints);  // fills three blocks
        const long count = lib->GetSymbolCount();
        bool threw = false, fired = false;
        long added = 0;
        {
            mwfault::Scope failing(mwfault::kAlloc, n);
            try {
                added = lib->AppendSymbol(b.sym.get());
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            fired = mwfault::Fired();
        }
        if (added > 0) want.push_back(std::move(b.want));
        if (!fired) break;
        ASSERT_TRUE(threw) << "allocation " << n;
        ASSERT_EQ(lib->GetSymbolCount(), count) << "allocation " << n;
        ASSERT_LT(n, 100u);
    }
    ASSERT_GT(Append(lib, Pattern(2, 1, 5), want), 0);
    ASSERT_GT(lib->SaveSymbolLib(), 0) << orvane::LastSaveError(lib);
    lib->ReleaseSymbolLib();
    EXPECT_TRUE(mwtest::ReadBytes(path) == orvane::EncodeLibrary(want));
}

// Released unsaved with blocks written and the thread running: nothing is
// left at the path or beside it.
TEST_P(StreamedLibraryTest, ReleasedUnsavedLeavesNothing) {
    MapSymbolLib* lib = Make(dir.File("lib.lib"));
    ASSERT_NE(lib, nullptr);
    std::vector<orvane::StoredSymbol> want;
    for (int32_t id = 1; id < 5; ++id) ASSERT_GT(Append(lib, Pattern(id, kBigItems, kBigPoints), want), 0);
    lib->ReleaseSymbolLib();
    EXPECT_EQ(FilesIn(dir), 0u);
}

INSTANTIATE_TEST_SUITE_P(Writers, StreamedLibraryTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return std::string(i.param ? "Thread" : "Caller"); });

// Symbols encoded in batches (as the conversions' workers encode them) and
// appended with their ids filled in: with each batch's checksum taken where
// it was built (sealed) or by the library, written on the caller's thread
// or on a writer job. The file is the image of what was taken, whatever was
// refused (a repeated id) or never appended in a batch, with appends of
// whole symbols and a save between the batches, and batches small and
// larger than a block.
class BatchedLibraryTest : public ::testing::TestWithParam<std::pair<bool, bool>> {};

TEST_P(BatchedLibraryTest, WritesTheImageOfWhatWasTaken) {
    const auto [sealed, writer] = GetParam();
    TempDir dir;
    const std::string path = dir.File("lib.lib");
    MapSymbolLib* lib = Create(path);
    ASSERT_NE(lib, nullptr);
    orvane::SetSaveWriter(lib, writer);
    std::vector<orvane::StoredSymbol> want;
    orvane::BatchBuilder builder;
    int32_t id = 1;
    // A batch of `count` symbols of `items` items of `points` points; symbol
    // k is appended unless skip(k), under a repeated id when repeat(k).
    const auto batch = [&](int count, int items, int points, auto skip, auto repeat) {
        std::vector<BuiltSymbol> built;
        std::vector<orvane::EncodedSymbol> encoded;
        for (int k = 0; k < count; ++k) {
            built.push_back(Pattern(0, items + k % 2, points + 3 * k));
            orvane::SymbolBatch& b = builder.Open();
            b.Begin();
            for (const orvane::StoredItem& it : built.back().want.items) b.Item(it.header, it.points.data());
            SYMBOLHEAD head = built.back().want.head;
            head.nAnchorX = static_cast<int16_t>(k - 5);
            built.back().want.head.nAnchorX = head.nAnchorX;
            encoded.push_back(builder.Ended(b.End(head)));
        }
        if (count > 0) builder.Open().Begin();  // a symbol begun and never ended is no part of it
        builder.EndBatch(sealed);
        for (int k = 0; k < count; ++k) {
            if (skip(k)) continue;
            const int32_t lID = repeat(k) ? 1 : id++;
            char name[SYMBOL_NAME_BYTES] = {};
            std::snprintf(name, sizeof name, "%d", lID);
            orvane::StoredSymbol& w = built[static_cast<size_t>(k)].want;
            w.head.lID = lID;
            std::memcpy(w.head.szName, name, sizeof name);
            const long added = orvane::AppendEncoded(lib, encoded[static_cast<size_t>(k)], lID, name);
            ASSERT_EQ(added, repeat(k) ? 0 : 1) << k;
            if (added > 0) want.push_back(w);
        }
    };
    const auto none = [](int) { return false; };
    batch(32, 2, 5, none, none);
    batch(32, 1, 40, [](int k) { return k >= 20; }, [](int k) { return k == 3 || k == 31; });
    ASSERT_GT(Append(lib, Pattern(id++, 2, 9), want), 0);
    batch(3, kBigItems, kBigPoints, none, none);  // a batch of several blocks
    for (int i = 0; i < 40; ++i) batch(32, 3, 30, none, [](int k) { return k == 7; });
    ASSERT_GT(lib->SaveSymbolLib(), 0) << orvane::LastSaveError(lib);
    EXPECT_TRUE(mwtest::ReadBytes(path) == orvane::EncodeLibrary(want)) << "the first save";
    batch(5, 1, 3, none, none);
    ASSERT_GT(Append(lib, Pattern(id++, 1, 2), want), 0);
    batch(0, 0, 0, none, none);
    batch(2, 0, 0, none, none);  // symbols of no items
    orvane::SetSaveWriter(lib, false);
    ASSERT_GT(lib->SaveSymbolLib(), 0) << orvane::LastSaveError(lib);
    lib->ReleaseSymbolLib();
    EXPECT_TRUE(mwtest::ReadBytes(path) == orvane::EncodeLibrary(want)) << "the second save";
}

INSTANTIATE_TEST_SUITE_P(Ways, BatchedLibraryTest,
                         ::testing::Values(std::pair{false, false}, std::pair{true, false}, std::pair{false, true},
                                           std::pair{true, true}),
                         [](const ::testing::TestParamInfo<std::pair<bool, bool>>& i) {
                             return std::string(i.param.first ? "Sealed" : "Unsealed") +
                                    (i.param.second ? "OnAWriter" : "OnTheCaller");
                         });

// A save after an earlier one begins from the file that one wrote. Where
// someone changed its symbols in between, the save fails and leaves the
// file as they left it; a new head and checksum alone change nothing that
// is built on.
TEST(ComponentLibraryTest, ASaveFromAFileChangedSinceFailsAndLeavesItAsChanged) {
    struct Case {
        const char* name;
        void (*change)(std::vector<uint8_t>&);  // null: the file is removed
        bool appendBetween;
        const char* reason;  // after the common words; null: the save succeeds
    } cases[] = {
        {"a symbol byte flipped", [](std::vector<uint8_t>& b) { b[40] ^= 1; }, true, "its symbols are not the bytes"},
        {"the same without an append", [](std::vector<uint8_t>& b) { b[b.size() - 5] ^= 0x80; }, false,
         "its symbols are not the bytes"},
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 9); }, true, "it holds "},
        {"grown", [](std::vector<uint8_t>& b) { b.push_back(0); }, true, "it holds "},
        {"removed", nullptr, true, "it cannot be read"},
        {"its head and checksum only", [](std::vector<uint8_t>& b) { b[12] ^= 0xFF, b.back() ^= 1; }, true, nullptr},
    };
    const std::string common = "the library file saved earlier was changed since: ";
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.File("lib.lib");
        MapSymbolLib* lib = Create(path);
        ASSERT_NE(lib, nullptr);
        std::vector<orvane::StoredSymbol> want;
        for (int32_t id = 1; id < 6; ++id) ASSERT_GT(Append(lib, Pattern(id, 2, 7 * id), want), 0);
        ASSERT_GT(lib->SaveSymbolLib(), 0) << c.name;
        std::vector<uint8_t> changed = mwtest::ReadBytes(path);
        if (c.change != nullptr) {
            c.change(changed);
            mwtest::WriteBytes(path, changed);
        } else {
            std::filesystem::remove(mwtest::PathOf(path));
        }
        if (c.appendBetween) {
            EXPECT_GT(Append(lib, Pattern(9, 1, 3), want), 0) << c.name << ": appends go on";
        }
        const long saved = lib->SaveSymbolLib();
        const std::string reason = orvane::LastSaveError(lib);
        lib->ReleaseSymbolLib();
        if (c.reason == nullptr) {
            EXPECT_GT(saved, 0) << c.name << ": " << reason;
            EXPECT_TRUE(mwtest::ReadBytes(path) == orvane::EncodeLibrary(want)) << c.name;
        } else {
            EXPECT_EQ(saved, 0) << c.name;
            EXPECT_EQ(reason.rfind(common + c.reason, 0), 0u) << c.name << ": " << reason;
            if (c.change != nullptr) {
                EXPECT_EQ(mwtest::ReadBytes(path), changed) << c.name;
            } else {
                EXPECT_FALSE(mwtest::Exists(path)) << c.name;
            }
        }
        EXPECT_EQ(FilesIn(dir), c.change != nullptr ? 1u : 0u) << c.name << ": no temporary file stays";
    }
}

struct CrcCase {
    const char* name;
    std::string bytes;
    uint32_t crc;
};

class CrcTest : public ::testing::TestWithParam<CrcCase> {};

// Known values of the zlib CRC-32, and every split of the input into two
// updates gives the same value as one.
TEST_P(CrcTest, KnownValueInOneAndInTwoUpdates) {
    const CrcCase& c = GetParam();
    const auto* p = reinterpret_cast<const uint8_t*>(c.bytes.data());
    EXPECT_EQ(orvane::Crc32(p, c.bytes.size()), c.crc);
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
        orvane::Crc32Stream crc;
        crc.Update(p, cut);
        crc.Update(p + cut, c.bytes.size() - cut);
        EXPECT_EQ(crc.Value(), c.crc) << "split at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, CrcTest,
    ::testing::Values(CrcCase{"empty", "", 0x00000000u}, CrcCase{"one_byte", "a", 0xE8B7BE43u},
                      CrcCase{"check_string", "123456789", 0xCBF43926u},
                      CrcCase{"pangram", "The quick brown fox jumps over the lazy dog", 0x414FA339u}),
    [](const ::testing::TestParamInfo<CrcCase>& i) { return std::string(i.param.name); });

// The CRC of A then B from those of A and B and B's length, as the library's
// save joins its head's CRC to that of the bytes after it: for every cut of
// buffers whose lengths sit on and beside the sixteen-byte steps, and a
// large one, equal to the CRC computed over the whole.
TEST(CrcCombineTest, IsTheCrcOfTheWhole) {
    std::vector<uint8_t> bytes((size_t{1} << 20) + 21);
    uint32_t x = 2463534242u;
    for (uint8_t& b : bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    const size_t lengths[] = {0, 1, 2, 15, 16, 17, 31, 32, 33, 4096, bytes.size() / 2 - 7};  // any two fit
    for (size_t a : lengths) {
        for (size_t b : lengths) {
            const uint8_t* p = bytes.data();
            EXPECT_EQ(orvane::Crc32Combine(orvane::Crc32(p, a), orvane::Crc32(p + a, b), b), orvane::Crc32(p, a + b))
                << a << " then " << b;
        }
    }
    // A head of zeros and one of data before the same rest differ.
    const uint8_t zeros[16] = {};
    EXPECT_NE(orvane::Crc32Combine(orvane::Crc32(zeros, 16), orvane::Crc32(bytes.data(), 100), 100),
              orvane::Crc32Combine(orvane::Crc32(bytes.data() + 200, 16), orvane::Crc32(bytes.data(), 100), 100));
}

class LibFileReaderTest : public ::testing::Test {
protected:
    std::vector<uint8_t> Image() {
        orvane::StoredSymbol s{};
        s.head.lID = 3;
        s.head.wKind = SYMKIND_PATTERN;
        orvane::StoredItem it{};
        it.header.byKind = SYMITEM_POLYLINE;
        it.header.nPointCount = 2;
        it.points = {{1, 2}, {3, 4}};
        s.items.push_back(it);
        orvane::StoredSymbol t = s;
        t.head.lID = 4;  // ids in a library are unique
        return orvane::EncodeLibrary({s, t});
    }
    std::string Decode(const std::vector<uint8_t>& bytes) {
        std::vector<orvane::StoredSymbol> out;
        std::string error;
        if (orvane::DecodeLibrary(bytes.data(), bytes.size(), out, error)) return "ok " + std::to_string(out.size());
        return error;
    }
};

TEST_F(LibFileReaderTest, ReadsAWholeImage) { EXPECT_EQ(Decode(Image()), "ok 2"); }

TEST_F(LibFileReaderTest, EmptyLibraryIsMagicVersionCountAndChecksum) {
    std::vector<uint8_t> b = orvane::EncodeLibrary({});
    ASSERT_EQ(b.size(), 20u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "MWSYMLIB");
    EXPECT_EQ(b[8], 1);  // version 1, little-endian
    EXPECT_EQ(b[9], 0);
    EXPECT_EQ(Decode(b), "ok 0");
}

TEST_F(LibFileReaderTest, RejectsWhatIsNotALibrary) {
    EXPECT_NE(Decode({}).find("not a symbol library"), std::string::npos);
    EXPECT_NE(Decode({'h', 'e', 'l', 'l', 'o'}).find("not a symbol library"), std::string::npos);
}

TEST_F(LibFileReaderTest, RejectsEveryCutOfTheImage) {
    const std::vector<uint8_t> whole = Image();
    for (size_t n = 8; n < whole.size(); ++n) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
        EXPECT_NE(Decode(cut).rfind("ok", 0), 0u) << "cut to " << n << " bytes";
    }
}

TEST_F(LibFileReaderTest, RejectsAFlippedByteByItsChecksum) {
    std::vector<uint8_t> b = Image();
    b[40] ^= 0x01;
    EXPECT_NE(Decode(b).find("checksum"), std::string::npos);
}

TEST_F(LibFileReaderTest, RejectsCountsThatClaimMoreThanTheFileHolds) {
    // A well-formed checksum over a body that claims a huge symbol count must
    // not make the reader allocate for it.
    std::vector<uint8_t> b = orvane::EncodeLibrary({});
    b.resize(16);
    b[12] = b[13] = b[14] = 0xFF;
    b[15] = 0x0F;
    uint32_t crc = orvane::Crc32(b.data(), b.size());
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    EXPECT_NE(Decode(b).find("cut short"), std::string::npos);
}

}  // namespace
