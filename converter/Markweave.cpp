// The converter object: construction and destruction, the symbol index file,
// saving the library, the commit step that every conversion ends with, and
// the exported conversions, which hand the conversions of subgraph/ and
// linestyle/ what they need of the object (ConvertContext).
#include "Markweave.h"

#include "SymbolLib.h"
#include "kit/ConvertContext.h"
#include "converter/ConverterState.h"
#include "converter/InputVerdict.h"
#include "converter/MigrationAccess.h"
#include "framework/File.h"
#include "linestyle/LineStyleConvert.h"
#include "oldfile/OldFile.h"
#include "orvane/Library.h"
#include "platform/Crew.h"
#include "module/MarkweaveApp.h"
#include "module/resource.h"
#include "notiva/Notiva.h"
#include "subgraph/SubgraphConvert.h"
#include "symindex/IndexLine.h"

namespace {

constexpr unsigned int kMessageInfoIcon = 0x40;  // MB_ICONINFORMATION

// The commit step: the index line first (it stays whatever the append
// returns), then the append, then the id counter.
bool Commit(mwconv::State& state, MapSymbolLib* pLib, int32_t& rnNextID, CFile& index, int32_t bIndexOpen,
            CMapSymbol* pSymbol, const std::string& line, bool bAdvance) {
    if (bIndexOpen) mwconv::WriteIndexLine(state, index, line);
    const bool added = pLib->AppendSymbol(pSymbol) > 0;
    if (added && bAdvance) ++rnNextID;
    return added;
}

// What a conversion needs of one converter: its members by reference and
// its entry beside it by pointer, looked up once per exported call. The
// call's worker jobs run on one crew of threads (platform/Crew.h), kept in
// the converter's session for its outermost call and started as they are
// needed: with workers, the library writes what the commits
// hand it on a job of the same crew. Every one of them has ended when the
// call returns.
//
// The index lines of the call are kept back and written together before it
// returns (EndCall), or, when it is left by an exception, as it is left: a
// host that reads the index file between its calls sees every line, and the
// file gets one write per call instead of one per line.
class MemberContext final : public mwconv::ConvertContext {
public:
    MemberContext(const CMarkweave* conv, MapSymbolLib* pLib, int32_t& rnNextID, CFile& index,
                  const int32_t& rbIndexOpen)
        : m_state(&mwconv::StateOf(conv)), m_crew(m_state->session), m_pLib(pLib), m_rnNextID(rnNextID),
          m_index(index), m_rbIndexOpen(rbIndexOpen) {
        if (m_state->workers > 1) orvane::SetSaveWriter(m_pLib, true, m_state->session.Crew());
        ++m_state->callsRunning;
    }
    ~MemberContext() {
        // What was appended goes to the library's file, and its writer job
        // ends, before the crew does.
        orvane::SetSaveWriter(m_pLib, false);
        // Left by an exception: the lines of the call go out all the same;
        // a failure now is not told (the exception on its way tells one).
        if (--m_state->callsRunning == 0) {
            try {
                WriteKeptLines();
            } catch (...) {
            }
        }
    }
    MemberContext(const MemberContext&) = delete;
    MemberContext& operator=(const MemberContext&) = delete;

    // Writes the lines of the call before it returns, after the library's
    // writer job has written what it was given (the writes of a call come
    // in the same order whatever the workers); throws what the index file's
    // write throws.
    short EndCall(short result) {
        orvane::SetSaveWriter(m_pLib, false);
        if (m_state->callsRunning == 1) WriteKeptLines();
        return result;
    }

    int32_t NextID() const override { return m_rnNextID; }
    void Commit(const orvane::EncodedSymbol& symbol, const std::string& line, bool bAdvance,
                const mwconv::RecordDone& rec) override {
        if (m_state->cancel != nullptr && m_state->cancel->load()) throw mwconv::Cancelled();
        // The index line first (it stays whatever the append returns), then
        // the append under the id and its name in decimal, then the counter.
        if (m_rbIndexOpen) mwconv::WriteIndexLine(*m_state, m_index, line);
        char name[SYMBOL_NAME_BYTES] = {};
        FormatDecimal(name, rec.nNewID);
        const bool added = orvane::AppendEncoded(m_pLib, symbol, rec.nNewID, name) > 0;
        if (added && bAdvance) ++m_rnNextID;
        if (m_state->observer == nullptr) return;
        const MW_RECORD_EVENT e{rec.kind,        rec.nIndex,      rec.nSub,          added ? MW_COMMITTED : MW_REFUSED,
                                rec.nNewID,      mwconv::NoSkip(), "",               rec.nElementsIgnored,
                                rec.nElementsEmpty, rec.pIgnored, rec.nIgnoredNotes};
        m_state->observer->OnRecord(e);
    }
    CMarkweaveObserver* Observer() const override { return m_state->observer; }
    uint64_t SetWorkLimit() const override { return m_state->workLimit; }
    bool Refuses(MW_INPUT_KIND kind, const char* pszPath, const ByteReader& file, const StructureCheck& own,
                 std::string& text) override {
        const InputVerdict v = JudgeOldFile(file, kind, own, m_state->workers, m_state->session.Crew());
        m_state->verdict = v.verdict;
        m_state->verdictText = v.text;
        if (m_state->observer != nullptr) {
            const MW_VERDICT_EVENT e{kind,
                                     pszPath ? pszPath : "",
                                     v.verdict,
                                     v.looksLike,
                                     static_cast<int32_t>(v.own.looked),
                                     static_cast<int32_t>(v.own.empty),
                                     static_cast<int32_t>(v.own.damaged + v.own.junk),
                                     v.text.c_str()};
            m_state->observer->OnVerdict(e);
        }
        text = v.text;
        return (m_state->refusedVerdicts & (1u << v.verdict)) != 0;
    }
    int Workers() const override { return m_state->workers; }
    mwconv::ConvertSession& Session() const override { return m_state->session; }

private:
    // Lines kept back only for the call: those that the host keeps back
    // (MarkweaveSetIndexBuffer) stay so.
    void WriteKeptLines() {
        if (!m_state->bufferIndex && m_rbIndexOpen) mwconv::FlushIndexLines(*m_state, m_index);
    }

    mwconv::State* m_state;
    // Before everything that hands jobs to it, so that it outlives them.
    const mwconv::ConvertSession::CrewHold m_crew;
    MapSymbolLib* m_pLib;
    int32_t& m_rnNextID;
    CFile& m_index;
    const int32_t& m_rbIndexOpen;
};

}  // namespace

CMarkweave::CMarkweave(char* pszLibPath)
    : m_pLib(nullptr),
      m_nNextID(0),
      m_hSymFile(HFILE_ERROR),
      m_hPatFile(HFILE_ERROR),
      m_hLineFile(HFILE_ERROR),
      m_nSymCount(0),
      m_nPatCount(0),
      m_nLineCount(0),
      m_bIndexOpen(0) {
    if (CreateSymbolLib(pszLibPath, &m_pLib) > 0) {
        m_nNextID = 1;
        m_bIndexOpen = 0;
        return;
    }
    m_pLib = nullptr;
    vDoMessage(AfxGetInstanceHandle(), IDS_CREATE_LIB_FAILED, 0, kMessageInfoIcon);
}

CMarkweave::~CMarkweave() {
    if (m_pLib != nullptr) m_pLib->ReleaseSymbolLib();
    m_pLib = nullptr;
    // Index lines still kept back go to the file; nothing is thrown from
    // here, so a failure then is not told (a host that keeps lines back asks
    // MarkweaveFlushIndex first).
    if (mwconv::State* s = mwconv::FindState(this); s != nullptr && m_bIndexOpen) {
        try {
            mwconv::FlushIndexLines(*s, m_fileIndex);
        } catch (...) {
        }
    }
    mwconv::Forget(this);  // and the session, with the buffer kept for the next input
    // m_fileIndex closes the index file as it is destroyed.
}

short CMarkweave::CreateIndexOfSym(char* pszIndexPath) {
    if (m_pLib == nullptr) return 0;
    mwconv::State& s = mwconv::StateOf(this);
    s.indexFile = &m_fileIndex;
    // A second call closes the first file before the new one is opened; the
    // lines kept back for the first file go to it before.
    if (m_bIndexOpen) mwconv::FlushIndexLines(s, m_fileIndex);
    m_fileIndex.Close();
    m_bIndexOpen = m_fileIndex.Open(pszIndexPath, CFile::modeCreate | CFile::modeReadWrite);
    return m_bIndexOpen ? 1 : -1;
}

void CMarkweave::SaveNewLibID(short nLibID) {
    const std::string text = ComposeTrailer(nLibID);
    if (mwconv::State* s = mwconv::FindState(this); s != nullptr && m_bIndexOpen) mwconv::FlushIndexLines(*s, m_fileIndex);
    m_fileIndex.Write(text.data(), static_cast<unsigned>(text.size()));
}

void CMarkweave::SaveLibFile() {
    // The result is kept beside the converter (MarkweaveGetSaveResult) and
    // told to the observer; the call itself stays silent, as hosts expect.
    if (m_pLib == nullptr) {
        mwconv::SetSaveResult(this, 0, "there is no target library (it could not be created)");
        return;
    }
    // No more inputs are read before the save: the buffer kept for them goes.
    if (mwconv::State* s = mwconv::FindState(this)) s->session.Files().ReleaseSpare();
    // Whatever needs memory is had before the save: once the library is
    // written, telling so must not fail.
    (void)mwconv::StateOf(this);
    const long result = m_pLib->SaveSymbolLib();
    std::string error;
    if (result <= 0) {
        error = orvane::LastSaveError(m_pLib);
        if (error.empty()) error = "the library could not be written";
    }
    mwconv::SetSaveResult(this, result > 0 ? 1 : 0, error);
}

void CMarkweave::CommitSymbol(CMapSymbol* pSymbol, const std::string& line, bool bAdvance) {
    (void)Commit(mwconv::StateOf(this), m_pLib, m_nNextID, m_fileIndex, m_bIndexOpen, pSymbol, line, bAdvance);
}

// ---- The conversions ----

short CMarkweave::Markweave(char* pszPath) {
    if (m_pLib == nullptr) return 0;
    MemberContext ctx(this, m_pLib, m_nNextID, m_fileIndex, m_bIndexOpen);
    return ctx.EndCall(subgraph::ConvertPointFile(ctx, pszPath, m_hSymFile, m_nSymCount));
}

short CMarkweave::_GetSubGraphRect(short nIndex, D_RECT* pRect) {
    if (pRect == nullptr) return 0;
    D_RECT r{};
    mwconv::State* s = mwconv::FindState(this);
    if (s == nullptr) return 0;  // no file was ever opened
    if (!subgraph::PointRecordExtent(s->session.Files(), m_hSymFile, nIndex, r.xmin, r.ymin, r.xmax, r.ymax)) return 0;
    *pRect = r;
    return 1;
}

short CMarkweave::ConvertASymbol(short nIndex) {
    if (m_pLib == nullptr || m_hSymFile == HFILE_ERROR) return 0;
    MemberContext ctx(this, m_pLib, m_nNextID, m_fileIndex, m_bIndexOpen);
    return ctx.EndCall(subgraph::ConvertPointRecord(ctx, m_hSymFile, nIndex));
}

short CMarkweave::ConvertPattern(char* pszPath) {
    if (m_pLib == nullptr) return 0;
    MemberContext ctx(this, m_pLib, m_nNextID, m_fileIndex, m_bIndexOpen);
    return ctx.EndCall(subgraph::ConvertPatternFile(ctx, pszPath, m_hPatFile, m_nPatCount));
}

short CMarkweave::ConvertAPattern(short nIndex) {
    if (m_pLib == nullptr || m_hPatFile == HFILE_ERROR) return 0;
    MemberContext ctx(this, m_pLib, m_nNextID, m_fileIndex, m_bIndexOpen);
    return ctx.EndCall(subgraph::ConvertPatternRecord(ctx, m_hPatFile, nIndex));
}

short CMarkweave::ConvertLineSty(char* pszPath) {
    if (m_pLib == nullptr) return 0;
    MemberContext ctx(this, m_pLib, m_nNextID, m_fileIndex, m_bIndexOpen);
    return ctx.EndCall(linestyle::ConvertLineStyleFile(ctx, pszPath, m_hLineFile, m_nLineCount));
}

short CMarkweave::ConvertALineSty(short nStyle, short nSub) {
    // Only while ConvertLineSty holds the file open, and with a library.
    if (m_pLib == nullptr || m_hLineFile == HFILE_ERROR) return 0;
    MemberContext ctx(this, m_pLib, m_nNextID, m_fileIndex, m_bIndexOpen);
    return ctx.EndCall(linestyle::ConvertLineStyleRecord(ctx, m_hLineFile, m_nLineCount, nStyle, nSub));
}

// ---- The migration's access ----

void MarkweaveMigrationAccess::AdoptIndex(CMarkweave& c, mwfs::File file, const std::string& path) {
    mwconv::State& s = mwconv::StateOf(&c);
    if (c.m_bIndexOpen) mwconv::FlushIndexLines(s, c.m_fileIndex);
    CFileAccess::Adopt(c.m_fileIndex, std::move(file), path);
    s.indexFile = &c.m_fileIndex;
    c.m_bIndexOpen = 1;
}

mwfs::File MarkweaveMigrationAccess::ReleaseIndex(CMarkweave& c) {
    if (!c.m_bIndexOpen) return {};
    if (mwconv::State* s = mwconv::FindState(&c); s != nullptr) mwconv::FlushIndexLines(*s, c.m_fileIndex);
    c.m_bIndexOpen = 0;
    return CFileAccess::Release(c.m_fileIndex);
}
