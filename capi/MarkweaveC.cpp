// The C interface: each function runs its C++ operation inside one guard
// that turns every exception into an error code and a message for
// mw_last_error, so that nothing is thrown across the boundary.
#include "markweave_c.h"

#include "FileError.h"
#include "GetNewSym.h"
#include "Markweave.h"
#include "MarkweaveObserver.h"
#include "SymIndex.h"
#include "platform/Files.h"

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

// The C callbacks behind the converter's observer.
class CObserverBridge : public CMarkweaveObserver {
public:
    mw_observer callbacks = {};

    // Takes the host's struct as far as both it and ours reach; callbacks
    // that the host's header did not have stay null.
    void Set(const mw_observer& host) {
        callbacks = mw_observer{};
        std::memcpy(&callbacks, &host, host.size < sizeof callbacks ? host.size : sizeof callbacks);
        callbacks.size = sizeof callbacks;
    }

    void OnFileBegin(const MW_FILE_EVENT& e) override {
        if (callbacks.on_file_begin) {
            const mw_file_event c = File(e);
            callbacks.on_file_begin(callbacks.context, &c);
        }
    }
    void OnStyle(const MW_STYLE_EVENT& e) override {
        if (callbacks.on_style) {
            const mw_style_event c = {e.nStyle, e.nSubCount, static_cast<int16_t>(e.skip.code)};
            callbacks.on_style(callbacks.context, &c);
        }
    }
    void OnRecord(const MW_RECORD_EVENT& e) override {
        if (callbacks.on_record) {
            m_notes.clear();
            for (int32_t i = 0; i < e.nIgnoredNotes; ++i)
                m_notes.push_back({e.pIgnored[i].nElement, e.pIgnored[i].nType, static_cast<int16_t>(e.pIgnored[i].why)});
            const mw_record_event c = {static_cast<int16_t>(e.kind), e.nIndex, e.nSub, static_cast<int16_t>(e.outcome),
                                       e.nNewID, static_cast<int16_t>(e.skip.code), MarkweaveSkipCode(e.skip.code),
                                       e.pszText, e.skip.element, e.skip.offset, e.skip.count, e.skip.limit,
                                       e.skip.value, e.nElementsIgnored, e.nElementsEmpty,
                                       m_notes.empty() ? nullptr : m_notes.data(), static_cast<int32_t>(m_notes.size())};
            callbacks.on_record(callbacks.context, &c);
        }
    }
    void OnFileEnd(const MW_FILE_EVENT& e) override {
        if (callbacks.on_file_end) {
            const mw_file_event c = File(e);
            callbacks.on_file_end(callbacks.context, &c);
        }
    }
    void OnSave(const MW_SAVE_EVENT& e) override {
        if (callbacks.on_save) {
            const mw_save_event c = {static_cast<int32_t>(e.lResult), e.pszText};
            callbacks.on_save(callbacks.context, &c);
        }
    }

    void OnVerdict(const MW_VERDICT_EVENT& e) override {
        if (callbacks.on_verdict) {
            const mw_verdict_event c = {static_cast<int16_t>(e.kind), e.pszPath, static_cast<int16_t>(e.verdict),
                                        MarkweaveVerdictName(e.verdict), static_cast<int16_t>(e.looksLike),
                                        e.nLooked, e.nEmpty, e.nDamaged, e.pszText};
            callbacks.on_verdict(callbacks.context, &c);
        }
    }

private:
    std::vector<mw_element_note> m_notes;  // the C form of a record's notes, reused

    static mw_file_event File(const MW_FILE_EVENT& e) {
        return {static_cast<int16_t>(e.kind), e.pszPath, static_cast<int16_t>(e.state), e.nSlotCount, e.nSize,
                e.pszText};
    }
};

}  // namespace

struct mw_converter {
    explicit mw_converter(const char* pszLibPath) : conv(pszLibPath) {}
    CMarkweave conv;
    CObserverBridge observer;  // installed while the host has callbacks set
    // The call running on the converter (InCall below).
    std::mutex callLock;
    bool bInCall = false;
    std::thread::id caller;
    bool bFreeWhenDone = false;
};

struct mw_lookup {
    CGetNewSym sym;
};

struct mw_index {
    CSymIndex index;
};

namespace {

constexpr size_t kPathField = 256;  // the lookups keep at most 255 characters

// A fixed buffer, so that recording a failure never allocates and the
// thread's copy needs no destructor.
thread_local char g_szLastError[1024];
// The system's code behind the last failure (mw_last_system_error). Every
// operation that can fail in a system call clears the system's own code
// first (ClearSystemError), so that a failure without one records 0.
thread_local int g_nLastSystemError;

int Fail(int nCode, const char* pszMessage) {
    g_nLastSystemError = static_cast<int>(mwfs::LastSystemErrorCode());
    std::snprintf(g_szLastError, sizeof g_szLastError, "%s", pszMessage);
    return nCode;
}

int Fail(int nCode, const std::string& message) { return Fail(nCode, message.c_str()); }

// Runs op and returns its result; an exception becomes its code.
template <class Op>
int Guard(Op op) noexcept {
    mwfs::ClearSystemError();
    try {
        return op();
    } catch (const CFileWriteError& e) {
        return Fail(MW_E_WRITE, e.what());
    } catch (const std::bad_alloc&) {
        return Fail(MW_E_NO_MEMORY, "out of memory");
    } catch (const std::exception& e) {
        return Fail(MW_E_INTERNAL, e.what());
    } catch (...) {
        return Fail(MW_E_INTERNAL, "unknown failure inside markweave");
    }
}

int NullArgument(const char* pszWhat) {
    g_nLastSystemError = 0;
    std::snprintf(g_szLastError, sizeof g_szLastError, "%s is null", pszWhat);
    return MW_E_ARGUMENT;
}

// A path the lookups can keep: not null, not empty, at most 255 characters.
int CheckLookupPath(const char* pszPath) {
    mwfs::ClearSystemError();
    if (pszPath == nullptr) return NullArgument("the index path");
    const size_t n = strnlen(pszPath, kPathField);
    if (n == 0) return Fail(MW_E_ARGUMENT, "the index path is empty");
    if (n >= kPathField) return Fail(MW_E_ARGUMENT, "the index path is longer than 255 characters");
    return MW_DONE;
}

int Found(int nResult) { return nResult == 1 ? MW_DONE : MW_NONE; }

// One call at a time on a converter. A call made while another runs, from
// another thread or from inside the running call's own observer, is refused
// with MW_E_BUSY; a free in that time is carried out when the running call
// returns. Held for the whole of each converter call.
class InCall {
public:
    explicit InCall(mw_converter* conv) : m_conv(conv) {
        std::lock_guard<std::mutex> lock(conv->callLock);
        if (conv->bInCall) {
            m_bOwn = false;
            m_bOwnThread = conv->caller == std::this_thread::get_id();
            return;
        }
        conv->bInCall = true;
        conv->caller = std::this_thread::get_id();
    }
    ~InCall() {
        if (!m_bOwn) return;
        bool bFree = false;
        {
            std::lock_guard<std::mutex> lock(m_conv->callLock);
            m_conv->bInCall = false;
            bFree = m_conv->bFreeWhenDone;
        }
        if (bFree) delete m_conv;
    }
    InCall(const InCall&) = delete;
    InCall& operator=(const InCall&) = delete;

    bool Refused() const { return !m_bOwn; }
    int Busy() const {
        g_nLastSystemError = 0;
        std::snprintf(g_szLastError, sizeof g_szLastError, "%s",
                      m_bOwnThread ? "the converter is in use by the call whose observer made this call: call it "
                                     "after that call returns"
                                   : "the converter is in use by a call on another thread: a converter is used by "
                                     "one thread at a time");
        return MW_E_BUSY;
    }

private:
    mw_converter* m_conv;
    bool m_bOwn = true;
    bool m_bOwnThread = false;
};

template <class Converter>
int Convert(mw_converter* conv, const char* pszPath, Converter convert) {
    if (conv == nullptr) return NullArgument("the converter");
    if (pszPath == nullptr) return NullArgument("the path");
    InCall call(conv);
    if (call.Refused()) return call.Busy();
    return Guard([&] { return convert(conv->conv, pszPath) == 1 ? MW_DONE : MW_NONE; });
}

// The five questions, the same for both kinds of lookup handle.
template <class Lookup>
int NewId(Lookup& l, int16_t kind, int32_t old_id, int32_t* new_id) {
    return Found(kind == 2 ? l.GetPatternNew(kind, old_id, new_id) : l.GetPntNew(kind, old_id, new_id));
}

template <class Lookup>
int OldId(Lookup& l, int16_t kind, int32_t new_id, int32_t* old_id) {
    return Found(kind == 2 ? l.GetPatternOld(kind, new_id, old_id) : l.GetPntOld(kind, new_id, old_id));
}

template <class Lookup>
int LineOld(Lookup& l, int32_t new_id, int16_t* style, int16_t* sub) {
    short nStyle = 0, nSub = 0;
    if (l.GetLineOld(new_id, &nStyle, &nSub) != 1) return MW_NONE;
    *style = nStyle;
    *sub = nSub;
    return MW_DONE;
}

}  // namespace

extern "C" {

const char* MARKWEAVE_CALL mw_last_error(void) { return g_szLastError; }

int MARKWEAVE_CALL mw_last_system_error(void) { return g_nLastSystemError; }

const char* MARKWEAVE_CALL mw_version(void) { return MARKWEAVE_VERSION_STRING; }

int MARKWEAVE_CALL mw_version_number(void) { return MARKWEAVE_VERSION_NUMBER; }

mw_message_sink MARKWEAVE_CALL mw_set_message_sink(mw_message_sink sink, void* context) {
    return MarkweaveSetMessageSink(sink, context);
}

int MARKWEAVE_CALL mw_converter_create(const char* lib_path, mw_converter** out) {
    if (out == nullptr) return NullArgument("the converter's out-parameter");
    *out = nullptr;
    if (lib_path == nullptr) return NullArgument("the library path");
    return Guard([&] {
        mw_converter* conv = new mw_converter(lib_path);
        if (!conv->conv.HasTargetLibrary()) {
            delete conv;
            return Fail(MW_E_LIBRARY, std::string("cannot create the target library ") + lib_path);
        }
        *out = conv;
        return MW_DONE;
    });
}

int MARKWEAVE_CALL mw_converter_open_index(mw_converter* conv, const char* index_path) {
    if (conv == nullptr) return NullArgument("the converter");
    InCall call(conv);
    if (call.Refused()) return call.Busy();
    if (index_path == nullptr) return NullArgument("the index path");
    return Guard([&] {
        const short r = conv->conv.CreateIndexOfSym(index_path);
        if (r == 1) return MW_DONE;
        if (r == 0) return MW_NONE;  // no target library: a created converter always has one
        return Fail(MW_E_INDEX_OPEN, std::string("cannot open the symbol index file ") + index_path +
                                         " for writing (the path cannot be written, or the file is in use)");
    });
}

int MARKWEAVE_CALL mw_converter_convert_points(mw_converter* conv, const char* path) {
    return Convert(conv, path, [](CMarkweave& c, const char* p) { return c.Markweave(p); });
}

int MARKWEAVE_CALL mw_converter_convert_patterns(mw_converter* conv, const char* path) {
    return Convert(conv, path, [](CMarkweave& c, const char* p) { return c.ConvertPattern(p); });
}

int MARKWEAVE_CALL mw_converter_convert_lines(mw_converter* conv, const char* path) {
    return Convert(conv, path, [](CMarkweave& c, const char* p) { return c.ConvertLineSty(p); });
}

int MARKWEAVE_CALL mw_converter_write_lib_id(mw_converter* conv, int16_t lib_id) {
    if (conv == nullptr) return NullArgument("the converter");
    InCall call(conv);
    if (call.Refused()) return call.Busy();
    return Guard([&] {
        conv->conv.SaveNewLibID(lib_id);
        return MW_DONE;
    });
}

int MARKWEAVE_CALL mw_converter_save(mw_converter* conv) {
    if (conv == nullptr) return NullArgument("the converter");
    InCall call(conv);
    if (call.Refused()) return call.Busy();
    return Guard([&] {
        conv->conv.SaveLibFile();
        if (MarkweaveGetSaveResult(&conv->conv) == 1) return MW_DONE;
        return Fail(MW_E_SAVE, std::string("cannot save the target library: ") + MarkweaveGetSaveError(&conv->conv));
    });
}

void MARKWEAVE_CALL mw_converter_free(mw_converter* conv) {
    if (conv == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(conv->callLock);
        if (conv->bInCall) {
            // The running call frees it when it returns.
            conv->bFreeWhenDone = true;
            g_nLastSystemError = 0;
            std::snprintf(g_szLastError, sizeof g_szLastError, "%s",
                          "the converter is in use by a call: it is freed when that call returns");
            return;
        }
    }
    delete conv;
}

int MARKWEAVE_CALL mw_converter_set_observer(mw_converter* conv, const mw_observer* observer) {
    if (conv == nullptr) return NullArgument("the converter");
    InCall call(conv);
    if (call.Refused()) return call.Busy();
    return Guard([&] {
        if (observer == nullptr) {
            MarkweaveSetObserver(&conv->conv, nullptr);
            conv->observer.callbacks = mw_observer{};
        } else {
            if (observer->size < kFirstObserverSize)
                return Fail(MW_E_ARGUMENT, "the observer's size is not set (sizeof(mw_observer))");
            conv->observer.Set(*observer);
            MarkweaveSetObserver(&conv->conv, &conv->observer);
        }
        return MW_DONE;
    });
}

int MARKWEAVE_CALL mw_converter_set_work_limit(mw_converter* conv, uint64_t limit) {
    if (conv == nullptr) return NullArgument("the converter");
    InCall call(conv);
    if (call.Refused()) return call.Busy();
    return Guard([&] {
        MarkweaveSetWorkLimit(&conv->conv, limit);
        return MW_DONE;
    });
}

int MARKWEAVE_CALL mw_converter_refuse_verdicts(mw_converter* conv, unsigned mask) {
    if (conv == nullptr) return NullArgument("the converter");
    InCall call(conv);
    if (call.Refused()) return call.Busy();
    return Guard([&] {
        MarkweaveSetRefusedVerdicts(&conv->conv, mask);
        return MW_DONE;
    });
}

int MARKWEAVE_CALL mw_converter_set_workers(mw_converter* conv, int workers) {
    if (conv == nullptr) return NullArgument("the converter");
    InCall call(conv);
    if (call.Refused()) return call.Busy();
    return Guard([&] {
        MarkweaveSetWorkers(&conv->conv, workers);
        return MW_DONE;
    });
}

int MARKWEAVE_CALL mw_converter_verdict(mw_converter* conv, int16_t* verdict, const char** text) {
    if (conv == nullptr) return NullArgument("the converter");
    InCall call(conv);
    if (call.Refused()) return call.Busy();
    if (verdict == nullptr) return NullArgument("the verdict's out-parameter");
    *verdict = static_cast<int16_t>(MarkweaveGetVerdict(&conv->conv));
    if (text != nullptr) *text = MarkweaveGetVerdictText(&conv->conv);
    return MW_DONE;
}

int MARKWEAVE_CALL mw_lookup_open(const char* index_path, mw_lookup** out) {
    if (out == nullptr) return NullArgument("the lookup's out-parameter");
    *out = nullptr;
    const int check = CheckLookupPath(index_path);
    if (check != MW_DONE) return check;
    return Guard([&] {
        mw_lookup* lookup = new mw_lookup;
        lookup->sym.SetSymCfgFile(index_path);
        *out = lookup;
        return MW_DONE;
    });
}

int MARKWEAVE_CALL mw_lookup_new_id(mw_lookup* lookup, int16_t kind, int32_t old_id, int32_t* new_id) {
    if (lookup == nullptr || new_id == nullptr) return NullArgument("the lookup or the answer's place");
    return NewId(lookup->sym, kind, old_id, new_id);
}

int MARKWEAVE_CALL mw_lookup_old_id(mw_lookup* lookup, int16_t kind, int32_t new_id, int32_t* old_id) {
    if (lookup == nullptr || old_id == nullptr) return NullArgument("the lookup or the answer's place");
    return OldId(lookup->sym, kind, new_id, old_id);
}

int MARKWEAVE_CALL mw_lookup_line_new_id(mw_lookup* lookup, int16_t style, int16_t sub, int32_t* new_id) {
    if (lookup == nullptr || new_id == nullptr) return NullArgument("the lookup or the answer's place");
    return Found(lookup->sym.GetLineNew(style, sub, new_id));
}

int MARKWEAVE_CALL mw_lookup_line_old(mw_lookup* lookup, int32_t new_id, int16_t* style, int16_t* sub) {
    if (lookup == nullptr || style == nullptr || sub == nullptr)
        return NullArgument("the lookup or the answer's place");
    return LineOld(lookup->sym, new_id, style, sub);
}

int MARKWEAVE_CALL mw_lookup_lib_id(mw_lookup* lookup, int16_t* lib_id) {
    if (lookup == nullptr || lib_id == nullptr) return NullArgument("the lookup or the answer's place");
    *lib_id = lookup->sym.GetLibID70();
    return MW_DONE;
}

void MARKWEAVE_CALL mw_lookup_free(mw_lookup* lookup) { delete lookup; }

int MARKWEAVE_CALL mw_index_load(const char* index_path, mw_index** out) {
    if (out == nullptr) return NullArgument("the index's out-parameter");
    *out = nullptr;
    const int check = CheckLookupPath(index_path);
    if (check != MW_DONE) return check;
    return Guard([&] {
        mw_index* index = new mw_index;
        if (index->index.Load(index_path) != 1) {
            delete index;
            return Fail(MW_E_INDEX_READ, std::string("cannot read the symbol index file ") + index_path +
                                             " (missing, unreadable, or still held by a converter)");
        }
        *out = index;
        return MW_DONE;
    });
}

int MARKWEAVE_CALL mw_index_new_id(const mw_index* index, int16_t kind, int32_t old_id, int32_t* new_id) {
    if (index == nullptr || new_id == nullptr) return NullArgument("the index or the answer's place");
    return NewId(index->index, kind, old_id, new_id);
}

int MARKWEAVE_CALL mw_index_old_id(const mw_index* index, int16_t kind, int32_t new_id, int32_t* old_id) {
    if (index == nullptr || old_id == nullptr) return NullArgument("the index or the answer's place");
    return OldId(index->index, kind, new_id, old_id);
}

int MARKWEAVE_CALL mw_index_line_new_id(const mw_index* index, int16_t style, int16_t sub, int32_t* new_id) {
    if (index == nullptr || new_id == nullptr) return NullArgument("the index or the answer's place");
    return Found(index->index.GetLineNew(style, sub, new_id));
}

int MARKWEAVE_CALL mw_index_line_old(const mw_index* index, int32_t new_id, int16_t* style, int16_t* sub) {
    if (index == nullptr || style == nullptr || sub == nullptr)
        return NullArgument("the index or the answer's place");
    return LineOld(index->index, new_id, style, sub);
}

int MARKWEAVE_CALL mw_index_lib_id(const mw_index* index, int16_t* lib_id) {
    if (index == nullptr || lib_id == nullptr) return NullArgument("the index or the answer's place");
    *lib_id = index->index.GetLibID70();
    return MW_DONE;
}

void MARKWEAVE_CALL mw_index_free(mw_index* index) { delete index; }

}  // extern "C"
