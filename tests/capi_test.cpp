// The C interface: a migration and its lookups through the handles, and
// every failure as a code with a message, never an exception.
#include "markweave_c.h"

#include "subgraph/SubgraphReader.h"
#include "support/SubgraphWriter.h"
#include "support/TestLibrary.h"
#include "support/TestSupport.h"

#include "platform/Faults.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>

#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using mwtest::TempDir;

// An old point-symbol file of n discs, each of which converts.
std::string WritePoints(const TempDir& dir, int n) {
    // Each record holds one disc element, so record i converts and takes the next new id: two
    // records give the index lines "1 1 1" and "1 2 2". The tests count on one heard record and
    // one id per disc.
    std::vector<mwtest::SgRecord> records;
    for (int i = 0; i < n; ++i) records.push_back(mwtest::SgRecordOf({{subgraph::SG_DISC, 3, 0, 0, 0}}, {}, {0, 0, 2, 0, 0, 0}));
    const std::string path = dir.File("points.sym");
    mwtest::WriteSubgraphFile(path, mwtest::SgFileOf(false, records));
    return path;
}

// The converter is saved and freed before anything reads the index, because a file that a
// converter still holds cannot be loaded. The same questions then go to a lookup (answers in a)
// and a loaded index (answers in b), and the two must agree.
TEST(CApiTest, MigrationAndLookupsThroughTheHandles) {
    TempDir dir;
    const std::string lib = dir.File("new.lib"), idx = dir.File("new.idx"), points = WritePoints(dir, 2);
    mw_converter* conv = nullptr;
    ASSERT_EQ(mw_converter_create(lib.c_str(), &conv), MW_DONE);
    ASSERT_NE(conv, nullptr);
    EXPECT_EQ(mw_converter_open_index(conv, idx.c_str()), MW_DONE);
    EXPECT_EQ(mw_converter_convert_points(conv, points.c_str()), MW_DONE);
    // A missing input is MW_NONE and does not spoil the converter: the two calls after it still
    // return MW_DONE, and the index text below holds the point lines alone.
    EXPECT_EQ(mw_converter_convert_patterns(conv, dir.File("missing.pat").c_str()), MW_NONE);
    EXPECT_EQ(mw_converter_convert_lines(conv, dir.File("missing.lin").c_str()), MW_NONE);
    // A negative id shows that the sign survives the trailer's text and both ways of reading it
    // back as a 16-bit value.
    EXPECT_EQ(mw_converter_write_lib_id(conv, -3), MW_DONE);
    EXPECT_EQ(mw_converter_save(conv), MW_DONE);
    mw_converter_free(conv);
    // The exact bytes matter: kind, old id and new id with single spaces, CR LF after each line,
    // and a trailer with no line end after it.
    EXPECT_EQ(mwtest::ReadText(idx), "1 1 1\r\n1 2 2\r\nLibID: -3");
    EXPECT_EQ(mwtest::LoadLib(lib).size(), 2u);

    mw_lookup* lookup = nullptr;
    mw_index* index = nullptr;
    ASSERT_EQ(mw_lookup_open(idx.c_str(), &lookup), MW_DONE);
    ASSERT_EQ(mw_index_load(idx.c_str(), &index), MW_DONE);
    int32_t a = 0, b = 0;
    // Kind 1 with old id 2 is answered by the line "1 2 2", so both handles give 2.
    EXPECT_EQ(mw_lookup_new_id(lookup, 1, 2, &a), MW_DONE);
    EXPECT_EQ(mw_index_new_id(index, 1, 2, &b), MW_DONE);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
    // The way back: new id 1 of kind 1 is found in "1 1 1" and gives old id 1.
    EXPECT_EQ(mw_lookup_old_id(lookup, 1, 1, &a), MW_DONE);
    EXPECT_EQ(mw_index_old_id(index, 1, 1, &b), MW_DONE);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    // 77 is a marker that no line of this file could produce. Since the file has no line of kind
    // 2, the questions find nothing and the marker must still be there afterwards.
    a = b = 77;
    EXPECT_EQ(mw_lookup_new_id(lookup, 2, 1, &a), MW_NONE);
    EXPECT_EQ(mw_index_new_id(index, 2, 1, &b), MW_NONE);
    EXPECT_EQ(a, 77) << "not found leaves the answer's place alone";
    EXPECT_EQ(b, 77);
    int16_t style = 5, sub = 5;
    // The line-style questions need lines of kind 3, which this file lacks. New id 0 is a real
    // question here: CSymIndex::GetLineOld turns away only negative ids, while GetPntOld turns
    // away 0 as well.
    EXPECT_EQ(mw_lookup_line_new_id(lookup, 1, 0, &a), MW_NONE);
    EXPECT_EQ(mw_index_line_old(index, 0, &style, &sub), MW_NONE);
    int16_t libA = 0, libB = 0;
    EXPECT_EQ(mw_lookup_lib_id(lookup, &libA), MW_DONE);
    EXPECT_EQ(mw_index_lib_id(index, &libB), MW_DONE);
    EXPECT_EQ(libA, -3);
    EXPECT_EQ(libB, -3);
    mw_lookup_free(lookup);
    mw_index_free(index);
}

TEST(CApiTest, LibraryThatCannotBeCreatedIsACode) {
    mwtest::ScopedTestLibrary failing(nullptr);  // creating the library fails
    // The handle starts as a non-null address that is only compared, not used. If it is null after
    // the call, the failing create itself must have cleared it; starting from null would prove
    // nothing.
    mw_converter* conv = reinterpret_cast<mw_converter*>(&failing);
    EXPECT_EQ(mw_converter_create("x.lib", &conv), MW_E_LIBRARY);
    EXPECT_EQ(conv, nullptr);
    EXPECT_NE(std::string(mw_last_error()).find("x.lib"), std::string::npos) << mw_last_error();
}

// The first converter keeps the index file open through the whole test, so it must be freed last.
// Every other user of the path is tried while that hold lasts.
TEST(CApiTest, HeldIndexFileIsACodeForTheWriterAndTheIndex) {
    TempDir dir;
    const std::string idx = dir.File("held.idx");
    mw_converter* first = nullptr;
    mw_converter* second = nullptr;
    ASSERT_EQ(mw_converter_create(dir.File("a.lib").c_str(), &first), MW_DONE);
    ASSERT_EQ(mw_converter_create(dir.File("b.lib").c_str(), &second), MW_DONE);
    ASSERT_EQ(mw_converter_open_index(first, idx.c_str()), MW_DONE);
    // The refusal must name the file, so that a host working with several indexes can tell which
    // one is held.
    EXPECT_EQ(mw_converter_open_index(second, idx.c_str()), MW_E_INDEX_OPEN);
    EXPECT_NE(std::string(mw_last_error()).find("held.idx"), std::string::npos) << mw_last_error();

    // Again a non-null start value, here borrowed from the first converter, so that the null check
    // shows the failed load clearing its out-parameter. There is then no index to free.
    mw_index* index = reinterpret_cast<mw_index*>(first);
    EXPECT_EQ(mw_index_load(idx.c_str(), &index), MW_E_INDEX_READ);
    EXPECT_EQ(index, nullptr);
    mw_lookup* lookup = nullptr;
    // A lookup behaves differently from a loaded index: opening it on the held file succeeds, and
    // the question asked of it comes back as MW_NONE instead of an error code.
    ASSERT_EQ(mw_lookup_open(idx.c_str(), &lookup), MW_DONE);
    int32_t id = 0;
    EXPECT_EQ(mw_lookup_new_id(lookup, 1, 1, &id), MW_NONE);
    mw_lookup_free(lookup);
    mw_converter_free(second);
    mw_converter_free(first);
}

TEST(CApiTest, FailedWriteIsACodeAndKeepsWhatWasWritten) {
    TempDir dir;
    mw_converter* conv = nullptr;
    ASSERT_EQ(mw_converter_create(dir.File("w.lib").c_str(), &conv), MW_DONE);
    // The converter was created without an index, so the trailer has nowhere to go. This is a
    // write error with its own reason, not MW_NONE.
    EXPECT_EQ(mw_converter_write_lib_id(conv, 7), MW_E_WRITE) << "no index file open";
    EXPECT_NE(std::string(mw_last_error()).find("not open"), std::string::npos) << mw_last_error();
    const std::string full = mwtest::FullDevicePath();
    // The helper may give an empty path, and then this half is skipped and only the check without
    // an index file runs.
    if (!full.empty()) {
        ASSERT_EQ(mw_converter_open_index(conv, full.c_str()), MW_DONE);
        // Opening the full device succeeds; the failure comes with the conversion, whose one
        // record has an index line to write. The message has to name the device's path.
        EXPECT_EQ(mw_converter_convert_points(conv, WritePoints(dir, 1).c_str()), MW_E_WRITE);
        EXPECT_NE(std::string(mw_last_error()).find(full), std::string::npos) << mw_last_error();
    }
    mw_converter_free(conv);
}

TEST(CApiTest, FailedSaveIsACodeWithTheReason) {
    TempDir dir;
    // The folder must exist before the create call, since creating a library in a missing folder
    // already fails with MW_E_LIBRARY and the save would not be reached.
    std::filesystem::create_directory(dir.File("gone"));
    mw_converter* conv = nullptr;
    ASSERT_EQ(mw_converter_create(dir.File("gone/x.lib").c_str(), &conv), MW_DONE);
    {
        // The library holds its temporary file from its creation on, so the
        // folder cannot simply go: the rename is made to fail instead.
        mwfault::Scope rename(mwfault::kRename, 1);
        EXPECT_EQ(mw_converter_save(conv), MW_E_SAVE);
    }
    // The reason is read after the fault's scope has ended. That works because no other call of
    // the interface comes between the save and this line to replace the last message.
    EXPECT_NE(std::string(mw_last_error()).find("cannot save"), std::string::npos) << mw_last_error();
    mw_converter_free(conv);
}

// The observer's callbacks, as lines of text.
struct Heard {
    // One line for each event, in the order heard, so that a test can compare the whole sequence
    // at once. The callbacks copy what they need into it and keep no pointer to an event after
    // returning.
    std::vector<std::string> log;
};

void MARKWEAVE_CALL HeardFileBegin(void* context, const mw_file_event* e) {
    static_cast<Heard*>(context)->log.push_back("begin " + std::to_string(e->kind) + " state " +
                                                std::to_string(e->state) + " slots " + std::to_string(e->slot_count));
}

// A converted record reads like "record 1 outcome 1 id 1 skip none"; a skipped one has id -1 and
// the name of its reason in place of "none".
void MARKWEAVE_CALL HeardRecord(void* context, const mw_record_event* e) {
    static_cast<Heard*>(context)->log.push_back("record " + std::to_string(e->index) + " outcome " +
                                                std::to_string(e->outcome) + " id " + std::to_string(e->new_id) +
                                                " skip " + e->skip_name);
}

void MARKWEAVE_CALL HeardFileEnd(void* context, const mw_file_event* e) {
    static_cast<Heard*>(context)->log.push_back("end " + std::to_string(e->kind));
}

void MARKWEAVE_CALL HeardSave(void* context, const mw_save_event* e) {
    static_cast<Heard*>(context)->log.push_back("save " + std::to_string(e->result));
}

// The middle record has no elements. It is heard with outcome 2 and id -1, and the third record
// still gets id 2, so a skipped record uses up its place in the old file but no new id.
TEST(CApiTest, ObserverHearsEveryRecordAndTheSaveUntilRemoved) {
    TempDir dir;
    const std::string points = dir.File("points.sym");
    const mwtest::SgRecord disc = mwtest::SgRecordOf({{subgraph::SG_DISC, 3, 0, 0, 0}}, {}, {0, 0, 2, 0, 0, 0});
    mwtest::WriteSubgraphFile(points, mwtest::SgFileOf(false, {disc, mwtest::SgRecordOf({}, {}, {}), disc}));
    Heard heard;
    // Zeroing the struct leaves every callback that is not set below null. The verdict callback is
    // one of them, which is why no verdict line appears in the expected log.
    mw_observer observer = {};
    observer.size = sizeof observer;
    observer.on_file_begin = HeardFileBegin;
    observer.on_record = HeardRecord;
    observer.on_file_end = HeardFileEnd;
    observer.on_save = HeardSave;
    // The converter hands this pointer back on each callback, so heard has to stay alive as long
    // as the observer is installed.
    observer.context = &heard;
    mw_converter* conv = nullptr;
    ASSERT_EQ(mw_converter_create(dir.File("o.lib").c_str(), &conv), MW_DONE);
    EXPECT_EQ(mw_converter_set_observer(conv, &observer), MW_DONE);
    EXPECT_EQ(mw_converter_convert_points(conv, points.c_str()), MW_DONE);
    EXPECT_EQ(mw_converter_save(conv), MW_DONE);
    // The slot count is one more than the number of records, 4 for the three here. Begin comes
    // before the records and end after them; the save is heard only when mw_converter_save is
    // called.
    const std::vector<std::string> expected = {
        "begin 1 state 1 slots 4", "record 1 outcome 1 id 1 skip none", "record 2 outcome 2 id -1 skip no-elements",
        "record 3 outcome 1 id 2 skip none", "end 1", "save 1"};
    EXPECT_EQ(heard.log, expected);
    // A null observer is the way to remove one and is no argument error; a null converter, tried
    // below, is. The second conversion succeeds as before, but the log must keep its six lines.
    EXPECT_EQ(mw_converter_set_observer(conv, nullptr), MW_DONE);
    EXPECT_EQ(mw_converter_convert_points(conv, points.c_str()), MW_DONE);
    EXPECT_EQ(heard.log.size(), expected.size()) << "removed: nothing more heard";
    EXPECT_EQ(mw_converter_set_observer(nullptr, &observer), MW_E_ARGUMENT);
    mw_converter_free(conv);
}

// The observer's size: a host that did not set it is refused; a host built
// against a later header (a larger struct, callbacks this library does not
// know) has the callbacks that both know called.
TEST(CApiTest, ObserverCarriesItsSize) {
    TempDir dir;
    const std::string points = WritePoints(dir, 2);
    // Because known is the first member, a pointer to it is also a pointer to the whole larger
    // struct, which is how a host with a longer header would pass its observer.
    struct LaterObserver {
        mw_observer known;
        void (MARKWEAVE_CALL* on_later)(void*, const void*);
    };
    Heard heard;
    LaterObserver later = {};
    // The size covers the extra callback too, so it is larger than the library's own mw_observer.
    // It must be accepted all the same.
    later.known.size = sizeof later;
    later.known.context = &heard;
    later.known.on_record = HeardRecord;
    // Zeroing leaves size at 0, the mark of a host that did not set it. The callback and context
    // are filled in so that a wrongly accepted observer would show up in the log.
    mw_observer unset = {};
    unset.on_record = HeardRecord;
    unset.context = &heard;
    mw_converter* conv = nullptr;
    ASSERT_EQ(mw_converter_create(dir.File("s.lib").c_str(), &conv), MW_DONE);
    EXPECT_EQ(mw_converter_set_observer(conv, &unset), MW_E_ARGUMENT);
    EXPECT_NE(std::string(mw_last_error()).find("size"), std::string::npos) << mw_last_error();
    // A copy of the good observer in which only the size is spoiled, so a refusal can have no
    // other cause.
    mw_observer shorter = later.known;
    // One byte short of the first version's struct (the five callbacks).
    shorter.size = offsetof(mw_observer, on_save) + sizeof shorter.on_save - 1;
    EXPECT_EQ(mw_converter_set_observer(conv, &shorter), MW_E_ARGUMENT);
    // Both refused observers would have logged two records here. The conversion itself succeeds,
    // which shows that a refused observer leaves the converter usable.
    EXPECT_EQ(mw_converter_convert_points(conv, points.c_str()), MW_DONE);
    EXPECT_TRUE(heard.log.empty()) << "a refused observer is not installed";
    EXPECT_EQ(mw_converter_set_observer(conv, &later.known), MW_DONE);
    EXPECT_EQ(mw_converter_convert_points(conv, points.c_str()), MW_DONE);
    // Two records give two lines: only the record callback is set, and the null begin, end and
    // verdict callbacks are passed over.
    EXPECT_EQ(heard.log.size(), 2u);
    mw_converter_free(conv);
}

// The message sink set through the C interface is the library's one sink:
// it hears the message of a library that cannot be created, and the previous
// sink comes back.
std::vector<std::string> g_cMessages;

// The context goes in front of the text, so a recorded message shows three things at once: that
// the context came through, which style was given, and the text, as in "host:64:" followed by the
// message.
void MARKWEAVE_CALL HeardMessage(const char* text, unsigned int style, void* context) {
    g_cMessages.push_back(std::string(static_cast<const char*>(context)) + ":" + std::to_string(style) + ":" + text);
}

TEST(CApiTest, MessageSinkThroughTheCInterface) {
    // Static storage keeps the context alive for as long as the sink could be called. The cast at
    // the call drops const only to fit the parameter; HeardMessage just reads it.
    static const char kContext[] = "host";
    mwtest::ScopedTestLibrary failing(nullptr);  // creating the library fails
    g_cMessages.clear();
    // Setting a sink returns the one it replaces. It is kept so that the sink, which the whole
    // process shares, can be put back for the tests that run later.
    const mw_message_sink before = mw_set_message_sink(&HeardMessage, const_cast<char*>(kContext));
    mw_converter* conv = nullptr;
    EXPECT_EQ(mw_converter_create("x.lib", &conv), MW_E_LIBRARY);
    // The old sink goes back before the first ASSERT, which would leave the test early. The call
    // must return the sink that was installed, which proves it was still in place.
    EXPECT_EQ(mw_set_message_sink(before, nullptr), &HeardMessage);
    ASSERT_EQ(g_cMessages.size(), 1u);
    // rfind with position 0 looks only at the start of the string, so this is a test for the
    // prefix "host:64:". The size check after it makes sure some text follows.
    EXPECT_EQ(g_cMessages[0].rfind("host:64:", 0), 0u) << g_cMessages[0];
    EXPECT_GT(g_cMessages[0].size(), std::string("host:64:").size());
}

TEST(CApiTest, VersionOfTheLibraryIsTheHeaders) {
    // The functions answer from the built library and the macros from the header, so a mismatch
    // between the two shows here. The last check ties the three number parts to the string, joined
    // with dots.
    EXPECT_STREQ(mw_version(), MARKWEAVE_VERSION_STRING);
    EXPECT_EQ(mw_version_number(), MARKWEAVE_VERSION_NUMBER);
    EXPECT_EQ(std::to_string(MARKWEAVE_VERSION_MAJOR) + "." + std::to_string(MARKWEAVE_VERSION_MINOR) + "." +
                  std::to_string(MARKWEAVE_VERSION_PATCH),
              MARKWEAVE_VERSION_STRING);
}

// A failure in a system call brings the system's code; one without brings 0.
TEST(CApiTest, SystemErrorCodeOfTheLastFailure) {
    // Failures with and without a system call alternate. Each 0 follows a failure that left a
    // nonzero code, so it proves that the old code was cleared and not merely that none had been
    // set.
    TempDir dir;
    mw_converter* conv = nullptr;
    ASSERT_EQ(mw_converter_create(dir.File("e.lib").c_str(), &conv), MW_DONE);
    // The folder "missing" is not created, so the system refuses the open and its code comes
    // through.
    EXPECT_EQ(mw_converter_open_index(conv, dir.File("missing/e.idx").c_str()), MW_E_INDEX_OPEN);
    EXPECT_NE(mw_last_system_error(), 0);
    EXPECT_EQ(mw_converter_write_lib_id(conv, 7), MW_E_WRITE) << "no index file open";
    EXPECT_EQ(mw_last_system_error(), 0);
    mw_index* index = nullptr;
    EXPECT_EQ(mw_index_load(dir.File("missing.idx").c_str(), &index), MW_E_INDEX_READ);
    EXPECT_NE(mw_last_system_error(), 0);
    // An argument error is found without asking the system, so it too has to reset the code left
    // by the failed load.
    EXPECT_EQ(mw_converter_open_index(nullptr, "a.idx"), MW_E_ARGUMENT);
    EXPECT_EQ(mw_last_system_error(), 0);
    mw_converter_free(conv);
}

// A file over the converter's work limit converts nothing, and the observer
// hears why; 0 restores the default.
TEST(CApiTest, WorkLimitRefusesAFileThatDeclaresMore) {
    TempDir dir;
    const std::string points = WritePoints(dir, 3);
    Heard heard;
    mw_observer observer = {};
    observer.size = sizeof observer;
    observer.on_file_begin = HeardFileBegin;
    observer.on_record = HeardRecord;
    observer.on_file_end = HeardFileEnd;
    observer.context = &heard;
    mw_converter* conv = nullptr;
    ASSERT_EQ(mw_converter_create(dir.File("w.lib").c_str(), &conv), MW_DONE);
    EXPECT_EQ(mw_converter_set_observer(conv, &observer), MW_DONE);
    // The three records of this file come to more than 20 units of work, so the whole file is
    // refused before its first record.
    EXPECT_EQ(mw_converter_set_work_limit(conv, 20), MW_DONE);
    EXPECT_EQ(mw_converter_convert_points(conv, points.c_str()), MW_NONE);
    // The refused file is heard as a begin alone, with the too-large state and its slot count. No
    // record and no end follow, so a host must not wait for an end after this state.
    EXPECT_EQ(heard.log, std::vector<std::string>{"begin 1 state " + std::to_string(MW_FILE_STATE_TOO_LARGE) +
                                                  " slots 4"});
    EXPECT_EQ(mw_converter_set_work_limit(conv, 0), MW_DONE);
    // More workers must not change what the observer hears: still one event for each record
    // between begin and end.
    EXPECT_EQ(mw_converter_set_workers(conv, 3), MW_DONE);
    EXPECT_EQ(mw_converter_convert_points(conv, points.c_str()), MW_DONE);
    // One line from the refused attempt plus five from this one: 1 + 1 begin + 3 records + 1 end =
    // 6.
    EXPECT_EQ(heard.log.size(), 6u) << "then begin, three records, end";
    mw_converter_free(conv);
}

// Puts the short name of the verdict and its full sentence on one line, so that the tests check
// both together.
void MARKWEAVE_CALL HeardVerdict(void* context, const mw_verdict_event* e) {
    static_cast<Heard*>(context)->log.push_back(std::string("verdict ") + e->verdict_name + " " + e->text);
}

// The verdict on a file: heard before the file's begin, kept as the last
// verdict, and refused when the converter is told to.
TEST(CApiTest, VerdictIsHeardKeptAndRefused) {
    TempDir dir;
    const std::string points = WritePoints(dir, 3);
    Heard heard;
    mw_observer observer = {};
    observer.size = sizeof observer;
    observer.on_file_begin = HeardFileBegin;
    observer.on_verdict = HeardVerdict;
    observer.context = &heard;
    mw_converter* conv = nullptr;
    ASSERT_EQ(mw_converter_create(dir.File("v.lib").c_str(), &conv), MW_DONE);
    // Starts at -1 so that the check below shows the call writing MW_FILE_VERDICT_NONE for a
    // converter that has not seen a file yet.
    int16_t verdict = -1;
    const char* text = nullptr;
    EXPECT_EQ(mw_converter_verdict(conv, &verdict, &text), MW_DONE);
    EXPECT_EQ(verdict, MW_FILE_VERDICT_NONE);
    EXPECT_EQ(mw_converter_set_observer(conv, &observer), MW_DONE);
    // The refusals are a mask with one bit for each verdict, shifted by the verdict's number. Only
    // other-kind is set here, so the sound file further down still converts.
    EXPECT_EQ(mw_converter_refuse_verdicts(conv, 1u << MW_FILE_VERDICT_OTHER_KIND), MW_DONE);
    // A point-symbol file is given to the line converter. The result is MW_NONE, not an error
    // code; the reason is in the verdict.
    EXPECT_EQ(mw_converter_convert_lines(conv, points.c_str()), MW_NONE);
    EXPECT_EQ(mw_converter_verdict(conv, &verdict, &text), MW_DONE);
    EXPECT_EQ(verdict, MW_FILE_VERDICT_OTHER_KIND);
    EXPECT_STREQ(text, "is not a line-style file; it reads as a point-symbol or pattern file");
    EXPECT_EQ(mw_converter_convert_points(conv, points.c_str()), MW_DONE);
    // The text may be left out by passing null, but the verdict's own place may not: the last call
    // of the test passes null for it and gets MW_E_ARGUMENT.
    EXPECT_EQ(mw_converter_verdict(conv, &verdict, nullptr), MW_DONE);
    EXPECT_EQ(verdict, MW_FILE_VERDICT_SOUND);
    // For each file the verdict comes before the begin. The kind in the begin line is the one
    // asked for, 3 for the line converter, and not the kind the file turned out to be.
    const std::vector<std::string> expected = {
        "verdict other-kind is not a line-style file; it reads as a point-symbol or pattern file",
        "begin 3 state " + std::to_string(MW_FILE_STATE_REFUSED) + " slots 4",
        "verdict sound reads as a point-symbol file", "begin 1 state 1 slots 4"};
    EXPECT_EQ(heard.log, expected);
    EXPECT_EQ(mw_converter_verdict(conv, nullptr, nullptr), MW_E_ARGUMENT);
    mw_converter_free(conv);
}

// The samples' point-symbol and pattern files swapped: each is other-kind,
// named for what it is, and refused with nothing converted.
TEST(CApiTest, SwappedPointAndPatternFilesAreOtherKind) {
    TempDir dir;
    const std::string samples = std::string(MW_SAMPLES_DIR) + "/";
    Heard heard;
    mw_observer observer = {};
    observer.size = sizeof observer;
    observer.on_verdict = HeardVerdict;
    observer.context = &heard;
    mw_converter* conv = nullptr;
    ASSERT_EQ(mw_converter_create(dir.File("v.lib").c_str(), &conv), MW_DONE);
    EXPECT_EQ(mw_converter_set_observer(conv, &observer), MW_DONE);
    // Without this mask the verdict would only be reported; the bit for other-kind is what makes
    // both conversions below return MW_NONE.
    EXPECT_EQ(mw_converter_refuse_verdicts(conv, 1u << MW_FILE_VERDICT_OTHER_KIND), MW_DONE);
    EXPECT_EQ(mw_converter_convert_points(conv, (samples + "patterns.pat").c_str()), MW_NONE);
    EXPECT_EQ(mw_converter_convert_patterns(conv, (samples + "points.sym").c_str()), MW_NONE);
    // Only the verdict callback is set, so the log holds one line for each call. Each sentence
    // names first what the file is and then what the call expected.
    const std::vector<std::string> expected = {"verdict other-kind is a pattern file, not a point-symbol file",
                                               "verdict other-kind is a point-symbol file, not a pattern file"};
    EXPECT_EQ(heard.log, expected);
    mw_converter_free(conv);
}

// What the component throws from inside a conversion becomes a code.
struct ThrowCase {
    const char* name;
    // Takes the place of the component's own append for one test, and throws where a new id would
    // be returned.
    std::function<long(CMapSymbol*)> append;
    int code;
};

class CApiThrowTest : public ::testing::TestWithParam<ThrowCase> {};

// The test library is put in place before the converter is created, and the file has one disc, so
// that the conversion reaches the append and the exception is thrown inside the C call.
TEST_P(CApiThrowTest, ExceptionInsideAConversionIsACode) {
    TempDir dir;
    const std::string points = WritePoints(dir, 1);
    mwtest::ScopedTestLibrary library(GetParam().append);
    mw_converter* conv = nullptr;
    ASSERT_EQ(mw_converter_create(dir.File("t.lib").c_str(), &conv), MW_DONE);
    EXPECT_EQ(mw_converter_convert_points(conv, points.c_str()), GetParam().code);
    EXPECT_STRNE(mw_last_error(), "");
    mw_converter_free(conv);
}

// The rows cover three ways to catch: bad_alloc has its own code, another standard exception is an
// internal error, and a thrown int, which no handler for std::exception would take, must be caught
// too. The lambdas spell out their return type because a body that only throws would be deduced as
// void.
INSTANTIATE_TEST_SUITE_P(
    Cases, CApiThrowTest,
    ::testing::Values(ThrowCase{"OutOfMemory", [](CMapSymbol*) -> long { throw std::bad_alloc(); }, MW_E_NO_MEMORY},
                      ThrowCase{"Other", [](CMapSymbol*) -> long { throw std::runtime_error("broken"); },
                                MW_E_INTERNAL},
                      ThrowCase{"NotAnException", [](CMapSymbol*) -> long { throw 5; }, MW_E_INTERNAL}),
    [](const ::testing::TestParamInfo<ThrowCase>& row) { return std::string(row.param.name); });

// Every null handle, path or out-parameter is MW_E_ARGUMENT.
struct NullCase {
    const char* name;
    std::function<int()> call;
};

class CApiNullTest : public ::testing::TestWithParam<NullCase> {};

// The code alone is not enough: an argument error must leave a message as well.
TEST_P(CApiNullTest, IsAnArgumentError) {
    EXPECT_EQ(GetParam().call(), MW_E_ARGUMENT);
    EXPECT_STRNE(mw_last_error(), "");
}

// Places for answers that the rows below can name without capturing anything. Their values are not
// checked, since each call is refused.
int32_t g_id;
int16_t g_short;

// The lookup's path has two rows beyond null: an empty path, and one of 256 characters, which with
// its terminator no longer fits a path field of 256 bytes; 255 would be the longest. The row names
// become test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CApiNullTest,
    ::testing::Values(
        NullCase{"CreateOut", [] { return mw_converter_create("a.lib", nullptr); }},
        NullCase{"CreatePath", [] { mw_converter* c; return mw_converter_create(nullptr, &c); }},
        NullCase{"OpenIndex", [] { return mw_converter_open_index(nullptr, "a.idx"); }},
        NullCase{"Points", [] { return mw_converter_convert_points(nullptr, "a.sym"); }},
        NullCase{"Patterns", [] { return mw_converter_convert_patterns(nullptr, "a.pat"); }},
        NullCase{"Lines", [] { return mw_converter_convert_lines(nullptr, "a.lin"); }},
        NullCase{"LibId", [] { return mw_converter_write_lib_id(nullptr, 1); }},
        NullCase{"Save", [] { return mw_converter_save(nullptr); }},
        NullCase{"WorkLimit", [] { return mw_converter_set_work_limit(nullptr, 1); }},
        NullCase{"RefuseVerdicts", [] { return mw_converter_refuse_verdicts(nullptr, 1); }},
        NullCase{"Verdict", [] { return mw_converter_verdict(nullptr, &g_short, nullptr); }},
        NullCase{"Workers", [] { return mw_converter_set_workers(nullptr, 2); }},
        NullCase{"LookupPath", [] { mw_lookup* l; return mw_lookup_open(nullptr, &l); }},
        NullCase{"LookupEmptyPath", [] { mw_lookup* l; return mw_lookup_open("", &l); }},
        NullCase{"LookupLongPath", [] { mw_lookup* l; return mw_lookup_open(std::string(256, 'a').c_str(), &l); }},
        NullCase{"LookupNewId", [] { return mw_lookup_new_id(nullptr, 1, 1, &g_id); }},
        NullCase{"LookupOldId", [] { return mw_lookup_old_id(nullptr, 1, 1, &g_id); }},
        NullCase{"LookupLineNew", [] { return mw_lookup_line_new_id(nullptr, 1, 1, &g_id); }},
        NullCase{"LookupLineOld", [] { return mw_lookup_line_old(nullptr, 1, &g_short, &g_short); }},
        NullCase{"LookupLibId", [] { return mw_lookup_lib_id(nullptr, &g_short); }},
        NullCase{"IndexPath", [] { mw_index* i; return mw_index_load(nullptr, &i); }},
        NullCase{"IndexOut", [] { return mw_index_load("a.idx", nullptr); }},
        NullCase{"IndexNewId", [] { return mw_index_new_id(nullptr, 1, 1, &g_id); }},
        NullCase{"IndexOldId", [] { return mw_index_old_id(nullptr, 1, 1, &g_id); }},
        NullCase{"IndexLineNew", [] { return mw_index_line_new_id(nullptr, 1, 1, &g_id); }},
        NullCase{"IndexLineOld", [] { return mw_index_line_old(nullptr, 1, &g_short, nullptr); }},
        NullCase{"IndexLibId", [] { return mw_index_lib_id(nullptr, &g_short); }}),
    [](const ::testing::TestParamInfo<NullCase>& row) { return std::string(row.param.name); });

// Every result short of MW_DONE leaves its reason: each failure path of
// each function, with what the message must name (the file, and why) and
// whether a system call's code comes with it.
struct ReasonFixture {
    // Declared first on purpose. The paths below are built from it in the initializer list, and as
    // the first member it is destroyed last, after the destructor has freed the handles whose
    // files lie in the folder.
    TempDir dir;
    std::string points, index, missing;
    mw_converter* conv = nullptr;
    mw_lookup* lookup = nullptr;
    mw_index* loaded = nullptr;
    mw_converter* other = nullptr;  // a row's second handle, freed after the row's checks
    mw_lookup* otherLookup = nullptr;

    // A separate converter makes the index and is freed before the lookup and the load, which
    // could not read a file still held. The result has the lines "1 1 1" and "1 2 2" and library
    // id 4.
    ReasonFixture() : points(WritePoints(dir, 2)), index(dir.File("made.idx")), missing(dir.File("absent.sym")) {
        mw_converter* maker = nullptr;
        EXPECT_EQ(mw_converter_create(dir.File("made.lib").c_str(), &maker), MW_DONE);
        EXPECT_EQ(mw_converter_open_index(maker, index.c_str()), MW_DONE);
        EXPECT_EQ(mw_converter_convert_points(maker, points.c_str()), MW_DONE);
        EXPECT_EQ(mw_converter_write_lib_id(maker, 4), MW_DONE);
        EXPECT_EQ(mw_converter_save(maker), MW_DONE);
        mw_converter_free(maker);
        // This converter gets no index file of its own; the row LibIdWithoutIndex depends on that.
        EXPECT_EQ(mw_converter_create(dir.File("r.lib").c_str(), &conv), MW_DONE);
        EXPECT_EQ(mw_lookup_open(index.c_str(), &lookup), MW_DONE);
        EXPECT_EQ(mw_index_load(index.c_str(), &loaded), MW_DONE);
    }
    ~ReasonFixture() {
        mw_converter_free(conv);
        mw_lookup_free(lookup);
        mw_index_free(loaded);
        // Null in the rows that open no second handle, which the free functions accept.
        mw_converter_free(other);
        mw_lookup_free(otherLookup);
    }
};

struct ReasonCase {
    const char* name;
    std::function<int(ReasonFixture&)> call;
    int code;
    // A function and not a plain list, because the paths are known only once the fixture has made
    // its folder, long after the rows themselves were built.
    std::function<std::vector<std::string>(const ReasonFixture&)> named;  // what the message holds
    bool system;  // a system call's code comes with it
};

class CApiReasonTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(CApiReasonTest, LeavesItsReason) {
    ReasonFixture f;
    const ReasonCase& row = GetParam();
    EXPECT_EQ(row.call(f), row.code);
    // Copied at once: the verdict call further down succeeds and empties the last message.
    const std::string message = mw_last_error();
    EXPECT_FALSE(message.empty());
    for (const std::string& part : row.named(f)) EXPECT_NE(message.find(part), std::string::npos) << message;
    if (row.system)
        EXPECT_NE(mw_last_system_error(), 0) << message;
    else
        EXPECT_EQ(mw_last_system_error(), 0) << message;
    // The next call that succeeds leaves no reason behind.
    int16_t verdict = 0;
    // Any successful call would do; this one needs nothing but the converter, which every row
    // leaves alive and free to use.
    EXPECT_EQ(mw_converter_verdict(f.conv, &verdict, nullptr), MW_DONE);
    EXPECT_STREQ(mw_last_error(), "");
    EXPECT_EQ(mw_last_system_error(), 0);
}

using Names = std::vector<std::string>;
// Answer places that the rows can use without a capture, as g_id is for the null cases.
int32_t g_answer;
int16_t g_style, g_sub;

// The rows that look for something missing ask for what the made index, with its two point lines,
// does not hold: point symbol 9, new id 7, any pattern and any line style. The last member says
// whether a system code is expected: true for a missing or held file, false where the library
// itself finds the reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, CApiReasonTest,
    ::testing::Values(
        ReasonCase{"CreateInAMissingFolder",
                   [](ReasonFixture& f) {
                       mw_converter* c = nullptr;
                       return mw_converter_create(f.dir.File("nowhere/x.lib").c_str(), &c);
                   },
                   MW_E_LIBRARY, [](const ReasonFixture& f) { return Names{f.dir.File("nowhere/x.lib"), "does not exist"}; },
                   true},
        ReasonCase{"OpenIndexInAMissingFolder",
                   [](ReasonFixture& f) { return mw_converter_open_index(f.conv, f.dir.File("nowhere/x.idx").c_str()); },
                   MW_E_INDEX_OPEN, [](const ReasonFixture& f) { return Names{f.dir.File("nowhere/x.idx")}; }, true},
        ReasonCase{"OpenIndexHeldByAnother",
                   [](ReasonFixture& f) {
                       // The second converter lives in the fixture so that it still holds the
                       // index while the row's converter tries to open it. The fixture frees it
                       // after the checks.
                       mw_converter_create(f.dir.File("o.lib").c_str(), &f.other);
                       mw_converter_open_index(f.other, f.dir.File("held.idx").c_str());
                       return mw_converter_open_index(f.conv, f.dir.File("held.idx").c_str());
                   },
                   MW_E_INDEX_OPEN, [](const ReasonFixture& f) { return Names{f.dir.File("held.idx"), "holds it"}; },
                   true},
        ReasonCase{"ConvertAMissingFile", [](ReasonFixture& f) { return mw_converter_convert_points(f.conv, f.missing.c_str()); },
                   MW_NONE, [](const ReasonFixture& f) { return Names{f.missing}; }, true},
        ReasonCase{"ConvertAFolder", [](ReasonFixture& f) { return mw_converter_convert_patterns(f.conv, f.dir.Path().c_str()); },
                   MW_NONE, [](const ReasonFixture& f) { return Names{"cannot read", f.dir.Path()}; }, false},
        ReasonCase{"ConvertMoreThanTheLimit",
                   [](ReasonFixture& f) {
                       // The fixture's file has two discs, and even those come to more than 20.
                       mw_converter_set_work_limit(f.conv, 20);
                       return mw_converter_convert_points(f.conv, f.points.c_str());
                   },
                   MW_NONE, [](const ReasonFixture& f) { return Names{f.points, "limit"}; }, false},
        ReasonCase{"ConvertARefusedVerdict",
                   [](ReasonFixture& f) {
                       mw_converter_refuse_verdicts(f.conv, 1u << MW_FILE_VERDICT_OTHER_KIND);
                       return mw_converter_convert_lines(f.conv, f.points.c_str());
                   },
                   MW_NONE, [](const ReasonFixture& f) { return Names{f.points, "refused", "not a line-style file"}; },
                   false},
        ReasonCase{"LibIdWithoutIndex", [](ReasonFixture& f) { return mw_converter_write_lib_id(f.conv, 1); },
                   MW_E_WRITE, [](const ReasonFixture&) { return Names{"not open"}; }, false},
        ReasonCase{"SaveThatCannotRename",
                   [](ReasonFixture& f) {
                       // The fault stays armed until the save's result has been taken, and is
                       // lifted when the lambda returns. The failure is injected and not met in
                       // the system, so no system code is expected.
                       mwfault::Scope rename(mwfault::kRename, 1);
                       return mw_converter_save(f.conv);
                   },
                   MW_E_SAVE, [](const ReasonFixture&) { return Names{"cannot save", "rename"}; }, false},
        ReasonCase{"ObserverWithoutSize",
                   [](ReasonFixture& f) {
                       const mw_observer unset = {};
                       return mw_converter_set_observer(f.conv, &unset);
                   },
                   MW_E_ARGUMENT, [](const ReasonFixture&) { return Names{"size"}; }, false},
        ReasonCase{"LookupOfAMissingFile",
                   [](ReasonFixture& f) {
                       // The result of the open is not looked at, because the reason under test is
                       // the one left by the question: the missing file is reported there, as
                       // MW_NONE with a system code.
                       mw_lookup_open(f.missing.c_str(), &f.otherLookup);
                       return mw_lookup_new_id(f.otherLookup, 1, 1, &g_answer);
                   },
                   MW_NONE, [](const ReasonFixture& f) { return Names{"cannot read", f.missing}; }, true},
        ReasonCase{"LookupNewIdNotFound", [](ReasonFixture& f) { return mw_lookup_new_id(f.lookup, 1, 9, &g_answer); },
                   MW_NONE, [](const ReasonFixture& f) { return Names{"not found", f.index, "point symbol 9"}; }, false},
        ReasonCase{"LookupOldIdOutsideTheGate", [](ReasonFixture& f) { return mw_lookup_old_id(f.lookup, 2, 0, &g_answer); },
                   MW_NONE, [](const ReasonFixture&) { return Names{"not found", "new id 0"}; }, false},
        ReasonCase{"LookupLineNewNotFound",
                   [](ReasonFixture& f) { return mw_lookup_line_new_id(f.lookup, 3, 1, &g_answer); }, MW_NONE,
                   [](const ReasonFixture& f) { return Names{f.index, "line style 3, sub-style 1"}; }, false},
        ReasonCase{"LookupLineOldNotFound",
                   [](ReasonFixture& f) { return mw_lookup_line_old(f.lookup, 1, &g_style, &g_sub); }, MW_NONE,
                   [](const ReasonFixture& f) { return Names{f.index, "new id 1 of a line style"}; }, false},
        ReasonCase{"LoadAMissingFile",
                   [](ReasonFixture& f) {
                       mw_index* i = nullptr;
                       return mw_index_load(f.missing.c_str(), &i);
                   },
                   MW_E_INDEX_READ, [](const ReasonFixture& f) { return Names{f.missing}; }, true},
        ReasonCase{"IndexNewIdNotFound", [](ReasonFixture& f) { return mw_index_new_id(f.loaded, 2, 1, &g_answer); },
                   MW_NONE, [](const ReasonFixture&) { return Names{"not found", "fill pattern 1"}; }, false},
        ReasonCase{"IndexOldIdNotFound", [](ReasonFixture& f) { return mw_index_old_id(f.loaded, 1, 7, &g_answer); },
                   MW_NONE, [](const ReasonFixture&) { return Names{"not found", "new id 7"}; }, false},
        ReasonCase{"IndexLineNewNotFound",
                   [](ReasonFixture& f) { return mw_index_line_new_id(f.loaded, 1, 0, &g_answer); }, MW_NONE,
                   [](const ReasonFixture&) { return Names{"not found", "line style 1"}; }, false},
        ReasonCase{"IndexLineOldNotFound",
                   [](ReasonFixture& f) { return mw_index_line_old(f.loaded, 2, &g_style, &g_sub); }, MW_NONE,
                   [](const ReasonFixture&) { return Names{"not found", "line style"}; }, false}),
    [](const ::testing::TestParamInfo<ReasonCase>& row) { return std::string(row.param.name); });

// Passing means simply returning. ReasonFixture's destructor relies on this rule for handles that
// were not opened.
TEST(CApiTest, FreeTakesNull) {
    mw_converter_free(nullptr);
    mw_lookup_free(nullptr);
    mw_index_free(nullptr);
}

}  // namespace

// A converter in use by a call refuses every other call with MW_E_BUSY and
// a message, whether the call comes from inside its own observer or from
// another thread; a free in that time is carried out when the running call
// returns (AddressSanitizer sees a use after free or a leak otherwise).
struct Reentry {
    mw_converter* conv = nullptr;
    std::string points;
    // Results and messages grow together, one pair for each call made, or one for each record when
    // bFree is set, so the same index fits both.
    std::vector<int> results;
    std::vector<std::string> messages;
    bool bFree = false;
};

void MARKWEAVE_CALL ReenterRecord(void* context, const mw_record_event*) {
    auto* r = static_cast<Reentry*>(context);
    if (r->bFree) {
        // The results are empty only at the first record, so the free is asked for once. The later
        // records add a 0 each, which lets the test count how many were still heard after it.
        if (r->results.empty()) mw_converter_free(r->conv);
        r->results.push_back(0);
        r->messages.push_back(mw_last_error());
        return;
    }
    int16_t verdict = 0;
    // Five calls at each record. The attempt to remove the observer is refused like the others, so
    // the observer stays in place and hears the remaining records.
    for (int result : {mw_converter_convert_points(r->conv, r->points.c_str()), mw_converter_save(r->conv),
                       mw_converter_set_observer(r->conv, nullptr), mw_converter_verdict(r->conv, &verdict, nullptr),
                       mw_converter_write_lib_id(r->conv, 1)}) {
        r->results.push_back(result);
        r->messages.push_back(mw_last_error());
    }
}

TEST(CApiTest, CallsFromInsideItsOwnObserverAreRefused) {
    TempDir dir;
    // Each round has its own converter, library file and Reentry, since the first round's handle
    // and results must not reach into the second.
    for (bool bFree : {false, true}) {
        SCOPED_TRACE(bFree ? "a free inside the observer" : "calls inside the observer");
        Reentry r;
        r.points = WritePoints(dir, 3);
        r.bFree = bFree;
        mw_observer observer = {};
        observer.size = sizeof observer;
        observer.on_record = ReenterRecord;
        observer.context = &r;
        ASSERT_EQ(mw_converter_create(dir.File(bFree ? "f.lib" : "r.lib").c_str(), &r.conv), MW_DONE);
        ASSERT_EQ(mw_converter_set_observer(r.conv, &observer), MW_DONE);
        EXPECT_EQ(mw_converter_convert_points(r.conv, r.points.c_str()), MW_DONE) << "the conversion went on";
        if (bFree) {
            // One entry for each of the three records: the free did not cut the conversion short.
            EXPECT_EQ(r.results.size(), 3u) << "every record was heard after the free";
            EXPECT_EQ(r.messages[0], "the converter is in use by a call: it is freed when that call returns");
            // The handle is gone by now, so the rest of the loop, which uses it, must be skipped.
            continue;  // freed when the conversion returned
        }
        // 3 records times 5 calls. It is an ASSERT on the count, so that a conversion that heard
        // fewer records cannot pass with only a few refusals.
        ASSERT_EQ(r.results.size(), 15u);
        for (size_t i = 0; i < r.results.size(); ++i) {
            EXPECT_EQ(r.results[i], MW_E_BUSY) << i;
            EXPECT_NE(r.messages[i].find("in use by the call whose observer made this call"), std::string::npos)
                << r.messages[i];
        }
        // Once the call has returned, the converter is the host's again.
        EXPECT_EQ(mw_converter_set_observer(r.conv, nullptr), MW_DONE);
        // Works again with the same file, which shows that the busy state ended with the call. The
        // observer was removed first, so that this run does not make the refused calls anew.
        EXPECT_EQ(mw_converter_convert_points(r.conv, r.points.c_str()), MW_DONE);
        mw_converter_free(r.conv);
    }
}

// Another thread's calls while a conversion runs: the observer holds the
// conversion until the other thread has made its calls.
struct Holder {
    mw_converter* conv = nullptr;
    // Guards both flags below. bInside is set by the observer and awaited by the test, bTried the
    // other way round, and the one condition variable serves both directions.
    std::mutex lock;
    std::condition_variable changed;
    bool bInside = false;
    bool bTried = false;
};

void MARKWEAVE_CALL HoldRecord(void* context, const mw_record_event*) {
    auto* h = static_cast<Holder*>(context);
    std::unique_lock<std::mutex> lock(h->lock);
    // Only the first record holds the conversion up; the later ones find the flag set and return
    // at once.
    if (h->bInside) return;
    h->bInside = true;
    h->changed.notify_all();
    // Waiting lets go of the lock, without which the test could neither see bInside nor set bTried
    // and both threads would stand still. The predicate covers a notification that comes early or
    // for no reason.
    h->changed.wait(lock, [h] { return h->bTried; });
}

TEST(CApiTest, CallsFromAnotherThreadWhileOneRunsAreRefused) {
    TempDir dir;
    const std::string points = WritePoints(dir, 3);
    Holder h;
    mw_observer observer = {};
    observer.size = sizeof observer;
    observer.on_record = HoldRecord;
    observer.context = &h;
    ASSERT_EQ(mw_converter_create(dir.File("t.lib").c_str(), &h.conv), MW_DONE);
    ASSERT_EQ(mw_converter_set_observer(h.conv, &observer), MW_DONE);
    int converted = 0;
    // Started only after the last ASSERT: an early return with the thread still joinable would end
    // the program. The thread writes converted, and the test reads it only after the join.
    std::thread runner([&] { converted = mw_converter_convert_points(h.conv, points.c_str()); });
    std::vector<int> results;
    std::string message;
    {
        std::unique_lock<std::mutex> lock(h.lock);
        // From here on the conversion is known to be inside its observer, so the calls below meet
        // a busy converter every time and do not depend on timing.
        h.changed.wait(lock, [&] { return h.bInside; });
    }
    results.push_back(mw_converter_convert_points(h.conv, points.c_str()));
    // Taken right after the first refusal, before the next calls leave messages of their own.
    message = mw_last_error();
    results.push_back(mw_converter_save(h.conv));
    results.push_back(mw_converter_set_work_limit(h.conv, 0));
    // The last use of the handle on this thread. The conversion is still waiting in HoldRecord, so
    // the converter must live on until that call has returned.
    mw_converter_free(h.conv);  // carried out when the conversion returns
    {
        std::lock_guard<std::mutex> lock(h.lock);
        // Set under the lock, so that the observer cannot check the flag and fall asleep between
        // the change and the notification.
        h.bTried = true;
        h.changed.notify_all();
    }
    // The join also keeps h alive long enough: the observer reaches it through a plain pointer to
    // this function's local.
    runner.join();
    // Neither the three refused calls nor the free disturbed the running conversion.
    EXPECT_EQ(converted, MW_DONE);
    EXPECT_EQ(results, (std::vector<int>{MW_E_BUSY, MW_E_BUSY, MW_E_BUSY}));
    // The message differs from the one for a call made inside the observer, so a host can tell a
    // threading mistake from a reentrant call.
    EXPECT_EQ(message, "the converter is in use by a call on another thread: a converter is used by one thread at a "
                       "time");
}
