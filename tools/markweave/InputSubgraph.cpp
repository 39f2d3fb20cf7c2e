// The point-symbol and pattern inputs of `markweave convert`. The converter
// itself stays silent about what it drops, so the tool reads the file once
// with the same reader and the same limits check that the conversion uses,
// to tell what each record will become; then it runs the conversion and
// prints the summary on the error stream.
#include "tools/markweave/ConvertInputs.h"

#include "oldfile/OldFile.h"
#include "subgraph/SubgraphGeometry.h"
#include "subgraph/SubgraphReader.h"

#include <array>
#include <sstream>
#include <vector>

using namespace subgraph;

namespace {

// Counts by reason: the reader's and the check's faults, then the two
// records that are well formed but hold nothing to convert.
constexpr size_t kUnused = static_cast<size_t>(Fault::Count_);
constexpr size_t kNoElements = kUnused + 1;
// The two extra slots follow the fault codes, so a Fault value can serve directly as an index into
// byReason.
constexpr size_t kReasons = kNoElements + 1;

// The extra slots are tested first because they are not Fault values and must not reach the cast.
const char* ReasonName(size_t r) {
    if (r == kUnused) return "marked unused (negative element count)";
    if (r == kNoElements) return "no elements";
    return FaultName(static_cast<Fault>(r));
}

// What one pass over the file foretells. Each visited record is either committed or skipped, so
// the two add up to visited.
struct Scan {
    int visited = 0;
    int committed = 0;
    int skipped = 0;
    std::array<int, kReasons> byReason{};
    std::vector<std::string> lines;  // one per skipped record, for --verbose
};

// Decides the fate of every record without converting any. False means the file could not be
// opened or has no readable slot count; a bad record does not fail the scan but is counted and
// described.
bool ScanFile(const std::string& path, FileKind kind, const char* noun, Scan& scan, std::string& error) {
    std::string reason;
    HFILE h = OldFileOpen(path.c_str(), &reason);
    if (h == HFILE_ERROR) {
        error = "cannot open: " + reason;
        return false;
    }
    OldFileGuard guard(h);
    const OldFileBytes view = OldFileView(h);
    const ByteReader file(view.data, view.size);
    int16_t nCount = 0;
    if (!ReadSlotCount(file, nCount)) {
        error = "too short for an old library file (" + std::to_string(view.size) +
                " bytes; its slot count alone takes 2)";
        return false;
    }
    // Records are numbered from 1, so a slot count of 5 visits records 1 to 4, and a count of 1 or
    // less visits none.
    for (int16_t i = 1; i < nCount; ++i) {
        ++scan.visited;
        SUBGRAPH rec;
        const ReadResult rr = ReadRecord(file, kind, i, rec);
        size_t slot = 0;
        std::string why;
        // The reader's state is settled before the element count is looked at, and only a record
        // that was read and has elements goes on to the limits check.
        if (rr.state == ReadState::Malformed) {
            slot = static_cast<size_t>(rr.problem.fault);
            why = DescribeProblem(rr.problem);
        } else if (rr.state == ReadState::Unused) {
            slot = kUnused;
            why = "its element count is negative (" + std::to_string(rec.nElemCount) + "), which marks it unused";
        } else if (rec.nElemCount == 0) {
            slot = kNoElements;
            why = "it has no elements";
        } else {
            // Point symbols get a transform worked out from their own extent, while patterns share
            // a fixed one. The check takes the transform too, so its verdict depends on choosing
            // the right one here.
            const Transform t = (kind == FileKind::Points) ? NormalisePoints(ComputeExtent(rec)) : PatternTransform();
            const Problem p = CheckRecord(rec, kind, t);
            // The continue keeps a good record away from the tally below, which the three kinds of
            // skip share.
            if (p.fault == Fault::None) {
                ++scan.committed;
                continue;
            }
            slot = static_cast<size_t>(p.fault);
            why = DescribeProblem(p);
        }
        ++scan.skipped;
        ++scan.byReason[slot];
        // The text is stored whether or not it will be shown; PrintSummary decides that.
        scan.lines.push_back(path + ": " + noun + " " + std::to_string(i) + " skipped: " + why);
    }
    return true;
}

void PrintSummary(ConvertContext& ctx, const std::string& path, const char* recordNoun, const Scan& scan,
                  int32_t firstId) {
    if (ctx.quiet) return;
    if (ctx.verbose)
        for (const std::string& line : scan.lines) ctx.err << line << "\n";
    std::ostringstream s;
    s << path << ": " << scan.visited << " " << recordNoun << (scan.visited == 1 ? " record" : " records")
      << " visited, " << scan.committed << (scan.committed == 1 ? " symbol" : " symbols") << " committed";
    // The range assumes consecutive ids: a first id of 4 with 3 symbols prints "4 to 6".
    if (scan.committed == 0)
        s << " (no new ids)";
    else if (scan.committed == 1)
        s << " with new id " << firstId;
    else
        s << " with new ids " << firstId << " to " << (firstId + scan.committed - 1);
    s << ", " << scan.skipped << " skipped";
    if (scan.skipped > 0) {
        s << " (";
        bool first = true;
        for (size_t r = 1; r < kReasons; ++r) {
            if (scan.byReason[r] == 0) continue;
            s << (first ? "" : ", ") << ReasonName(r) << ": " << scan.byReason[r];
            first = false;
        }
        s << ")";
    }
    ctx.err << s.str() << "\n";
}

bool RunInput(ConvertContext& ctx, const std::string& path, FileKind kind, std::string& error) {
    const bool points = (kind == FileKind::Points);
    Scan scan;
    // The scan comes first, so a file that cannot be opened or is too short fails before the
    // converter is called.
    if (!ScanFile(path, kind, points ? "point symbol" : "pattern", scan, error)) return false;
    // The converter is given a writable, zero-terminated copy of the path, since c_str() yields
    // only const characters.
    std::vector<char> cpath(path.begin(), path.end());
    cpath.push_back('\0');
    const short done = points ? ctx.converter.Markweave(cpath.data()) : ctx.converter.ConvertPattern(cpath.data());
    if (done != 1) {
        error = "cannot open it for conversion";
        return false;
    }
    // The first id is saved before the counter moves on for the next input: from 4 with 3 symbols,
    // firstId stays 4 and nextId becomes 7. The scan's count drives this, so the scan must apply
    // the same tests as the conversion or later ids will be reported wrongly.
    const int32_t firstId = ctx.nextId;
    ctx.nextId += scan.committed;
    PrintSummary(ctx, path, points ? "point-symbol" : "pattern", scan, firstId);
    return true;
}

}  // namespace

// On false, error gives the cause, no summary has been printed and ctx.nextId is unchanged; the
// same holds for patterns below.
bool ConvertPointsInput(ConvertContext& ctx, const std::string& path, std::string& error) {
    return RunInput(ctx, path, FileKind::Points, error);
}

bool ConvertPatternsInput(ConvertContext& ctx, const std::string& path, std::string& error) {
    return RunInput(ctx, path, FileKind::Patterns, error);
}
