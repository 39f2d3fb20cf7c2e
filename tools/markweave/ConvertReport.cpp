// The JSON report of a convert run. Its keys are a contract, as dump's are:
// add to them, never rename or remove one.
#include "tools/markweave/ConvertReport.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// The run and met flags are tested before the state, so an input the run never reached reads
// "not-run" whatever its state field holds. The return after the switch catches a value outside
// the listed cases.
const char* StateName(const InputRun& in) {
    if (!in.run) return "not-run";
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
    Json j;
    j["path"] = in.path;
    j["kind"] = InputKindName(in.kind);
    j["state"] = StateName(in);
    if (!in.fileText.empty()) j["error"] = in.fileText;
    if (in.verdict != MW_VERDICT_NONE) {
        j["verdict"] = MarkweaveVerdictName(in.verdict);
        j["verdict_text"] = in.verdictText;
    }
    // The slot count is known once the file was opened and held one.
    const bool slotsRead = in.run && in.met && (in.state == MW_FILE_OPENED || in.state == MW_FILE_TOO_LARGE ||
                                                 in.state == MW_FILE_REFUSED);
    // -1 marks a count that was not read. A file too large or refused still shows its count, while
    // one too short gives -1 whatever nSlotCount holds.
    j["slot_count"] = slotsRead ? in.nSlotCount : -1;
    j["size"] = in.nSize;
    return j;
}

// The JSON type keeps insertion order, so the order of the assignments here is the order of the
// keys in the report.
Json RecordJson(const InputRun& in, const RecordOutcome& r) {
    Json e;
    if (in.kind == MW_INPUT_LINES) {
        e["style"] = r.nIndex;
        e["sub_style"] = r.nSub;
    } else {
        e["index"] = r.nIndex;
    }
    switch (r.outcome) {
        case MW_COMMITTED:
            e["status"] = "committed";
            e["new_id"] = r.nNewID;
            break;
        case MW_REFUSED:
            e["status"] = "refused";
            e["new_id"] = r.nNewID;
            break;
        case MW_SKIPPED:
            e["status"] = "skipped";
            e["skip"] = SkipJson(in.SkipOf(r), std::string(in.TextOf(r)));
            break;
    }
    if (const std::span<const MW_ELEMENT_NOTE> ignored = in.IgnoredOf(r); !ignored.empty()) {
        Json list = Json::array();
        for (const MW_ELEMENT_NOTE& n : ignored)
            list.push_back(Json{{"element", n.nElement}, {"type", n.nType}, {"why", MarkweaveElementWhyName(n.why)}});
        e["elements_ignored"] = std::move(list);
    }
    return e;
}

// The input's keys after its records.
Json InputTailJson(const InputRun& in) {
    Json j;
    Json counts;
    // This count comes from the vector itself, so in.records must still hold the input's records
    // when its entry is closed, although each was already written out.
    counts["visited"] = in.records.size();
    counts["committed"] = in.committed;
    counts["skipped"] = in.skipped;
    counts["refused"] = in.refused;
    if (in.kind == MW_INPUT_LINES) {
        counts["styles"] = in.styles;
        counts["styles_cut"] = in.stylesCut.size();
        counts["styles_empty"] = in.stylesEmpty;
    }
    counts["elements_ignored"] = in.elementsIgnored;
    counts["elements_empty"] = in.elementsEmpty;
    j["counts"] = counts;
    if (in.kind == MW_INPUT_LINES) {
        Json cut = Json::array();
        for (const StyleCut& c : in.stylesCut) cut.push_back(Json{{"style", c.nStyle}, {"skip", SkipJson(c.skip, "")}});
        j["styles_cut"] = std::move(cut);
    }
    return j;
}

// Paths need not be UTF-8: replace what is not, rather than fail.
std::string Dumped(const Json& j, int indent = -1) {
    // With indent -1 the value comes out on a single line, which is what keeps each record on a
    // line of its own.
    return j.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The keys of `j` as lines at `pad`, each but the last ended by a comma
// when `more` follows.
std::string Keys(const Json& j, const std::string& pad, bool more) {
    std::string text;
    size_t n = 0;
    for (auto it = j.begin(); it != j.end(); ++it, ++n) {
        text += pad + Dumped(Json(it.key())) + ": " + Dumped(it.value());
        // With three keys and `more` false, commas follow n = 0 and n = 1 and the last key gets a
        // bare newline; with `more` true it gets a comma too.
        text += (n + 1 < j.size() || more) ? ",\n" : "\n";
    }
    return text;
}

// A threshold, not a cap: a piece is appended whole before the size is tested, so the buffer can
// pass it by that piece's length.
constexpr size_t kReportBuffer = 65536;

}  // namespace

// A negative element, offset or limit means the field does not apply and its key is left out. For
// count only -1 means that, so a count of 0 is written.
Json SkipJson(const MW_SKIP& s, const std::string& text) {
    Json j;
    j["code"] = MarkweaveSkipCode(s.code);
    j["text"] = text.empty() ? std::string(MarkweaveSkipTitle(s.code)) : text;
    j["loses_data"] = MarkweaveSkipClass(s.code) != MW_SKIP_CLASS_EMPTY;
    if (s.element >= 0) j["element"] = s.element;
    if (s.offset >= 0) j["offset"] = s.offset;
    if (s.count != -1) j["count"] = s.count;
    if (s.limit >= 0) j["limit"] = s.limit;
    if (s.code == MW_SKIP_OUT_OF_RANGE && s.value != 0.0) j["value"] = s.value;
    return j;
}

// The result of the flush is dropped here because a failure stays in m_failed: later text is
// discarded and the next Flush, or End, returns false.
void ReportStream::Put(const std::string& text) {
    if (m_failed) return;
    m_buf += text;
    if (m_buf.size() >= kReportBuffer) (void)Flush();
}

// m_written grows only after the sink has accepted the piece, so it never counts bytes of a failed
// write.
bool ReportStream::Flush() {
    if (m_failed) return false;
    if (m_buf.empty()) return true;
    if (!m_sink(m_buf)) {
        m_failed = true;
        return false;
    }
    m_written += m_buf.size();
    m_buf.clear();
    return true;
}

// Leaves the "inputs" array open, so this must come before any input, and End must follow to close
// the array and the outer object.
void ReportStream::Begin(const RunVerdict& v) {
    Json j;
    j["report"] = "markweave convert";
    j["version"] = 1;
    j["out"] = v.out;
    // Without an index file the key stays and holds null, so readers find it in every report;
    // lib_id does the same.
    j["index"] = v.index.empty() ? Json(nullptr) : Json(v.index);
    j["lib_id"] = v.libId ? Json(*v.libId) : Json(nullptr);
    j["strict"] = v.strict;
    Put("{\n" + Keys(j, "  ", true) + "  \"inputs\": [");
}

// Does nothing while an entry is open, so both Record and EndInput can call it first. The comma
// goes before an entry, not after it, because the stream cannot know whether another input
// follows.
void ReportStream::InputHead(const InputRun& in) {
    if (m_inInput) return;
    Put(std::string(m_anyInput ? "," : "") + "\n    {\n" + Keys(InputHeadJson(in), "      ", true) +
        "      \"records\": [");
    m_anyInput = m_inInput = true;
    m_anyRecord = false;
}

void ReportStream::Record(const InputRun& in, const RecordOutcome& r) {
    InputHead(in);
    Put(std::string(m_anyRecord ? "," : "") + "\n        " + Dumped(RecordJson(in, r)));
    m_anyRecord = true;
}

void ReportStream::EndInput(const InputRun& in) {
    // An input without records has had no head written yet; this call writes it, and the entry
    // then reads "records": [] on one line.
    InputHead(in);
    Put(std::string(m_anyRecord ? "\n      ],\n" : "],\n") + Keys(InputTailJson(in), "      ", false) + "    }");
    m_inInput = false;
}

bool ReportStream::End(const RunVerdict& v) {
    Json j;
    j["ok"] = v.exitCode == 0;
    j["exit_code"] = v.exitCode;
    j["saved"] = v.saved;
    if (v.saveTried && !v.saved) j["save_error"] = v.saveError;
    j["index_written"] = v.indexPlaced;
    j["errors"] = v.errors;
    j["warnings"] = v.warnings;
    // Without any input the array closes on the line that opened it, as "inputs": [].
    Put(std::string(m_anyInput ? "\n  ],\n" : "],\n") + Keys(j, "  ", false) + "}\n");
    return Flush();
}

// Runs the same stream code over a sink that appends to a string and always succeeds, so End's
// result needs no check. End is still required: its flush moves the last buffered text into the
// string.
std::string ComposeReport(const RunVerdict& v, const std::vector<InputRun>& inputs) {
    std::string text;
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
