// The C interface: each function runs its C++ operation inside one guard
// that turns every exception into an error code and a message for
// mw_last_error, so that nothing is thrown across the boundary. Every
// MW_NONE and every failure leaves its reason there too. Paths are UTF-8
// whatever the host's code page: each call spells them so for the file layer
// (mwfs::Utf8Paths), which opens them with wide calls on Windows.
#include "markweave_c.h"

#include "FileError.h"
#include "GetNewSym.h"
#include "Markweave.h"
#include "MarkweaveObserver.h"
#include "SymIndex.h"
#include "platform/Files.h"
#include "CapiCall.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// The size of the first mw_observer, with its five callbacks: the least a
// host may hand over.
constexpr size_t kFirstObserverSize = offsetof(mw_observer, on_save) + sizeof(mw_observer::on_save);

// The converter's observer, installed from the converter's creation on: it
// keeps how the last whole-file conversion met its file (the reason for an
// MW_NONE) and calls the host's callbacks, where there are any, with the
// paths spelt in the process's code page again, as a host's nested call of
// a C++ class expects them.
class CObserverBridge : public CMarkweaveObserver {
public:
    // Zeroed, so each callback stays null until Set fills it. Every event method tests its own
    // pointer before calling, because a host may leave any of them out.
    mw_observer callbacks = {};

    // The last file's state and text, and the system's code where it could
    // not be opened.
    MW_FILE_STATE lastState = MW_FILE_OPENED;
    // A copy of the event's text, because NotConverted reads it only after the conversion has
    // returned.
    std::string lastText;
    // Kept apart from the system's own code, which later system calls may change before
    // NotConverted hands this one to FailWith.
    unsigned long lastSystemError = 0;

    // Convert calls this before each conversion, so that a file's reason is never taken from the
    // one before. If no OnFileBegin follows, the state left here leads NotConverted to its plain
    // "nothing converted from" message.
    void Forget() {
        lastState = MW_FILE_OPENED;
        lastText.clear();
        lastSystemError = 0;
    }

    // Takes the host's struct as far as both it and ours reach; callbacks
    // that the host's header did not have stay null.
    void Set(const mw_observer& host) {
        // Cleared first: a shorter struct than the one set before would otherwise leave the
        // earlier host's later callbacks in place.
        callbacks = mw_observer{};
        // Copying more than host.size would read past the end of the host's struct. A host that
        // gives exactly kFirstObserverSize fills the fields through on_save, and whatever lies
        // behind on_save stays null.
        std::memcpy(&callbacks, &host, host.size < sizeof callbacks ? host.size : sizeof callbacks);
        // The copy brought the host's size along; this one describes the struct as it is held
        // here.
        callbacks.size = sizeof callbacks;
    }

    // Stores what NotConverted needs before the host's callback runs, so the reason is kept
    // whether or not the host has a callback.
    void OnFileBegin(const MW_FILE_EVENT& e) override {
        // Read first, before copying the text or running the host's code can make a system call
        // that replaces it. Any state but MW_FILE_NOT_OPENED records 0, so an unrelated code is
        // not reported as the reason.
        lastSystemError = e.state == MW_FILE_NOT_OPENED ? mwfs::LastSystemErrorCode() : 0;
        lastState = e.state;
        lastText = e.pszText != nullptr ? e.pszText : "";
        // Lives until the method returns, so that it covers the whole of the host's callback.
        const mwfs::Utf8Paths host(false);
        if (callbacks.on_file_begin) {
            // The C struct is a local whose strings still belong to the event: the host must copy
            // what it wants to keep beyond its callback.
            const mw_file_event c = File(e);
            callbacks.on_file_begin(callbacks.context, &c);
        }
    }
    void OnStyle(const MW_STYLE_EVENT& e) override {
        const mwfs::Utf8Paths host(false);
        if (callbacks.on_style) {
            const mw_style_event c = {e.nStyle, e.nSubCount, static_cast<int16_t>(e.skip.code)};
            callbacks.on_style(callbacks.context, &c);
        }
    }
    // Turns the record's ignored notes into their C form in m_notes and lends the host a pointer
    // to them. The vector is refilled at the next record, so the pointer is good only during the
    // callback. A call the host makes on this converter from here is refused by InCall, so it
    // cannot refill the vector meanwhile.
    void OnRecord(const MW_RECORD_EVENT& e) override {
        const mwfs::Utf8Paths host(false);
        if (callbacks.on_record) {
            // Clearing keeps the vector's storage, so a long run of records does not allocate for
            // each one.
            m_notes.clear();
            for (int32_t i = 0; i < e.nIgnoredNotes; ++i)
                m_notes.push_back({e.pIgnored[i].nElement, e.pIgnored[i].nType, static_cast<int16_t>(e.pIgnored[i].why)});
            // Filled by position, so the order here must follow the fields of mw_record_event. The
            // skip code goes out twice, as a number and as what MarkweaveSkipCode gives for it; a
            // record without notes gives a null pointer and a count of 0.
            const mw_record_event c = {static_cast<int16_t>(e.kind), e.nIndex, e.nSub, static_cast<int16_t>(e.outcome),
                                       e.nNewID, static_cast<int16_t>(e.skip.code), MarkweaveSkipCode(e.skip.code),
                                       e.pszText, e.skip.element, e.skip.offset, e.skip.count, e.skip.limit,
                                       e.skip.value, e.nElementsIgnored, e.nElementsEmpty,
                                       m_notes.empty() ? nullptr : m_notes.data(), static_cast<int32_t>(m_notes.size())};
            callbacks.on_record(callbacks.context, &c);
        }
    }
    // Passes the event on and leaves lastState and lastText alone: the reason for an MW_NONE comes
    // from what OnFileBegin stored.
    void OnFileEnd(const MW_FILE_EVENT& e) override {
        const mwfs::Utf8Paths host(false);
        if (callbacks.on_file_end) {
            const mw_file_event c = File(e);
            callbacks.on_file_end(callbacks.context, &c);
        }
    }
    // Nothing is kept here, because mw_converter_save asks the converter itself for the result and
    // the reason.
    void OnSave(const MW_SAVE_EVENT& e) override {
        const mwfs::Utf8Paths host(false);
        if (callbacks.on_save) {
            const mw_save_event c = {static_cast<int32_t>(e.lResult), e.pszText};
            callbacks.on_save(callbacks.context, &c);
        }
    }

    // Only passed on, not stored: mw_converter_verdict reads the verdict from the converter.
    void OnVerdict(const MW_VERDICT_EVENT& e) override {
        const mwfs::Utf8Paths host(false);
        if (callbacks.on_verdict) {
            const mw_verdict_event c = {static_cast<int16_t>(e.kind), e.pszPath, static_cast<int16_t>(e.verdict),
                                        MarkweaveVerdictName(e.verdict), static_cast<int16_t>(e.looksLike),
                                        e.nLooked, e.nEmpty, e.nDamaged, e.pszText};
            callbacks.on_verdict(callbacks.context, &c);
        }
    }

private:
    std::vector<mw_element_note> m_notes;  // the C form of a record's notes, reused

    // Shared by the begin and end events. It borrows the path and text pointers without copying
    // them, so the result must not outlive e.
    static mw_file_event File(const MW_FILE_EVENT& e) {
        return {static_cast<int16_t>(e.kind), e.pszPath, static_cast<int16_t>(e.state), e.nSlotCount, e.nSize,
                e.pszText};
    }
};

}  // namespace

// The handle behind the mw_converter functions: the converter, the bridge that listens to it, and
// the state by which InCall admits one call at a time. Members are destroyed in reverse order, so
// conv goes while observer still exists; swapping the two would let conv call a destroyed
// observer.
struct mw_converter {
    // InCall::Busy puts these two names into its messages.
    static constexpr const char* kNoun = "the converter";
    static constexpr const char* kOne = "a converter";
    // conv is fully constructed before the body installs the observer, so a library that could not
    // be created is not heard of through it; mw_converter_create asks HasTargetLibrary instead.
    explicit mw_converter(const char* pszLibPath) : conv(pszLibPath) { MarkweaveSetObserver(&conv, &observer); }
    CObserverBridge observer;  // made before the converter, which calls it until it is gone
    CMarkweave conv;
    // The call running on the converter (InCall below).
    std::mutex callLock;
    // This flag, caller and bFreeWhenDone are read and written under callLock. The lock is held
    // only for those moments and not for the whole call, so a call from inside an observer is
    // refused instead of waiting for itself.
    bool bInCall = false;
    // Means something only while bInCall is true: it is not reset when a call ends. Busy uses it
    // to tell a nested call from one on another thread.
    std::thread::id caller;
    // Set by mw_converter_free during a call and read by InCall's destructor, which then deletes
    // the handle. It is never set back, since the handle does not survive it.
    bool bFreeWhenDone = false;
};

// A lookup that goes back to its file for each question, so a miss may be the file's fault;
// NotFound therefore opens path again to find the reason.
struct mw_lookup {
    CGetNewSym sym;
    std::string path;  // for the reason of an answer not found
};

// An index loaded once by mw_index_load and then asked through const handles. Its questions pass a
// null lookup, so NotFound does not go to the file for a reason.
struct mw_index {
    CSymIndex index;
};

namespace {

using namespace mwcapi;

// Counts the terminating zero: 255 bytes and the zero make 256.
constexpr size_t kPathField = 256;  // the lookups keep at most 255 characters


// A path the lookups can keep: not null, not empty, at most 255 bytes.
int CheckLookupPath(const char* pszPath) {
    // Must come before strnlen, which cannot take a null pointer.
    if (const int check = CheckPath(pszPath, "the index path"); check != MW_DONE) return check;
    // Stops counting at 256, so a path of 300 bytes gives 256 and is refused, while one of 255
    // passes. Bytes count, not characters: 100 characters of three UTF-8 bytes each are already
    // too long.
    const size_t n = strnlen(pszPath, kPathField);
    if (n == 0) return Fail(MW_E_ARGUMENT, "the index path is empty");
    if (n >= kPathField) return Fail(MW_E_ARGUMENT, "the index path is longer than 255 bytes");
    return MW_DONE;
}

// How a whole-file conversion that converted nothing met its file, as the
// converter's observer heard it.
int NotConverted(const mw_converter& conv, const char* pszPath) {
    const CObserverBridge& o = conv.observer;
    const std::string path = pszPath;
    // Brings its own colon, so that a state without a text does not end in a dangling one.
    const std::string text = o.lastText.empty() ? std::string() : ": " + o.lastText;
    switch (o.lastState) {
        // The only state that carries a system code; the others are decisions made about the
        // file's content, and record 0.
        case MW_FILE_NOT_OPENED: return FailWith(MW_NONE, "cannot read " + path + text, o.lastSystemError);
        case MW_FILE_TOO_SHORT:
            return FailWith(MW_NONE, path + " is shorter than its 2-byte slot count: nothing converted", 0);
        case MW_FILE_TOO_LARGE:
            return FailWith(MW_NONE, "nothing converted from " + path + ", over the converter's work limit" + text, 0);
        // Uses lastText itself, because this sentence continues with the reason without a colon.
        case MW_FILE_REFUSED:
            return FailWith(MW_NONE, "refused, as mw_converter_refuse_verdicts asks: " + path + " " + o.lastText, 0);
        // The file was opened, or no file event came after Forget. Either way there is no special
        // reason, and the general message below serves.
        case MW_FILE_OPENED: break;
    }
    return FailWith(MW_NONE, "nothing converted from " + path, 0);
}


// The common course of the three whole-file conversions; convert picks the CMarkweave method. The
// null check and the path check come before the handle is claimed, so a bad path is reported as
// such even while the converter is busy.
template <class Converter>
int Convert(mw_converter* conv, const char* pszPath, Converter convert) {
    if (conv == nullptr) return NullArgument("the converter");
    if (const int check = CheckPath(pszPath, "the path"); check != MW_DONE) return check;
    // Declared outside Guard so that it outlives the conversion and the building of the message.
    // Its destructor may delete conv, so nothing may use conv once this function returns.
    InCall<mw_converter> call(conv);
    if (call.Refused()) return call.Busy();
    return Guard([&] {
        conv->observer.Forget();
        // Only 1 counts as converted; every other result is explained by what the observer stored
        // during this call.
        if (convert(conv->conv, pszPath) == 1) return MW_DONE;
        return NotConverted(*conv, pszPath);
    });
}

// Why a target library cannot be created, as far as the path tells.
std::string WhyNoLibrary(const std::string& path) {
    // The tests build on one another: a folder is looked for only in a path that is not empty and
    // does not itself name a folder. What passes them all gets the last, general reason.
    if (path.empty()) return "no path given";
    if (mwfs::EndsInSeparator(path) || mwfs::KindOf(path) == mwfs::FileKind::Folder) return "the path names a folder";
    const std::string folder = mwfs::FolderOf(path);
    if (mwfs::KindOf(folder) != mwfs::FileKind::Folder) return "its folder " + folder + " does not exist";
    return "its folder cannot be written, or another run is writing the library";
}

// The questions' names in messages.
std::string KindName(int16_t kind) { return kind == 2 ? "fill pattern" : "point symbol"; }

// An answer not found: the question's gate, then (for a lookup, which reads
// its file for every question) the file, else no such line. The lookup's
// file is opened as the lookup opens it, so that the reason is the one the
// lookup met (a file changed in between may tell another).
int NotFound(const mw_lookup* lookup, bool gated, const std::string& question) {
    // A gated question could not have been answered by any file, so the file is left alone and not
    // blamed.
    if (gated) return FailWith(MW_NONE, "not found: " + question + " is outside what the file can hold", 0);
    if (lookup != nullptr) {
        // Makes sure that the code read below comes from this opening and not from an earlier
        // call.
        mwfs::ClearSystemError();
        const auto f = mwfs::OpenForReading(lookup->path, mwfs::Hold::Shared);
        if (!f)
            return FailWith(MW_NONE, "cannot read the symbol index file " + lookup->path + ": " + f.Reason(),
                            mwfs::LastSystemErrorCode());
        // The file opens, so the missing answer is a matter of its content, and no system code
        // goes with it.
        return FailWith(MW_NONE, "not found: the symbol index file " + lookup->path + " has no line for " + question,
                        0);
    }
    return FailWith(MW_NONE, "not found: the symbol index has no line for " + question, 0);
}

// The five questions, the same for both kinds of lookup handle (`lookup`:
// the reading handle, null for a loaded index).
template <class Lookup>
int NewId(Lookup& l, const mw_lookup* lookup, int16_t kind, int32_t old_id, int32_t* new_id) {
    // Kind 2 asks for fill patterns and every other kind for point symbols, the same split as in
    // KindName. Only an answer of 1 means found.
    if ((kind == 2 ? l.GetPatternNew(kind, old_id, new_id) : l.GetPntNew(kind, old_id, new_id)) == 1) return MW_DONE;
    // Ids of 0 and below are reported as impossible: old_id -3 gives "the old point symbol -3 is
    // outside what the file can hold", without a look at the file.
    return NotFound(lookup, old_id <= 0, "the old " + KindName(kind) + " " + std::to_string(old_id));
}

template <class Lookup>
int OldId(Lookup& l, const mw_lookup* lookup, int16_t kind, int32_t new_id, int32_t* old_id) {
    // The reverse of NewId, with the same split by kind and the same bound on the id asked for.
    if ((kind == 2 ? l.GetPatternOld(kind, new_id, old_id) : l.GetPntOld(kind, new_id, old_id)) == 1) return MW_DONE;
    return NotFound(lookup, new_id <= 0, "the new id " + std::to_string(new_id) + " of a " + KindName(kind));
}

template <class Lookup>
int LineNew(Lookup& l, const mw_lookup* lookup, int16_t style, int16_t sub, int32_t* new_id) {
    // Only the style decides below whether the question is gated; an unusual sub-style is reported
    // as a missing line.
    if (l.GetLineNew(style, sub, new_id) == 1) return MW_DONE;
    return NotFound(lookup, style <= 0,
                    "line style " + std::to_string(style) + ", sub-style " + std::to_string(sub));
}

template <class Lookup>
int LineOld(Lookup& l, const mw_lookup* lookup, int32_t new_id, int16_t* style, int16_t* sub) {
    // Answered into locals first, so that the caller's style and sub are written together and only
    // when the line was found.
    short nStyle = 0, nSub = 0;
    // The bound differs from the other questions: a new id of 0 counts as a possible line style
    // here, and only negative ones are gated.
    if (l.GetLineOld(new_id, &nStyle, &nSub) != 1)
        return NotFound(lookup, new_id < 0, "the new id " + std::to_string(new_id) + " of a line style");
    *style = nStyle;
    *sub = nSub;
    return MW_DONE;
}

}  // namespace

namespace mwcapi {
// One buffer for each thread, zeroed at first, so a thread that has made no call yet reads an
// empty message.
thread_local char g_szLastError[4096];
thread_local int g_nLastSystemError;
}  // namespace mwcapi

extern "C" {

// Makes no Entry, which would wipe the very message asked for. The pointer is to the calling
// thread's buffer, so its text changes with that thread's next call that makes an Entry.
const char* MARKWEAVE_CALL mw_last_error(void) { return g_szLastError; }

// Makes no Entry either, so this and mw_last_error can be asked in any order after a failure.
int MARKWEAVE_CALL mw_last_system_error(void) { return g_nLastSystemError; }

const char* MARKWEAVE_CALL mw_version(void) { return MARKWEAVE_VERSION_STRING; }

int MARKWEAVE_CALL mw_version_number(void) { return MARKWEAVE_VERSION_NUMBER; }

// Without an Entry, so installing a sink leaves the last error as it was.
mw_message_sink MARKWEAVE_CALL mw_set_message_sink(mw_message_sink sink, void* context) {
    return MarkweaveSetMessageSink(sink, context);
}

int MARKWEAVE_CALL mw_converter_create(const char* lib_path, mw_converter** out) {
    const Entry entry;
    // Tested before the first write through it. From then on *out is null until the converter is
    // complete, so a failure never leaves a stale handle with the host.
    if (out == nullptr) return NullArgument("the converter's out-parameter");
    *out = nullptr;
    if (const int check = CheckPath(lib_path, "the library path"); check != MW_DONE) return check;
    return Guard([&] {
        mw_converter* conv = new mw_converter(lib_path);
        // The constructor does not tell whether the library could be created, so it is asked for
        // here; a handle without one is not given out.
        if (!conv->conv.HasTargetLibrary()) {
            // Taken before the delete and before WhyNoLibrary, whose looks at the file system
            // could replace the code.
            const unsigned long code = mwfs::LastSystemErrorCode();
            delete conv;
            return FailWith(MW_E_LIBRARY, std::string("cannot create the target library ") + lib_path + ": " +
                                              WhyNoLibrary(lib_path),
                            code);
        }
        *out = conv;
        return MW_DONE;
    });
}

// Here the handle is claimed before the path is checked, so a busy converter answers MW_E_BUSY
// even to a null path.
int MARKWEAVE_CALL mw_converter_open_index(mw_converter* conv, const char* index_path) {
    const Entry entry;
    if (conv == nullptr) return NullArgument("the converter");
    InCall<mw_converter> call(conv);
    if (call.Refused()) return call.Busy();
    if (const int check = CheckPath(index_path, "the index path"); check != MW_DONE) return check;
    return Guard([&] {
        // Three outcomes: 1 is opened, 0 is no library, and anything else is a file that could not
        // be opened.
        const short r = conv->conv.CreateIndexOfSym(index_path);
        if (r == 1) return MW_DONE;
        // No target library: a created converter always has one.
        if (r == 0) return FailWith(MW_NONE, std::string("no index file opened: the converter has no library"), 0);
        // Saved before WhyCannotOpenForWriting examines the path, which may change the system's
        // code.
        const unsigned long code = mwfs::LastSystemErrorCode();
        const std::string why = mwfs::WhyCannotOpenForWriting(index_path);
        return FailWith(MW_E_INDEX_OPEN,
                        std::string("cannot open the symbol index file ") + index_path + " for writing: " +
                            (why.empty() ? "the path cannot be written, or the file is in use" : why),
                        code);
    });
}

// The Entry stands before all else in each of these functions: it clears the last reason, and its
// UTF-8 setting must last until the conversion inside Convert has ended.
int MARKWEAVE_CALL mw_converter_convert_points(mw_converter* conv, const char* path) {
    const Entry entry;
    return Convert(conv, path, [](CMarkweave& c, const char* p) { return c.Markweave(p); });
}

int MARKWEAVE_CALL mw_converter_convert_patterns(mw_converter* conv, const char* path) {
    const Entry entry;
    return Convert(conv, path, [](CMarkweave& c, const char* p) { return c.ConvertPattern(p); });
}

int MARKWEAVE_CALL mw_converter_convert_lines(mw_converter* conv, const char* path) {
    const Entry entry;
    return Convert(conv, path, [](CMarkweave& c, const char* p) { return c.ConvertLineSty(p); });
}

// MW_DONE means that the write ended without an exception; a CFileWriteError becomes MW_E_WRITE in
// Guard.
int MARKWEAVE_CALL mw_converter_write_lib_id(mw_converter* conv, int16_t lib_id) {
    const Entry entry;
    if (conv == nullptr) return NullArgument("the converter");
    InCall<mw_converter> call(conv);
    if (call.Refused()) return call.Busy();
    return Guard([&] {
        conv->conv.SaveNewLibID(lib_id);
        return MW_DONE;
    });
}

int MARKWEAVE_CALL mw_converter_save(mw_converter* conv) {
    const Entry entry;
    if (conv == nullptr) return NullArgument("the converter");
    InCall<mw_converter> call(conv);
    if (call.Refused()) return call.Busy();
    return Guard([&] {
        // The outcome is asked for separately, so MarkweaveGetSaveResult must come after this call
        // and inside the same InCall, where no other call can come between.
        conv->conv.SaveLibFile();
        if (MarkweaveGetSaveResult(&conv->conv) == 1) return MW_DONE;
        // The save keeps its reason in words only: the system's code is not known.
        return FailWith(MW_E_SAVE, std::string("cannot save the target library: ") + MarkweaveGetSaveError(&conv->conv),
                        0);
    });
}

// Deletes the converter at once, or leaves that to the running call. It can therefore be called
// from inside an observer: the converter stays alive until the call that is notifying the observer
// has returned.
void MARKWEAVE_CALL mw_converter_free(mw_converter* conv) {
    const Entry entry;
    if (conv == nullptr) return;
    {
        // The block ends before the delete below, because the mutex is part of the handle and must
        // not be destroyed while it is locked.
        std::lock_guard<std::mutex> lock(conv->callLock);
        if (conv->bInCall) {
            // The running call frees it when it returns.
            conv->bFreeWhenDone = true;
            // The function returns nothing, so the host learns of the postponed free only through
            // mw_last_error.
            g_nLastSystemError = 0;
            std::snprintf(g_szLastError, sizeof g_szLastError, "%s",
                          "the converter is in use by a call: it is freed when that call returns");
            return;
        }
    }
    delete conv;
}

// A call from inside one of the host's own callbacks is refused as busy, so the callbacks cannot
// change under a running event.
int MARKWEAVE_CALL mw_converter_set_observer(mw_converter* conv, const mw_observer* observer) {
    const Entry entry;
    if (conv == nullptr) return NullArgument("the converter");
    InCall<mw_converter> call(conv);
    if (call.Refused()) return call.Busy();
    return Guard([&] {
        // The bridge stays installed: only the host's callbacks change.
        if (observer == nullptr) {
            // Conversions still give the reason for an MW_NONE afterwards, since the bridge goes
            // on storing each file's state.
            conv->observer.callbacks = mw_observer{};
        } else {
            // Must come before Set, which trusts size for the length of its copy. A struct left at
            // size 0 is refused here.
            if (observer->size < kFirstObserverSize)
                return Fail(MW_E_ARGUMENT, "the observer's size is not set (sizeof(mw_observer))");
            // Copied, so the host's struct may go after this call; its context and functions must
            // stay usable while they are installed.
            conv->observer.Set(*observer);
        }
        return MW_DONE;
    });
}

// A file over the limit comes back from a conversion as MW_NONE, with the reason that NotConverted
// gives for MW_FILE_TOO_LARGE.
int MARKWEAVE_CALL mw_converter_set_work_limit(mw_converter* conv, uint64_t limit) {
    const Entry entry;
    if (conv == nullptr) return NullArgument("the converter");
    InCall<mw_converter> call(conv);
    if (call.Refused()) return call.Busy();
    return Guard([&] {
        MarkweaveSetWorkLimit(&conv->conv, limit);
        return MW_DONE;
    });
}

// The mask is handed on as it is. A file refused because of it ends as MW_FILE_REFUSED, which a
// conversion reports as MW_NONE and not as an error.
int MARKWEAVE_CALL mw_converter_refuse_verdicts(mw_converter* conv, unsigned mask) {
    const Entry entry;
    if (conv == nullptr) return NullArgument("the converter");
    InCall<mw_converter> call(conv);
    if (call.Refused()) return call.Busy();
    return Guard([&] {
        MarkweaveSetRefusedVerdicts(&conv->conv, mask);
        return MW_DONE;
    });
}

int MARKWEAVE_CALL mw_converter_set_workers(mw_converter* conv, int workers) {
    const Entry entry;
    if (conv == nullptr) return NullArgument("the converter");
    InCall<mw_converter> call(conv);
    if (call.Refused()) return call.Busy();
    return Guard([&] {
        MarkweaveSetWorkers(&conv->conv, workers);
        return MW_DONE;
    });
}

int MARKWEAVE_CALL mw_converter_verdict(mw_converter* conv, int16_t* verdict, const char** text) {
    const Entry entry;
    if (conv == nullptr) return NullArgument("the converter");
    InCall<mw_converter> call(conv);
    if (call.Refused()) return call.Busy();
    if (verdict == nullptr) return NullArgument("the verdict's out-parameter");
    *verdict = static_cast<int16_t>(MarkweaveGetVerdict(&conv->conv));
    // The text is optional. The pointer is passed on without a copy, so it is the converter's and
    // not the host's to free.
    if (text != nullptr) *text = MarkweaveGetVerdictText(&conv->conv);
    return MW_DONE;
}

int MARKWEAVE_CALL mw_lookup_open(const char* index_path, mw_lookup** out) {
    const Entry entry;
    if (out == nullptr) return NullArgument("the lookup's out-parameter");
    *out = nullptr;
    const int check = CheckLookupPath(index_path);
    if (check != MW_DONE) return check;
    return Guard([&] {
        mw_lookup* lookup = new mw_lookup;
        // No result is looked at here, so a file that cannot be read does not fail the opening; it
        // shows at the first question, through NotFound.
        lookup->sym.SetSymCfgFile(index_path);
        lookup->path = index_path;
        *out = lookup;
        return MW_DONE;
    });
}

int MARKWEAVE_CALL mw_lookup_new_id(mw_lookup* lookup, int16_t kind, int32_t old_id, int32_t* new_id) {
    const Entry entry;
    if (lookup == nullptr || new_id == nullptr) return NullArgument("the lookup or the answer's place");
    // The handle goes in twice: its sym answers the question, and the handle itself lets NotFound
    // open the file again for the reason.
    return Guard([&] { return NewId(lookup->sym, lookup, kind, old_id, new_id); });
}

int MARKWEAVE_CALL mw_lookup_old_id(mw_lookup* lookup, int16_t kind, int32_t new_id, int32_t* old_id) {
    const Entry entry;
    if (lookup == nullptr || old_id == nullptr) return NullArgument("the lookup or the answer's place");
    return Guard([&] { return OldId(lookup->sym, lookup, kind, new_id, old_id); });
}

int MARKWEAVE_CALL mw_lookup_line_new_id(mw_lookup* lookup, int16_t style, int16_t sub, int32_t* new_id) {
    const Entry entry;
    if (lookup == nullptr || new_id == nullptr) return NullArgument("the lookup or the answer's place");
    return Guard([&] { return LineNew(lookup->sym, lookup, style, sub, new_id); });
}

int MARKWEAVE_CALL mw_lookup_line_old(mw_lookup* lookup, int32_t new_id, int16_t* style, int16_t* sub) {
    const Entry entry;
    if (lookup == nullptr || style == nullptr || sub == nullptr)
        return NullArgument("the lookup or the answer's place");
    return Guard([&] { return LineOld(lookup->sym, lookup, new_id, style, sub); });
}

// Has no "not found": whatever GetLibID70 gives is handed out with MW_DONE.
int MARKWEAVE_CALL mw_lookup_lib_id(mw_lookup* lookup, int16_t* lib_id) {
    const Entry entry;
    if (lookup == nullptr || lib_id == nullptr) return NullArgument("the lookup or the answer's place");
    *lib_id = lookup->sym.GetLibID70();
    return MW_DONE;
}

// Null is allowed, as delete ignores it. There is no postponed free as for a converter, so the
// host must have ended its questions on this handle first.
void MARKWEAVE_CALL mw_lookup_free(mw_lookup* lookup) {
    const Entry entry;
    delete lookup;
}

int MARKWEAVE_CALL mw_index_load(const char* index_path, mw_index** out) {
    const Entry entry;
    if (out == nullptr) return NullArgument("the index's out-parameter");
    *out = nullptr;
    const int check = CheckLookupPath(index_path);
    if (check != MW_DONE) return check;
    return Guard([&] {
        mw_index* index = new mw_index;
        if (index->index.Load(index_path) != 1) {
            // The code of the failed load, saved before the delete and the second opening below
            // can replace it.
            const unsigned long code = mwfs::LastSystemErrorCode();
            delete index;
            // Opened again only to tell two failures apart: a file that cannot be opened gives its
            // own reason, and one that opens was rejected for its content. If the load left no
            // code, the one from this opening is reported.
            const auto f = mwfs::OpenForReading(index_path, mwfs::Hold::Shared);
            return FailWith(MW_E_INDEX_READ,
                            std::string("cannot read the symbol index file ") + index_path + ": " +
                                (f ? "it is not a symbol index file that can be loaded" : f.Reason()),
                            code != 0 ? code : mwfs::LastSystemErrorCode());
        }
        *out = index;
        return MW_DONE;
    });
}

int MARKWEAVE_CALL mw_index_new_id(const mw_index* index, int16_t kind, int32_t old_id, int32_t* new_id) {
    const Entry entry;
    if (index == nullptr || new_id == nullptr) return NullArgument("the index or the answer's place");
    // The null lookup tells NotFound that the answer came from memory, so a miss is reported
    // without touching the file.
    return Guard([&] { return NewId(index->index, nullptr, kind, old_id, new_id); });
}

int MARKWEAVE_CALL mw_index_old_id(const mw_index* index, int16_t kind, int32_t new_id, int32_t* old_id) {
    const Entry entry;
    if (index == nullptr || old_id == nullptr) return NullArgument("the index or the answer's place");
    return Guard([&] { return OldId(index->index, nullptr, kind, new_id, old_id); });
}

int MARKWEAVE_CALL mw_index_line_new_id(const mw_index* index, int16_t style, int16_t sub, int32_t* new_id) {
    const Entry entry;
    if (index == nullptr || new_id == nullptr) return NullArgument("the index or the answer's place");
    return Guard([&] { return LineNew(index->index, nullptr, style, sub, new_id); });
}

int MARKWEAVE_CALL mw_index_line_old(const mw_index* index, int32_t new_id, int16_t* style, int16_t* sub) {
    const Entry entry;
    if (index == nullptr || style == nullptr || sub == nullptr)
        return NullArgument("the index or the answer's place");
    return Guard([&] { return LineOld(index->index, nullptr, new_id, style, sub); });
}

int MARKWEAVE_CALL mw_index_lib_id(const mw_index* index, int16_t* lib_id) {
    const Entry entry;
    if (index == nullptr || lib_id == nullptr) return NullArgument("the index or the answer's place");
    *lib_id = index->index.GetLibID70();
    return MW_DONE;
}

// Null is allowed here too, and the host's questions on the index must have ended.
void MARKWEAVE_CALL mw_index_free(mw_index* index) {
    const Entry entry;
    delete index;
}

}  // extern "C"
