// The converter's observer: what it hears of files, records and the save,
// for all three kinds, and the save result kept beside the converter.
#include "Markweave.h"
#include "MarkweaveObserver.h"
#include "support/LineStyleWriter.h"
#include "support/SubgraphWriter.h"
#include "support/TestLibrary.h"
#include "support/TestSupport.h"

#include "subgraph/SubgraphReader.h"

#include "platform/Faults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace mwtest;

namespace {

// Runs the converter on small files built to hold both good and bad records, and compares what its
// observer hears with a written list. Listener turns each callback into one line of text in a
// Heard, so a single comparison checks content, order and the absence of further events. The tests
// declare the Heard and the Listener before the converter, so both outlive it. Save results are
// asked of the converter itself, which keeps them with or without an observer.
SgRecord Area(float x, float y) { return SgRecordOf({{subgraph::SG_AREA, 1, 0, 0, 1}}, {1}, {x, y}); }

// records and texts grow together, so the same index in both means the same record. The text
// pointer inside a stored record is dead once the callback has returned; read texts instead.
struct Heard {
    std::vector<std::string> log;  // one line per event
    std::vector<MW_RECORD_EVENT> records;
    std::vector<std::string> texts;  // the events' texts live during the call only
};

class Listener final : public CMarkweaveObserver {
public:
    explicit Listener(Heard& h) : m_h(h) {}
    // The reason is reduced to the word "why", and only for a file that was not opened, so the
    // tests do not depend on the system's wording.
    void OnFileBegin(const MW_FILE_EVENT& e) override {
        m_h.log.push_back("begin " + std::to_string(e.kind) + " state " + std::to_string(e.state) + " slots " +
                          std::to_string(e.nSlotCount) + (e.state == MW_FILE_NOT_OPENED && *e.pszText ? " why" : ""));
    }
    void OnStyle(const MW_STYLE_EVENT& e) override {
        m_h.log.push_back("style " + std::to_string(e.nStyle) + " subs " + std::to_string(e.nSubCount) + " " +
                          MarkweaveSkipCode(e.skip.code));
    }
    // nSub is -1 for point and pattern records and the sub-record's index for line styles, so
    // "record 1/0" is the first sub-record of style 1. An outcome other than the three leaves the
    // line without an ending, which then fails the comparison.
    void OnRecord(const MW_RECORD_EVENT& e) override {
        m_h.records.push_back(e);
        m_h.texts.push_back(e.pszText);
        std::string line = "record " + std::to_string(e.nIndex) + "/" + std::to_string(e.nSub) + " ";
        if (e.outcome == MW_COMMITTED) line += "committed " + std::to_string(e.nNewID);
        if (e.outcome == MW_REFUSED) line += "refused " + std::to_string(e.nNewID);
        if (e.outcome == MW_SKIPPED) line += std::string("skipped ") + MarkweaveSkipCode(e.skip.code);
        m_h.log.push_back(line);
    }
    void OnFileEnd(const MW_FILE_EVENT& e) override { m_h.log.push_back("end " + std::to_string(e.kind)); }
    void OnSave(const MW_SAVE_EVENT& e) override {
        m_h.log.push_back("save " + std::to_string(e.lResult) + (*e.pszText ? " why" : ""));
    }

private:
    Heard& m_h;
};

// Each bad record has its own fault, so each must be told with its own skip code. One converter
// takes all three kinds in turn: the pattern is committed as 2 after the point's 1, which shows
// that the ids run on across files and that skipped records use none. Line style records carry id
// 0.
TEST(ObserverTest, HearsEveryRecordOfEveryKindInOrder) {
    TempDir dir;
    SgRecord unused;
    unused.elemCount = -1;
    SgFile points = SgFileOf(false, {Area(1, 1), unused, SgRecord{}});
    // An entry with no record behind it, whose offset lies far outside this small file.
    points.entries.push_back({-1, 91234});
    WriteSubgraphFile(dir.File("p.sym"), points);
    WriteSubgraphFile(dir.File("q.pat"), SgFileOf(true, {Area(0.5f, 0.5f), Area(5.0f, 0.0f)}));
    LineStyleFile lines;
    lines.styles.resize(2);
    lines.styles[0].subs = {LsSub{SegmentBlob(), {}, {}}, LsSub{SegmentBlob(), {}, {}}};
    lines.styles[0].subs[1].blobSize = -1;
    lines.Write(dir.File("l.lin"));

    Heard h;
    Listener listener(h);
    CStr lib(dir.File("x.lib")), p(dir.File("p.sym")), q(dir.File("q.pat")), l(dir.File("l.lin"));
    CMarkweave conv(lib);
    // The call returns the observer set before, which is null on a new converter.
    EXPECT_EQ(MarkweaveSetObserver(&conv, &listener), nullptr);
    ASSERT_EQ(conv.Markweave(p), 1);
    ASSERT_EQ(conv.ConvertPattern(q), 1);
    ASSERT_EQ(conv.ConvertLineSty(l), 1);
    EXPECT_EQ(MarkweaveGetSaveResult(&conv), -1) << "not saved yet";
    conv.SaveLibFile();
    EXPECT_EQ(MarkweaveGetSaveResult(&conv), 1);
    EXPECT_STREQ(MarkweaveGetSaveError(&conv), "");

    // Slots number one more than the symbols written, and the indexes begin at 1: four point
    // entries give 5 slots and records 1 to 4. A style without sub-records still has its style
    // line, but no record line.
    const std::vector<std::string> want = {
        "begin 1 state 1 slots 5",
        "record 1/-1 committed 1",
        "record 2/-1 skipped unused",
        "record 3/-1 skipped no-elements",
        "record 4/-1 skipped offset-outside-file",
        "end 1",
        "begin 2 state 1 slots 3",
        "record 1/-1 committed 2",
        "record 2/-1 skipped out-of-range",
        "end 2",
        "begin 3 state 1 slots 3",
        "style 1 subs 2 none",
        "record 1/0 committed 0",
        "record 1/1 skipped negative-count",
        "style 2 subs 0 none",
        "end 3",
        "save 1",
    };
    EXPECT_EQ(h.log, want);
    // The skip carries its named fields and a sentence.
    const MW_RECORD_EVENT& far = h.records[3];
    EXPECT_EQ(far.skip.offset, 91234);
    EXPECT_NE(h.texts[3].find("record offset 91234"), std::string::npos) << h.texts[3];
    // The index counts records over all files: 0 to 3 are the points, 4 and 5 the patterns, so 5
    // is the out-of-range pattern.
    EXPECT_EQ(h.records[5].skip.element, 0);
    EXPECT_EQ(MarkweaveSkipClass(h.records[1].skip.code), MW_SKIP_CLASS_EMPTY);
    EXPECT_EQ(MarkweaveSkipClass(far.skip.code), MW_SKIP_CLASS_DAMAGED);
    EXPECT_EQ(MarkweaveSkipClass(h.records[5].skip.code), MW_SKIP_CLASS_BEYOND);
}

// A file that cannot be opened returns 0 and has a begin event with no end. A file too short for
// its slot count returns 1 and has both, so the return value alone does not tell it from a
// converted file; the state does.
TEST(ObserverTest, FilesThatCannotBeReadAreTold) {
    TempDir dir;
    WriteBytes(dir.File("one"), {7});
    Heard h;
    Listener listener(h);
    CStr lib(dir.File("x.lib")), missing(dir.File("missing")), one(dir.File("one"));
    CMarkweave conv(lib);
    MarkweaveSetObserver(&conv, &listener);
    EXPECT_EQ(conv.Markweave(missing), 0);
    EXPECT_EQ(conv.ConvertLineSty(missing), 0);
    // Too short for the slot count: the same for every kind.
    EXPECT_EQ(conv.Markweave(one), 1);
    EXPECT_EQ(conv.ConvertPattern(one), 1);
    EXPECT_EQ(conv.ConvertLineSty(one), 1);
    const std::vector<std::string> want = {
        "begin 1 state 2 slots 0 why", "begin 3 state 2 slots 0 why",
        "begin 1 state 3 slots 0",     "end 1",
        "begin 2 state 3 slots 0",     "end 2",
        "begin 3 state 3 slots 0",     "end 3",
    };
    EXPECT_EQ(h.log, want);
}

TEST(ObserverTest, RefusedAppendsAreToldWithTheIdTheyWereToTake) {
    TempDir dir;
    WriteSubgraphFile(dir.File("p.sym"), SgFileOf(false, {Area(1, 1), Area(2, 1), Area(3, 1)}));
    LineStyleFile lines;
    lines.styles.resize(1);
    lines.styles[0].subs = {LsSub{SegmentBlob(), {}, {}}};
    lines.Write(dir.File("l.lin"));
    int n = 0;
    // Refuses the second append and any symbol with id 0. The count goes up on every call because
    // ++n is evaluated first. n is held by reference and so must be declared before the library.
    ScopedTestLibrary library([&n](CMapSymbol* s) -> long { return (++n == 2 || s->Head().lID == 0) ? 0 : 1; });
    Heard h;
    Listener listener(h);
    CStr lib(dir.File("x.lib")), p(dir.File("p.sym")), l(dir.File("l.lin"));
    CMarkweave conv(lib);
    MarkweaveSetObserver(&conv, &listener);
    conv.Markweave(p);
    conv.ConvertLineSty(l);
    // A refused append does not use up its id: record 2 is refused with id 2, and record 3 is then
    // committed with the same 2. The line style's sub-record is refused with 0, the id it would
    // have carried.
    const std::vector<std::string> want = {
        "begin 1 state 1 slots 4", "record 1/-1 committed 1", "record 2/-1 refused 2", "record 3/-1 committed 2",
        "end 1",                   "begin 3 state 1 slots 2", "style 1 subs 1 none",   "record 1/0 refused 0",
        "end 3",
    };
    EXPECT_EQ(h.log, want);
}

// The folder must exist before the converter is made, because the temporary file is created in it.
// The fault covers only the save, so the inner block ends before the results are checked. After
// the failed rename nothing may stand under the library's own name.
TEST(ObserverTest, FailedSaveIsKeptAndTold) {
    TempDir dir;
    Heard h;
    Listener listener(h);
    CStr lib(dir.File("gone/x.lib"));
    std::filesystem::create_directory(dir.File("gone"));
    CMarkweave conv(lib);
    MarkweaveSetObserver(&conv, &listener);
    {
        // The library holds its temporary file from its creation on, so the
        // folder cannot simply go: the rename is made to fail instead.
        mwfault::Scope rename(mwfault::kRename, 1);
        conv.SaveLibFile();
    }
    EXPECT_EQ(MarkweaveGetSaveResult(&conv), 0);
    EXPECT_STRNE(MarkweaveGetSaveError(&conv), "");
    EXPECT_EQ(h.log, std::vector<std::string>{"save 0 why"});
    EXPECT_FALSE(Exists(dir.File("gone/x.lib")));
}

// With no observer set, the failure can be learnt only from the converter's kept result and error
// text. The failing library has to be in place before the converter is built.
TEST(ObserverTest, SaveWithoutALibraryIsAFailure) {
    ScopedTestLibrary failing(nullptr);  // creation fails
    TempDir dir;
    CStr lib(dir.File("x.lib"));
    CMarkweave conv(lib);
    conv.SaveLibFile();
    EXPECT_EQ(MarkweaveGetSaveResult(&conv), 0);
    EXPECT_STRNE(MarkweaveGetSaveError(&conv), "");
}

// Setting null hands back the listener that was in place. The conversion afterwards still returns
// 1, and the empty log shows that nothing reached the removed listener.
TEST(ObserverTest, NoObserverNoEventsAndRemovalStopsThem) {
    TempDir dir;
    WriteSubgraphFile(dir.File("p.sym"), SgFileOf(false, {Area(1, 1)}));
    Heard h;
    Listener listener(h);
    CStr lib(dir.File("x.lib")), p(dir.File("p.sym"));
    CMarkweave conv(lib);
    MarkweaveSetObserver(&conv, &listener);
    EXPECT_EQ(MarkweaveSetObserver(&conv, nullptr), &listener);
    EXPECT_EQ(conv.Markweave(p), 1);
    EXPECT_TRUE(h.log.empty());
}

}  // namespace
