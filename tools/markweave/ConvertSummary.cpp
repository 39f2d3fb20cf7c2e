// Summaries of the inputs of `markweave convert`.
#include "tools/markweave/ConvertSummary.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <sstream>
#include <string>

namespace {

// Writes what one InputRun holds as lines of text on the error stream. PrintSummary first lists
// single records when verbose, then prints the totals in one of two forms, one for line styles and
// one for point symbols and patterns. Both forms share the counting by skip reason and the wording
// of the new ids. The run is only read, so it should be complete before it is printed.
const char* RecordNoun(MW_INPUT_KIND kind) { return kind == MW_INPUT_POINTS ? "point symbol" : "pattern"; }

// Counts by reason, in the order of the reason codes.
std::map<int, uint64_t> ByReason(const InputRun& in) {
    // Only reasons that occurred get an entry, so the callers print no reason with a count of 0.
    std::map<int, uint64_t> n;
    for (const RecordOutcome& r : in.records)
        if (r.outcome == MW_SKIPPED) ++n[in.SkipOf(r).code];
    return n;
}

void PrintRecordName(std::ostream& err, const InputRun& in, const RecordOutcome& r) {
    err << in.path << ": ";
    if (in.kind == MW_INPUT_LINES)
        err << "style " << r.nIndex << " sub-style " << r.nSub;
    else
        err << RecordNoun(in.kind) << " " << r.nIndex;
}

// A record can yield two lines: a refused one with ignored elements names the elements first and
// then the refusal. A committed one gets at most the line about its elements.
void PrintVerbose(std::ostream& err, const InputRun& in) {
    // Cut styles have no entry in `records`, so the loop over the records would not show them.
    for (const StyleCut& c : in.stylesCut)
        err << in.path << ": style " << c.nStyle << " dropped: " << MarkweaveSkipTitle(c.skip.code) << "\n";
    for (const RecordOutcome& r : in.records) {
        // A record that converted without some of its elements names them.
        if (const std::span<const MW_ELEMENT_NOTE> ignored = in.IgnoredOf(r); !ignored.empty()) {
            PrintRecordName(err, in, r);
            err << ": elements that yield no item:";
            for (size_t i = 0; i < ignored.size(); ++i)
                err << (i == 0 ? " " : ", ") << "element " << ignored[i].nElement << " (type " << ignored[i].nType
                    << ", " << MarkweaveElementWhyName(ignored[i].why) << ")";
            err << "\n";
        }
        if (r.outcome == MW_COMMITTED) continue;
        PrintRecordName(err, in, r);
        if (r.outcome == MW_SKIPPED)
            err << (in.kind == MW_INPUT_LINES ? " dropped: " : " skipped: ") << in.TextOf(r) << "\n";
        else
            err << " refused by the library (its index line names new id " << r.nNewID << ")\n";
    }
}

// " with new id 4", " with new ids 2 to 3", " with new ids 0 and 1 to 3", or
// " (no new ids)". Ids taken from the counter are consecutive.
std::string IdsText(const InputRun& in) {
    bool zero = false;
    int64_t first = INT64_MAX, last = INT64_MIN, counted = 0;
    for (const RecordOutcome& r : in.records) {
        if (r.outcome != MW_COMMITTED) continue;
        // Style 1 sub-style 0 has id 0 without using the counter, so it is kept out of the range.
        // With ids 5 to 7 beside it, a plain lowest and highest would read "0 to 7" and claim 1 to
        // 4 as well.
        if (in.kind == MW_INPUT_LINES && r.nIndex == 1 && r.nSub == 0) {
            zero = true;
            continue;
        }
        first = std::min<int64_t>(first, r.nNewID);
        last = std::max<int64_t>(last, r.nNewID);
        ++counted;
    }
    std::string counter;
    // `first` and `last` hold their extreme start values until a record is counted, so they are
    // printed only when `counted` is above 0.
    if (counted == 1)
        counter = std::to_string(first);
    else if (counted > 1)
        counter = std::to_string(first) + " to " + std::to_string(last);
    // Singular or plural depends on both sources together: id 0 alone gives "id 0", id 0 beside a
    // single id 4 gives "ids 0 and 4".
    const int64_t n = counted + (zero ? 1 : 0);
    if (n == 0) return " (no new ids)";
    const std::string ids = zero ? (counter.empty() ? "0" : "0 and " + counter) : counter;
    return (n == 1 ? " with new id " : " with new ids ") + ids;
}

std::string Plural(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void PrintSubgraph(std::ostream& err, const InputRun& in) {
    std::ostringstream s;
    const uint64_t visited = in.records.size();
    s << in.path << ": " << visited << " " << (in.kind == MW_INPUT_POINTS ? "point-symbol" : "pattern")
      << (visited == 1 ? " record" : " records") << " visited, " << Plural(in.committed, "symbol", "symbols")
      << " committed" << IdsText(in) << ", " << in.skipped << " skipped";
    // The reasons add up to the skipped count, as both count the records whose outcome is
    // MW_SKIPPED: 3 skipped may split into 2 for one reason and 1 for another.
    if (in.skipped > 0) {
        s << " (";
        bool first = true;
        for (const auto& [code, n] : ByReason(in)) {
            s << (first ? "" : ", ") << MarkweaveSkipTitle(static_cast<MW_SKIP_CODE>(code)) << ": " << n;
            first = false;
        }
        s << ")";
    }
    if (in.refused > 0) s << ", " << in.refused << " refused by the library";
    err << s.str() << "\n";
    if (in.elementsIgnored != 0)
        err << in.path << ":   elements skipped: " << in.elementsIgnored
            << " of an ignored kind (the records convert without them; --verbose names them)\n";
}

void PrintLines(std::ostream& err, const InputRun& in) {
    const uint64_t subs = in.records.size();
    err << in.path << ": " << Plural(in.styles, "line style", "line styles") << " and "
        << Plural(subs, "sub-style", "sub-styles") << " visited, " << Plural(in.committed, "symbol", "symbols")
        << " committed" << IdsText(in) << ", " << in.skipped << " dropped\n";
    // Explains the id 0 in the line above, and only when that sub-style was committed; the break
    // keeps it to one note.
    for (const RecordOutcome& r : in.records)
        if (r.outcome == MW_COMMITTED && r.nIndex == 1 && r.nSub == 0) {
            err << in.path << ":   new id 0 is style 1 sub-style 0, which always takes id 0; the other sub-styles "
                              "take their ids from the counter\n";
            break;
        }
    uint64_t refusedOthers = 0;
    for (const RecordOutcome& r : in.records) {
        if (r.outcome != MW_REFUSED) continue;
        // A refusal of style 1 sub-style 0 under id 0 gets a line of its own with the cause; other
        // refusals are only counted and share one line after the loop.
        if (r.nIndex == 1 && r.nSub == 0 && r.nNewID == 0)
            err << in.path << ":   style 1 sub-style 0 not added: the library already holds id 0 from an earlier input"
                << " (its index line names id 0 again)\n";
        else
            ++refusedOthers;
    }
    if (refusedOthers != 0) err << in.path << ":   refused by the library: " << refusedOthers << "\n";
    for (const auto& [code, n] : ByReason(in))
        err << in.path << ":   dropped, " << MarkweaveSkipTitle(static_cast<MW_SKIP_CODE>(code)) << ": " << n << "\n";
    if (in.stylesEmpty != 0) err << in.path << ":   styles without sub-styles: " << in.stylesEmpty << "\n";
    // Cut styles are not part of the dropped count above, which covers sub-styles only.
    if (!in.stylesCut.empty())
        err << in.path << ":   styles whose entry runs past the end of the file: " << in.stylesCut.size() << "\n";
    // Both counts are printed once either of them is above 0, so one of the two can read 0.
    if (in.elementsIgnored != 0 || in.elementsEmpty != 0)
        err << in.path << ":   elements skipped: " << in.elementsIgnored << " of an ignored kind, " << in.elementsEmpty
            << " areas with a negative point count\n";
}

}  // namespace

void PrintSummary(std::ostream& err, const InputRun& in, bool verbose) {
    if (verbose) PrintVerbose(err, in);
    if (in.kind == MW_INPUT_LINES)
        PrintLines(err, in);
    else
        PrintSubgraph(err, in);
}
