// markweave inspect: an old library file decoded without converting it, as
// JSON. Every record (sub-style) with its fields, elements and coordinates;
// for each that a conversion would skip, the reason code and the sentence of
// the converter's report. The verdicts are the conversions' own
// (OldRecords.h), so inspect and convert agree on what is skipped; and the
// verdict on the whole file and the policy on it are convert's, so that a
// file convert refuses is refused here too, in the same words.
#include "tools/markweave/Commands.h"

#include "converter/Migration.h"
#include "tools/markweave/OldRecords.h"
#include "tools/markweave/Outputs.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace {

// A skip reason as convert's report writes it (docs/report.md).
nlohmann::ordered_json SkipJson(const MW_SKIP& skip, const std::string& text) {
    return nlohmann::ordered_json::parse(SkipJsonText(skip, text));
}

using Json = nlohmann::ordered_json;

// A type outside the list still appears in the output: its number is in nType and this name says
// "ignored".
const char* SubgraphTypeName(int16_t t) {
    switch (t) {
        case subgraph::SG_AREA: return "SG_AREA";
        case subgraph::SG_BORDERED_AREA: return "SG_BORDERED_AREA";
        case subgraph::SG_POLYLINE: return "SG_POLYLINE";
        case subgraph::SG_ARC: return "SG_ARC";
        case subgraph::SG_DISC: return "SG_DISC";
        case subgraph::SG_BORDERED_DISC: return "SG_BORDERED_DISC";
        case subgraph::SG_CIRCLE: return "SG_CIRCLE";
        default: return "ignored";
    }
}

// Takes the result of Kind(), not the raw cType; LineElements prints both.
const char* LineKindName(int kind) {
    switch (kind) {
        case LS_SEGMENT: return "LS_SEGMENT";
        case LS_AREA: return "LS_AREA";
        case LS_CIRCLE: return "LS_CIRCLE";
        case LS_DISC: return "LS_DISC";
        case LS_ARC: return "LS_ARC";
        case LS_SEGMENT2: return "LS_SEGMENT2";
        case LS_AREA2: return "LS_AREA2";
        default: return "ignored";
    }
}

// A float as JSON: NaN and infinities (which JSON has not) as text.
Json Num(float f) {
    // NaN is the one value that differs from itself.
    if (f != f) return "nan";
    if (f > 3.4e38f) return "inf";
    if (f < -3.4e38f) return "-inf";
    // The shortest text that reads back as the same float, so 0.4f shows as 0.4.
    char buf[32];
    // to_chars writes no terminating zero, so the text ends at r.ptr. The shortest form of a float
    // fits easily in 32 bytes.
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    // Going through text matters: 0.4f widened straight to double would print as
    // 0.4000000059604645, while "0.4" read as a double prints as 0.4.
    return std::strtod(std::string(buf, r.ptr).c_str(), nullptr);
}

// Call this only for a record in ReadState::Ok, as RecordJson does: the part lengths and floats
// are indexed without any bounds check. firstPoint and firstPart hold, for each element, where its
// share of the record's common arrays begins.
Json SubgraphElements(const subgraph::SUBGRAPH& rec) {
    Json out = Json::array();
    const std::vector<float>& f = rec.floats;
    for (size_t e = 0; e < rec.elements.size(); ++e) {
        const subgraph::SUBGRAPHELEM& el = rec.elements[e];
        Json j;
        j["nType"] = el.nType;
        j["type"] = SubgraphTypeName(el.nType);
        j["nFillColor"] = el.nFillColor;
        j["nLineColor"] = el.nLineColor;
        j["nWidthIndex"] = el.nWidthIndex;
        j["nPartCount"] = el.nPartCount;
        // An index of points, not of floats: point p lies at floats 2p and 2p + 1.
        const size_t p = static_cast<size_t>(rec.firstPoint[e]);
        // A round element keeps its values in a row from its first point. With p = 3 the centre is
        // floats 6 and 7, the radius is 8 and, for an arc only, the angles are 9 and 10.
        if (subgraph::IsRoundType(el.nType)) {
            j["centre"] = Json::array({Num(f[2 * p]), Num(f[2 * p + 1])});
            j["radius"] = Num(f[2 * p + 2]);
            if (el.nType == subgraph::SG_ARC) j["angles"] = Json::array({Num(f[2 * p + 3]), Num(f[2 * p + 4])});
        } else {
            Json parts = Json::array();
            // k is not reset between parts, since their points lie back to back. With p = 10 and
            // parts of 4 and 3 points, the first takes points 10 to 13 and the second 14 to 16.
            size_t k = p;
            for (int32_t q = rec.firstPart[e]; q < rec.firstPart[e] + el.nPartCount; ++q) {
                Json pts = Json::array();
                for (int32_t n = 0; n < rec.partLengths[static_cast<size_t>(q)]; ++n, ++k)
                    pts.push_back(Json::array({Num(f[2 * k]), Num(f[2 * k + 1])}));
                parts.push_back(std::move(pts));
            }
            j["parts"] = std::move(parts);
        }
        out.push_back(std::move(j));
    }
    return out;
}

// Unlike SubgraphElements, this also runs on skipped sub-styles, so an element's coordinate index
// may point outside the floats and is checked before use.
Json LineElements(const LineSubStyle& s) {
    Json out = Json::array();
    for (const LINESTYLEELEM& e : s.elements) {
        Json j;
        j["cType"] = e.cType;
        j["kind"] = LineKindName(e.Kind());
        j["coloured"] = e.Colored();
        j["cWidthIndex"] = e.cWidthIndex;
        j["nPoints"] = e.nPoints;
        j["nCoordIndex"] = e.nCoordIndex;
        // The element's float block, where the blob holds it.
        Json fl = Json::array();
        // A negative index leaves the list empty; cast to size_t it would become a huge one.
        if (e.nCoordIndex >= 0) {
            const size_t k = static_cast<size_t>(e.nCoordIndex);
            const size_t n = static_cast<size_t>(e.FloatCount());
            // Stops at the end of the floats, so the list can be shorter than FloatCount(). With
            // index 8, a count of 6 and 10 floats in all, two are printed.
            for (size_t i = k; i < k + n && i < s.floats.size(); ++i) fl.push_back(Num(s.floats[i]));
        }
        j["floats"] = std::move(fl);
        out.push_back(std::move(j));
    }
    return out;
}

// Shows as much of a record as could be read, so the keys vary: a line record is named by style
// and sub-style, the others by index, and the element keys appear only under the conditions below.
Json RecordJson(const OldLibrary& lib, const OldRecord& r) {
    Json j;
    if (lib.kind == MW_INPUT_LINES) {
        j["style"] = r.nIndex;
        j["sub_style"] = r.nSub;
    } else {
        j["index"] = r.nIndex;
    }
    j["status"] = r.Converts() ? "converts" : "skipped";
    if (!r.Converts()) j["skip"] = SkipJson(r.skip, r.text);
    if (lib.kind == MW_INPUT_LINES) {
        j["lBlobOffset"] = r.lines.sub.lBlobOffset;
        j["nBlobSize"] = r.lines.sub.nBlobSize;
        // A sub-style that converts gets both keys even with no elements; a skipped one gets them
        // only if some elements were read.
        if (!r.lines.elements.empty() || r.Converts()) {
            j["nElements"] = r.lines.nElements;
            j["elements"] = LineElements(r.lines);
        }
    } else if (r.state != subgraph::ReadState::Malformed) {
        j["nElemCount"] = r.rec.nElemCount;
        // In the remaining state only the element count is shown, because SubgraphElements needs a
        // record that was read whole.
        if (r.state == subgraph::ReadState::Ok) {
            j["nFloatCount"] = r.rec.nFloatCount;
            j["elements"] = SubgraphElements(r.rec);
        }
    }
    return j;
}

Json CountsJson(const OldLibrary& lib) {
    Json c;
    c["records"] = lib.records.size();
    c["converts"] = lib.records.size() - lib.Skipped();
    c["skipped"] = lib.Skipped();
    // By reason, in the order of the codes, as convert's summary counts them.
    std::map<int, size_t> byReason;
    for (const OldRecord& r : lib.records)
        if (!r.Converts()) ++byReason[r.skip.code];
    Json reasons = Json::object();
    for (const auto& [code, n] : byReason) reasons[MarkweaveSkipCode(static_cast<MW_SKIP_CODE>(code))] = n;
    c["skipped_by_reason"] = std::move(reasons);
    if (lib.kind == MW_INPUT_LINES) {
        size_t cut = 0;
        for (const OldStyle& s : lib.styles)
            if (s.skip.code != MW_SKIP_NONE) ++cut;
        c["styles"] = lib.styles.size();
        c["styles_cut"] = cut;
    }
    return c;
}

// JSON text that never fails on bytes that are not UTF-8 (a path need not
// be): each such byte is written as U+FFFD.
std::string Text(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The document, one style and one record to a line, as dump prints its
// symbols. Each record's JSON is built, written and freed in turn, so memory
// does not grow with the output.
void WriteInspect(std::ostream& out, const OldLibrary& lib, bool summaryOnly, bool refused) {
    Json head;
    head["inspect"] = InputKindName(lib.kind);
    head["path"] = lib.path;
    head["state"] = lib.tooShort ? "too-short" : refused ? "refused" : "opened";
    if (refused && !lib.tooShort) head["error"] = lib.verdictText;
    head["verdict"] = MarkweaveVerdictName(lib.verdict);
    head["verdict_text"] = lib.verdictText;
    head["slot_count"] = lib.nSlotCount;
    head["size"] = lib.nSize;
    head["counts"] = CountsJson(lib);
    std::string text = Text(head);
    text.pop_back();  // the closing brace
    out << text;
    if (!summaryOnly) {
        if (lib.kind == MW_INPUT_LINES) {
            out << ",\n \"styles\": [";
            for (size_t i = 0; i < lib.styles.size(); ++i) {
                const OldStyle& s = lib.styles[i];
                Json st{{"style", s.nStyle}, {"lSubTable", s.entry.lSubTable}, {"nSubCount", s.entry.nSubCount}};
                if (s.skip.code != MW_SKIP_NONE) st["skip"] = SkipJson(s.skip, "");
                out << (i == 0 ? "\n  " : ",\n  ") << Text(st);
            }
            out << (lib.styles.empty() ? "]" : "\n ]");
        }
        out << ",\n \"records\": [";
        for (size_t i = 0; i < lib.records.size(); ++i)
            out << (i == 0 ? "\n  " : ",\n  ") << Text(RecordJson(lib, lib.records[i]));
        out << (lib.records.empty() ? "]" : "\n ]");
    }
    out << "}\n";
}

// Why convert would fail on the file, in its words, or "" when it would
// convert it: in convert's order, the verdict it refuses, then a file too
// short for its slot count. (The work limit comes between them; a file over
// it is not decoded at all.)
std::string ConvertRefusal(const OldLibrary& lib, bool acceptDamaged) {
    if (!lib.tooShort && (RefusedVerdicts(acceptDamaged) & (1u << lib.verdict)) != 0)
        return VerdictRefusalText(lib.path, lib.verdict, lib.verdictText);
    if (lib.tooShort) return TooShortText(lib.path, lib.nSize);
    return "";
}

struct InspectOptions {
    std::string points, patterns, lines;
    std::string out;
    bool force = false;
    bool summary = false;
    bool acceptDamaged = false;
    MaxWorkOption maxWork;
};

}  // namespace

void AddInspectCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action) {
    auto o = std::make_shared<InspectOptions>();
    CLI::App* cmd = AddCommand(app, "inspect", "Decode an old library file without converting it; print it as JSON");
    cmd->footer("The verdict is the one convert applies: a file that convert refuses (no old file, an old file of\n"
                "another kind, a damaged one without --accept-damaged, one too short) lists no records.\n"
                "Exit status: 0 decoded (skipped records included); 1 the file cannot be opened, convert would\n"
                "refuse it, it declares more work than the limit (--max-work), or -o cannot be written; 2 usage\n"
                "error.");
    auto* g = cmd->add_option_group("FILE", "The old file, one of");
    g->add_option("--points", o->points, "An old point-symbol file")->type_name("PATH");
    g->add_option("--patterns", o->patterns, "An old fill-pattern file")->type_name("PATH");
    g->add_option("--lines", o->lines, "An old line-style file")->type_name("PATH");
    g->require_option(1);
    cmd->add_flag("--summary", o->summary, "Print the verdict and the counts only");
    cmd->add_flag("--accept-damaged", o->acceptDamaged,
                  "Judge a file most of whose records do not decode as convert --accept-damaged does");
    AddDataOutputOptions(*cmd, o->out, o->force, kJsonOutHelp);
    AddMaxWorkOption(*cmd, o->maxWork,
                     "The most work units the file may declare, as for convert (default: 16 per byte of the file + "
                     "1048576; docs/choices.md)");
    SetAction(*cmd, action, [cmd, o, &out, &err] {
        MW_INPUT_KIND kind = MW_INPUT_POINTS;
        std::string path = o->points;
        if (!o->patterns.empty()) kind = MW_INPUT_PATTERNS, path = o->patterns;
        if (!o->lines.empty()) kind = MW_INPUT_LINES, path = o->lines;
        if (const std::string why = o->maxWork.Read(); !why.empty()) return UsageError(err, *cmd, why);
        DataOutput data(out);
        if (const std::string why = data.Open(o->out, o->force, {{OptionOf(kind), path}}); !why.empty())
            return UsageError(err, *cmd, why);
        OldLibrary lib;
        const bool decoded = DecodeOldLibrary(kind, path, lib, o->maxWork.Limit());
        // What convert would do with the file: a refused one converts
        // nothing, so none of its records is listed or counted.
        const std::string refusal = lib.opened ? ConvertRefusal(lib, o->acceptDamaged) : "";
        if (!decoded && refusal.empty()) {
            err << "markweave inspect: " << DecodeFailure(lib) << "\n";
            return 1;
        }
        if (!refusal.empty()) {
            lib.records.clear();
            lib.styles.clear();
        }
        WriteInspect(data.Stream(), lib, o->summary, !refusal.empty());
        // A refused file's JSON says so (state "refused"), and is written as any other.
        if (const std::string why = data.Commit(); !why.empty()) {
            err << "markweave inspect: " << why << "\n";
            return 1;
        }
        if (!refusal.empty()) {
            err << "markweave inspect: " << refusal << "\n";
            return 1;
        }
        return 0;
    });
}
