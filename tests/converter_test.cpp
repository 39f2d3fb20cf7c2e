// The converter object: construction, the index file, the trailer, and the
// commit step's order and counter rule.
#include "Markweave.h"
#include "MessageSink.h"
#include "SymbolLib.h"
#include "kit/SymRecords.h"
#include "orvane/Factory.h"
#include "support/MarkweaveTestAccess.h"
#include "support/TestSupport.h"
#include "symindex/IndexLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>


using mwtest::CStr;
using mwtest::TempDir;

namespace {

// ---- A component of the test's own behind CreateSymbolLib ----

struct Recorder {
    // Counts factory calls, including those that go on to fail.
    int creates = 0;
    int appends = 0;
    int saves = 0;
    int releases = 0;
    std::vector<bool> refuse;               // answer of the n-th append (true: refuse)
    std::vector<int32_t> appendedIds;
    std::vector<uintmax_t> indexAtAppend;  // the index file's size as each append saw it
    // Left empty, it turns off the size readings in AppendSymbol; tests without an index file
    // leave it so.
    std::string indexPath;
    bool failCreate = false;
};
// The factory is a plain function with no context argument, so it and the component reach the
// running test's records through this pointer. SetUp points it at the fixture's recorder and
// TearDown clears it.
Recorder* g_rec = nullptr;

// Keeps no state of its own: everything goes to the recorder, so the counts and ids can still be
// read after ReleaseSymbolLib has deleted the object.
class RecordingLib final : public MapSymbolLib {
public:
    long AppendSymbol(CMapSymbol* s) override {
        // The call number is taken before the answer is known, so refused appends count too and
        // `refuse` is indexed by call, not by stored symbol.
        const size_t n = static_cast<size_t>(g_rec->appends++);
        // The size, not the bytes: on Windows nobody else may open the file
        // while the converter holds it.
        if (!g_rec->indexPath.empty()) g_rec->indexAtAppend.push_back(std::filesystem::file_size(g_rec->indexPath));
        // Calls past the end of `refuse` are accepted, so an empty vector refuses nothing. A
        // refusal returns before the id is recorded.
        if (n < g_rec->refuse.size() && g_rec->refuse[n]) return 0;
        g_rec->appendedIds.push_back(s->Head().lID);
        return 1;
    }
    long GetSymbolCount() override { return static_cast<long>(g_rec->appendedIds.size()); }
    long ReleaseSymbolLib() override {
        ++g_rec->releases;
        // The object comes from `new` in RecordingFactory and frees itself here; the caller must
        // not touch the pointer afterwards.
        delete this;
        return 1;
    }
    long SaveSymbolLib() override {
        ++g_rec->saves;
        return 1;
    }
};

long RecordingFactory(char*, MapSymbolLib** pp) {
    ++g_rec->creates;
    // On failure `*pp` is left unwritten, so the caller has to go by the return value.
    if (g_rec->failCreate) return 0;
    *pp = new RecordingLib;
    return 1;
}

struct Messages {
    int count = 0;
    std::string text;
    unsigned style = 0;
};
// `ctx` is the Messages object given at registration. The count grows with each message, while
// text and style keep the last one.
void CountMessage(const char* text, unsigned style, void* ctx) {
    auto* m = static_cast<Messages*>(ctx);
    ++m->count;
    m->text = text;
    m->style = style;
}

// Each test gets a fresh folder, recorder and message record. Converters are locals of the test
// body, so they are destroyed before TearDown clears `g_rec`, which their release of the component
// still needs.
class ConverterTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_rec = &rec;
        // The earlier sink is kept so that TearDown can put it back; otherwise a later message
        // would be written into a destroyed fixture.
        previousSink = MarkweaveSetMessageSink(&CountMessage, &messages);
    }
    void TearDown() override {
        orvane::SetSymbolLibFactory(nullptr);
        MarkweaveSetMessageSink(previousSink, nullptr);
        g_rec = nullptr;
    }
    // Must come before the converter is constructed, because that is when the library is created.
    // Tests that skip it run on the real component.
    void UseRecordingComponent() { orvane::SetSymbolLibFactory(&RecordingFactory); }

    // A symbol ready to commit, with the id the converter would give it.
    static void Commit(CMarkweave& c, int16_t oldIndex, bool advance = true) {
        CMapSymbol sym(nullptr);
        SYMBOLHEAD head;
        sym.GetSymbolHead(&head);
        // The id is read without being consumed, and the same value goes into both the head and
        // the index line. With old index 3 and next id 2, the line is "1 3 2" and a line break.
        const int32_t id = MarkweaveTestAccess::NextID(c);
        FillHead(head, SYMKIND_POINT, id, 0, 0);
        sym.SetSymbolHead(&head);
        MarkweaveTestAccess::Commit(c, &sym, ComposeIndexLine(kIndexKindPoint, oldIndex, id), advance);
    }

    TempDir dir;
    Recorder rec;
    Messages messages;
    MW_MESSAGE_SINK previousSink = nullptr;
};

TEST_F(ConverterTest, FailedLibraryShowsTheMessageOnceAndDisablesEverything) {
    UseRecordingComponent();
    rec.failCreate = true;
    const std::string idx = dir.File("x.idx");
    {
        // The failure happens in the constructor, which still yields a usable object: each call
        // below must return 0 or do nothing.
        CStr lib(dir.File("x.lib"));
        CMarkweave c(lib);
        EXPECT_EQ(messages.count, 1);
        EXPECT_EQ(messages.text, "创建符号库失败，请检查！");
        EXPECT_EQ(messages.style, 0x40u);
        EXPECT_FALSE(MarkweaveTestAccess::HasLibrary(c));

        CStr i(idx), f(dir.File("old.sym"));
        EXPECT_EQ(c.CreateIndexOfSym(i), 0);
        EXPECT_FALSE(mwtest::Exists(idx));
        EXPECT_EQ(c.Markweave(f), 0);
        EXPECT_EQ(c.ConvertPattern(f), 0);
        EXPECT_EQ(c.ConvertLineSty(f), 0);
        c.SaveLibFile();
    }
    // Checked after the converter is gone, so a second message or a release from its destructor
    // would show here as well.
    EXPECT_EQ(messages.count, 1);
    EXPECT_EQ(rec.creates, 1);
    // The counters only go up from zero, so a zero sum means each of them is zero.
    EXPECT_EQ(rec.appends + rec.saves + rec.releases, 0) << "no component call after the failed creation";
}

TEST_F(ConverterTest, RealComponentFailureInAMissingFolderShowsTheMessage) {
    CStr lib(dir.File("missing/new.lib"));
    CMarkweave c(lib);
    EXPECT_EQ(messages.count, 1);
    EXPECT_FALSE(MarkweaveTestAccess::HasLibrary(c));
}

TEST_F(ConverterTest, SuccessfulConstructionStartsAtIdOneWithTheIndexClosed) {
    CStr lib(dir.File("new.lib"));
    CMarkweave c(lib);
    EXPECT_EQ(messages.count, 0);
    EXPECT_EQ(MarkweaveTestAccess::NextID(c), 1);
    EXPECT_FALSE(MarkweaveTestAccess::IndexOpen(c));
}

// One row: the ids passed to SaveNewLibID in order, and the exact contents expected of the whole
// file.
struct TrailerCase {
    const char* name;
    std::vector<short> ids;
    std::string bytes;
};

class TrailerTest : public ConverterTest, public ::testing::WithParamInterface<TrailerCase> {};

TEST_P(TrailerTest, WritesExactlyTheTrailerText) {
    const std::string idx = dir.File("t.idx");
    {
        CStr lib(dir.File("t.lib")), i(idx);
        CMarkweave c(lib);
        ASSERT_EQ(c.CreateIndexOfSym(i), 1);
        for (short id : GetParam().ids) c.SaveNewLibID(id);
    }
    // No line break follows the trailer, so the comparison is on the complete text.
    EXPECT_EQ(mwtest::ReadText(idx), GetParam().bytes);
}

// The rows cover zero, the sign and the lowest 16-bit value. "twice" shows that a second call adds
// its text straight after the first, with no separator and without replacing it.
INSTANTIATE_TEST_SUITE_P(Cases, TrailerTest,
                         ::testing::Values(TrailerCase{"zero", {0}, "LibID: 0"},
                                           TrailerCase{"seven", {7}, "LibID: 7"},
                                           TrailerCase{"minus_one", {-1}, "LibID: -1"},
                                           TrailerCase{"lowest", {-32768}, "LibID: -32768"},
                                           TrailerCase{"twice", {7, 8}, "LibID: 7LibID: 8"}),
                         [](const auto& row) { return std::string(row.param.name); });

// CreateIndexOfSym is not called, so there is no file to write to. The trailer reports that by
// throwing, whereas a commit without an index file goes on silently.
TEST_F(ConverterTest, TrailerWithoutAnOpenIndexFileThrows) {
    CStr lib(dir.File("t.lib"));
    CMarkweave c(lib);
    EXPECT_THROW(c.SaveNewLibID(7), CFileWriteError);
}

TEST_F(ConverterTest, CommitWritesTheLineBeforeTheAppendAndAdvancesOnSuccessOnly) {
    UseRecordingComponent();
    // Only the second append is refused. Its id 2 is then given out again, which is why two index
    // lines end in 2 while the library receives ids 1 and 2 once each.
    rec.refuse = {false, true, false};
    // Switches on the size readings. Each line here is 7 bytes, so the appends should see 7, 14
    // and 21; a line still buffered, or written after its append, would give a smaller size.
    rec.indexPath = dir.File("c.idx");
    {
        CStr lib(dir.File("c.lib")), i(rec.indexPath);
        CMarkweave c(lib);
        ASSERT_EQ(c.CreateIndexOfSym(i), 1);
        Commit(c, 1);  // id 1, appended
        Commit(c, 2);  // id 2, refused: the line stays, the counter stays
        Commit(c, 3);  // id 2 again, appended
        EXPECT_EQ(MarkweaveTestAccess::NextID(c), 3);
        c.SaveNewLibID(7);
    }
    EXPECT_EQ(mwtest::ReadText(rec.indexPath), "1 1 1\r\n1 2 2\r\n1 3 2\r\nLibID: 7");
    EXPECT_EQ(rec.appendedIds, (std::vector<int32_t>{1, 2}));
    // Each append saw its own line already in the file.
    EXPECT_EQ(rec.indexAtAppend, (std::vector<uintmax_t>{7, 14, 21}));
    // The release comes from the converter's destructor, so it is checked after the scope has
    // closed.
    EXPECT_EQ(rec.releases, 1);
}

TEST_F(ConverterTest, CommitWithoutPermissionNeverMovesTheCounter) {
    UseRecordingComponent();
    CStr lib(dir.File("c.lib"));
    CMarkweave c(lib);
    Commit(c, 1, /*advance=*/false);
    // The append itself succeeded, so it is the `advance` argument alone that holds the counter;
    // the next commit uses id 1 again.
    EXPECT_EQ(MarkweaveTestAccess::NextID(c), 1);
    Commit(c, 2);
    EXPECT_EQ(MarkweaveTestAccess::NextID(c), 2);
    EXPECT_EQ(rec.appends, 2);
}

// Runs on the real component and reads the saved library back, so the ids are checked as stored.
TEST_F(ConverterTest, WithoutAnIndexFileSymbolsStillReachTheLibrary) {
    const std::string libPath = dir.File("n.lib");
    {
        CStr lib(libPath);
        CMarkweave c(lib);
        Commit(c, 1);
        Commit(c, 2);
        c.SaveLibFile();
    }
    std::vector<orvane::StoredSymbol> syms = mwtest::LoadLib(libPath);
    // Stops the test on a wrong count, since the lines below index into the vector.
    ASSERT_EQ(syms.size(), 2u);
    EXPECT_EQ(syms[0].head.lID, 1);
    EXPECT_EQ(syms[1].head.lID, 2);
}

TEST_F(ConverterTest, LibraryIsWrittenOnlyWhenSaved) {
    const std::string libPath = dir.File("s.lib");
    {
        CStr lib(libPath);
        CMarkweave c(lib);
        Commit(c, 1);
    }
    EXPECT_FALSE(mwtest::Exists(libPath)) << "the converter never saves on its own";
}

TEST_F(ConverterTest, IndexFileIsCreatedOrEmptied) {
    const std::string idx = dir.File("e.idx");
    mwtest::WriteText(idx, "old contents\r\n");
    CStr lib(dir.File("e.lib")), i(idx);
    CMarkweave c(lib);
    EXPECT_EQ(c.CreateIndexOfSym(i), 1);
    EXPECT_TRUE(MarkweaveTestAccess::IndexOpen(c));
    // Nothing has been committed yet, so it is CreateIndexOfSym itself that drops the old
    // contents.
    EXPECT_EQ(mwtest::ReadText(idx), "");
}

TEST_F(ConverterTest, IndexFileInAMissingFolderFails) {
    CStr lib(dir.File("m.lib")), i(dir.File("missing/m.idx"));
    CMarkweave c(lib);
    // The result tells the cases apart: 1 for an opened file, 0 when the converter has no library,
    // -1 when the file cannot be opened.
    EXPECT_EQ(c.CreateIndexOfSym(i), -1);
    EXPECT_FALSE(MarkweaveTestAccess::IndexOpen(c));
    Commit(c, 1);  // conversions still run, without index lines
    EXPECT_EQ(MarkweaveTestAccess::NextID(c), 2);
}

TEST_F(ConverterTest, IndexFileHeldByAnotherConverterIsNeitherOpenedNorEmptied) {
    const std::string idx = dir.File("h.idx");
    CStr lib1(dir.File("h1.lib")), lib2(dir.File("h2.lib")), i(idx);
    // An optional lets the test end this converter at a chosen point, before the final read, while
    // the strings it was given live on.
    std::optional<CMarkweave> holder(std::in_place, lib1);
    ASSERT_EQ(holder->CreateIndexOfSym(i), 1);
    Commit(*holder, 1);
    {
        // The second converter is destroyed before the holder writes again, so its end must not
        // disturb the holder's file either.
        CMarkweave other(lib2);
        EXPECT_EQ(other.CreateIndexOfSym(i), -1);
    }
    EXPECT_EQ(std::filesystem::file_size(idx), 7u) << "not emptied";
    // The holder goes on writing where it was.
    Commit(*holder, 2);
    holder.reset();
    EXPECT_EQ(mwtest::ReadText(idx), "1 1 1\r\n1 2 2\r\n");
}

TEST_F(ConverterTest, SecondIndexFileClosesTheFirst) {
    const std::string first = dir.File("first.idx"), second = dir.File("second.idx");
    CStr lib(dir.File("two.lib")), lib2(dir.File("two2.lib")), a(first), b(second);
    {
        CMarkweave c(lib);
        ASSERT_EQ(c.CreateIndexOfSym(a), 1);
        Commit(c, 1);
        // Opening another index file does not restart the ids: the next line, in the second file,
        // carries id 2.
        ASSERT_EQ(c.CreateIndexOfSym(b), 1);
        Commit(c, 2);
        EXPECT_EQ(mwtest::ReadText(first), "1 1 1\r\n") << "the first file is no longer held";
        CMarkweave other(lib2);
        EXPECT_EQ(other.CreateIndexOfSym(b), -1) << "the second one is";
    }
    EXPECT_EQ(mwtest::ReadText(second), "1 2 2\r\n");
}

TEST_F(ConverterTest, WriteToAFullDeviceThrowsWithPathAndReason) {
    const std::string full = mwtest::FullDevicePath();
    if (full.empty()) GTEST_SKIP() << "no full device here";
    CStr lib(dir.File("f.lib")), i(full);
    CMarkweave c(lib);
    // Opening the full device succeeds; it is the first written line that has to fail.
    ASSERT_EQ(c.CreateIndexOfSym(i), 1);
    // Caught by hand rather than with EXPECT_THROW, so that the path and reason in the exception
    // can be checked.
    try {
        Commit(c, 1);
        FAIL() << "no exception";
    } catch (const CFileWriteError& e) {
        EXPECT_EQ(e.Path(), full);
        EXPECT_FALSE(e.Reason().empty());
    }
}

TEST_F(ConverterTest, WriteFailurePartWayKeepsTheLinesWrittenBefore) {
    const std::string idx = dir.File("full.idx");
    CStr lib(dir.File("full.lib")), i(idx);
    CMarkweave c(lib);
    ASSERT_EQ(c.CreateIndexOfSym(i), 1);
    bool thrown = false;
    // Raised in the loop's step, so it counts commits that returned. The third one throws before
    // the step runs, leaving 2.
    int committed = 0;
    {
        // Two lines take 14 bytes and a third would need 21, so it fails with 6 of its 7 bytes
        // fitting. The limit ends with this scope, which lets the commit after it succeed.
        mwtest::FileSizeLimit limit(20);  // room for two lines of 7 bytes, not three
        if (!limit.Active()) GTEST_SKIP() << "cannot limit file sizes here";
        try {
            for (int16_t n = 1; n <= 5; ++n, ++committed) Commit(c, n);
        } catch (const CFileWriteError&) {
            thrown = true;
        }
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(committed, 2);
    // The third line went out part way before the disk was full; it is taken
    // back, so no cut line stands behind the two whole ones.
    EXPECT_EQ(mwtest::ReadText(idx), "1 1 1\r\n1 2 2\r\n");
    EXPECT_EQ(MarkweaveTestAccess::NextID(c), 3) << "the failed symbol was not appended";
    // Once there is room again, the next line follows the two whole ones.
    Commit(c, 6);
    // The failed commit used up no id, so the new line pairs old index 6 with id 3.
    EXPECT_EQ(mwtest::ReadText(idx), "1 1 1\r\n1 2 2\r\n1 6 3\r\n");
}

}  // namespace
