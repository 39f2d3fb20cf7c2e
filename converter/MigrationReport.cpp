// The JSON report of a migration. Its keys are a contract, as dump's are:
// add to them, never rename or remove one.
#include "converter/MigrationReport.h"

#include "converter/JsonText.h"

namespace {

using Json = mwjson::Object;

// Writes a migration's report as JSON text in pieces, so that inputs and records need not be held
// as one JSON object. Each section's keys are built as a small object, and the brackets and commas
// between sections are added by hand from three flags. Calls go Begin, then each input's records
// and its EndInput, then End. The text gathers in a buffer that Flush hands to the sink, and a
// failed write stops the output until Rewound.
const char* StateName(const InputRun& in) {
    if (!in.run) return "not-run";
    // An input that was begun but whose file was never told of still holds the default state, so
    // it reads the same as a file that did not open.
    if (!in.met) return "not-opened";
    switch (in.state) {
        case MW_FILE_OPENED: return "opened";
        case MW_FILE_NOT_OPENED: return "not-opened";
        case MW_FILE_TOO_SHORT: return "too-short";
        case MW_FILE_TOO_LARGE: return "too-large";
        case MW_FILE_REFUSED: return "refused";
    }
    return "unknown";
}


// The input's keys before its records.
Json InputHeadJson(const InputRun& in) {
    // These keys go out before the input's first record, so they can hold only what the file and
    // verdict events have set by then; the counts wait for InputTailJson.
    Json j;
    j.Str("path", in.path).Str("kind", InputKindName(in.kind)).Str("state", StateName(in));
    if (!in.fileText.empty()) j.Str("error", in.fileText);
    if (in.verdict != MW_VERDICT_NONE) j.Str("verdict", MarkweaveVerdictName(in.verdict)).Str("verdict_text", in.verdictText);
    // The slot count is known once the file was opened and held one.
    const bool slotsRead = in.run && in.met && (in.state == MW_FILE_OPENED || in.state == MW_FILE_TOO_LARGE ||
                                                 in.state == MW_FILE_REFUSED);
    // -1 marks an unknown count; nSlotCount starts at 0, which would otherwise read as a real
    // count.
    j.Int("slot_count", slotsRead ? in.nSlotCount : -1).Int("size", in.nSize);
    return j;
}

Json RecordJson(const InputRun& in, const RecordOutcome& r) {
    Json e;
    if (in.kind == MW_INPUT_LINES)
        e.Int("style", r.nIndex).Int("sub_style", r.nSub);
    else
        e.Int("index", r.nIndex);
    switch (r.outcome) {
        case MW_COMMITTED: e.Str("status", "committed").Int("new_id", r.nNewID); break;
        case MW_REFUSED: e.Str("status", "refused").Int("new_id", r.nNewID); break;
        case MW_SKIPPED:
            e.Str("status", "skipped").Raw("skip", SkipJsonText(in.SkipOf(r), std::string(in.TextOf(r))));
            break;
    }
    if (const std::span<const MW_ELEMENT_NOTE> ignored = in.IgnoredOf(r); !ignored.empty()) {
        std::vector<std::string> list;
        for (const MW_ELEMENT_NOTE& n : ignored)
            list.push_back(
                Json().Int("element", n.nElement).Int("type", n.nType).Str("why", MarkweaveElementWhyName(n.why)).Compact());
        e.Raw("elements_ignored", mwjson::Array(list));
    }
    return e;
}

// The input's keys after its records.
Json InputTailJson(const InputRun& in) {
    Json counts;
    // For line styles this counts sub-styles alone, unlike Visited(): 10 sub-styles and 2 cut
    // styles give visited 10 and styles_cut 2, where Visited() returns 12.
    counts.UInt("visited", in.records.size()).UInt("committed", in.committed).UInt("skipped", in.skipped);
    counts.UInt("refused", in.refused);
    if (in.kind == MW_INPUT_LINES)
        counts.UInt("styles", in.styles).UInt("styles_cut", in.stylesCut.size()).UInt("styles_empty", in.stylesEmpty);
    counts.UInt("elements_ignored", in.elementsIgnored).UInt("elements_empty", in.elementsEmpty);
    Json j;
    j.Raw("counts", counts.Compact());
    if (in.kind == MW_INPUT_LINES) {
        std::vector<std::string> cut;
        for (const StyleCut& c : in.stylesCut)
            cut.push_back(Json().Int("style", c.nStyle).Raw("skip", SkipJsonText(c.skip, "")).Compact());
        j.Raw("styles_cut", mwjson::Array(cut));
    }
    return j;
}

// The keys of `j` as lines at `pad`, each but the last ended by a comma
// when `more` follows.
std::string Keys(const Json& j, const std::string& pad, bool more) { return j.Lines(pad, more); }

// A threshold, not a cap: Put appends a whole piece before it compares, so the buffer can pass
// this by up to one piece.
constexpr size_t kReportBuffer = 65536;

}  // namespace

std::string SkipJsonText(const MW_SKIP& s, const std::string& text) {
    Json j;
    j.Str("code", MarkweaveSkipCode(s.code));
    j.Str("text", text.empty() ? std::string(MarkweaveSkipTitle(s.code)) : text);
    j.Bool("loses_data", MarkweaveSkipClass(s.code) != MW_SKIP_CLASS_EMPTY);
    // A negative element, offset or limit means that the field does not apply, and its key is left
    // out.
    if (s.element >= 0) j.Int("element", s.element);
    if (s.offset >= 0) j.Int("offset", s.offset);
    if (s.count != -1) j.Int("count", s.count);
    if (s.limit >= 0) j.Int("limit", s.limit);
    if (s.code == MW_SKIP_OUT_OF_RANGE && s.value != 0.0) j.Double("value", s.value);
    return j.Compact();
}

void ReportStream::Put(const std::string& text) {
    // After a failed write, further text is dropped here, which is why Put can ignore what Flush
    // returns: the failure stays in m_failed and comes out at the next Flush or End.
    if (m_failed) return;
    m_buf += text;
    if (m_buf.size() >= kReportBuffer) (void)Flush();
}

bool ReportStream::Flush() {
    if (m_failed) return false;
    if (m_buf.empty()) return true;
    if (!m_sink(m_buf)) {
        m_failed = true;
        return false;
    }
    // Counted only once the sink has accepted the piece, so Written() never includes bytes of a
    // failed write.
    m_written += m_buf.size();
    m_buf.clear();
    return true;
}

void ReportStream::Begin(const RunVerdict& v) {
    Json j;
    j.Str("report", "markweave convert").Int("version", 1).Str("out", v.out);
    if (v.index.empty())
        j.Null("index");
    else
        j.Str("index", v.index);
    if (v.libId)
        j.Int("lib_id", *v.libId);
    else
        j.Null("lib_id");
    j.Bool("strict", v.strict);
    // The document and the inputs array are left open here; End closes both.
    Put("{\n" + Keys(j, "  ", true) + "  \"inputs\": [");
}

void ReportStream::InputHead(const InputRun& in) {
    // Both Record and EndInput come through here, so the head goes out once per input, and an
    // input without records still gets its entry.
    if (m_inInput) return;
    // The comma goes before an entry, not after it, because nobody knows yet whether another input
    // will follow.
    Put(std::string(m_anyInput ? "," : "") + "\n    {\n" + Keys(InputHeadJson(in), "      ", true) +
        "      \"records\": [");
    m_anyInput = m_inInput = true;
    m_anyRecord = false;
}

void ReportStream::Record(const InputRun& in, const RecordOutcome& r) {
    InputHead(in);
    Put(std::string(m_anyRecord ? "," : "") + "\n        " + RecordJson(in, r).Compact());
    m_anyRecord = true;
}

void ReportStream::EndInput(const InputRun& in) {
    InputHead(in);
    // With records, the closing bracket takes its own line; without any, it follows the opening
    // one directly and the list reads [].
    Put(std::string(m_anyRecord ? "\n      ],\n" : "],\n") + Keys(InputTailJson(in), "      ", false) + "    }");
    m_inInput = false;
}

bool ReportStream::End(const RunVerdict& v) {
    Json j;
    j.Bool("ok", v.exitCode == 0).Int("exit_code", v.exitCode).Bool("saved", v.saved);
    // A save that was never tried leaves saved false without a save_error, which tells it apart
    // from one that failed.
    if (v.saveTried && !v.saved) j.Str("save_error", v.saveError);
    j.Bool("index_written", v.indexPlaced).Strings("errors", v.errors).Strings("warnings", v.warnings);
    Put(std::string(m_anyInput ? "\n  ],\n" : "],\n") + Keys(j, "  ", false) + "}\n");
    return Flush();
}

std::string ComposeReport(const RunVerdict& v, const std::vector<InputRun>& inputs) {
    std::string text;
    // This sink cannot report a failure, so the results of Flush and End carry no news here. Text
    // still in the buffer reaches the string through the flush in End.
    ReportStream stream([&text](const std::string& piece) {
        text += piece;
        return true;
    });
    stream.Begin(v);
    for (const InputRun& in : inputs) {
        for (const RecordOutcome& r : in.records) stream.Record(in, r);
        stream.EndInput(in);
    }
    stream.End(v);
    return text;
}
