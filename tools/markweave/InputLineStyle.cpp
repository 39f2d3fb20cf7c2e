// The line-style input of `markweave convert`: the converter converts the
// file, then the tool walks the same file with the same reader and range test
// to tell what became of every sub-style, on the error stream: styles and
// sub-styles visited, committed, dropped by reason, and the ids given (with
// --verbose, one line per dropped sub-style). It follows the converter's id
// counter in ctx.nextId: sub-style (1, 0) takes id 0 and leaves it alone,
// every other committed sub-style takes the next id.
#include "tools/markweave/ConvertInputs.h"

#include "linestyle/LineStyleReader.h"
#include "linestyle/LineStyleTransform.h"
#include "oldfile/OldFile.h"

#include <cstdint>
#include <vector>

namespace {

struct LinesSummary {
    uint64_t styles = 0;
    uint64_t stylesCut = 0;     // entry runs past the end of the file
    uint64_t stylesEmpty = 0;   // nSubCount 0 or less
    uint64_t subs = 0;
    uint64_t committed = 0;
    uint64_t dropped = 0;
    uint64_t byReason[kLineStyleReasonCount] = {};
    bool idZero = false;        // (1, 0) committed under id 0
    bool idZeroRefused = false; // (1, 0) refused: an earlier input took id 0
    uint64_t counterIds = 0;    // ids taken from the counter, from firstId on
    int32_t firstId = 0;
    uint64_t ignoredElements = 0;
    uint64_t negativeAreas = 0;
};

void CountSkippedElements(const LineSubStyle& s, LinesSummary& sum) {
    for (const LINESTYLEELEM& e : s.elements) {
        if (!e.Convertible())
            ++sum.ignoredElements;
        else if (e.IsArea() && e.nPoints < 0)
            ++sum.negativeAreas;
    }
}

// " with new ids 0 and 1 to 3", " with new id 4", or " (no new ids)".
std::string IdsText(const LinesSummary& sum) {
    std::string counter;
    if (sum.counterIds == 1)
        counter = std::to_string(sum.firstId);
    else if (sum.counterIds > 1)
        counter = std::to_string(sum.firstId) + " to " +
                  std::to_string(static_cast<int64_t>(sum.firstId) + static_cast<int64_t>(sum.counterIds) - 1);
    const uint64_t n = sum.counterIds + (sum.idZero ? 1 : 0);
    if (n == 0) return " (no new ids)";
    const std::string ids = sum.idZero ? (counter.empty() ? "0" : "0 and " + counter) : counter;
    return (n == 1 ? " with new id " : " with new ids ") + ids;
}

void PrintSummary(std::ostream& err, const std::string& path, const LinesSummary& sum) {
    err << path << ": " << sum.styles << (sum.styles == 1 ? " line style and " : " line styles and ") << sum.subs
        << (sum.subs == 1 ? " sub-style" : " sub-styles") << " visited, " << sum.committed
        << (sum.committed == 1 ? " symbol" : " symbols") << " committed" << IdsText(sum) << ", " << sum.dropped
        << " dropped\n";
    if (sum.idZeroRefused)
        err << path << ":   style 1 sub-style 0 not added: the library already holds id 0 from an earlier input"
            << " (its index line names id 0 again)\n";
    for (int r = 1; r < kLineStyleReasonCount; ++r)
        if (sum.byReason[r] != 0)
            err << path << ":   dropped, " << LineStyleReasonText(static_cast<LineStyleReason>(r)) << ": "
                << sum.byReason[r] << "\n";
    if (sum.stylesEmpty != 0) err << path << ":   styles without sub-styles: " << sum.stylesEmpty << "\n";
    if (sum.stylesCut != 0)
        err << path << ":   styles whose entry runs past the end of the file: " << sum.stylesCut << "\n";
    if (sum.ignoredElements != 0 || sum.negativeAreas != 0)
        err << path << ":   elements skipped: " << sum.ignoredElements << " of an ignored kind, " << sum.negativeAreas
            << " areas with a negative point count\n";
}

}  // namespace

bool ConvertLinesInput(ConvertContext& ctx, const std::string& path, std::string& error) {
    std::vector<char> cpath(path.begin(), path.end());
    cpath.push_back('\0');
    if (ctx.converter.ConvertLineSty(cpath.data()) != 1) {
        std::string reason;
        const HFILE h = OldFileOpen(path.c_str(), &reason);
        if (h != HFILE_ERROR) {
            OldFileClose(h);
            reason = "the converter could not open it";
        }
        error = "cannot open the line-style file: " + reason;
        return false;
    }

    // The converter has closed its copy; the summary reads the file anew.
    std::string reason;
    HFILE h = OldFileOpen(path.c_str(), &reason);
    if (h == HFILE_ERROR) {
        error = "converted, but cannot be read again for the summary: " + reason;
        return false;
    }
    OldFileGuard guard(h);
    const OldFileBytes bytes = OldFileView(h);
    const ByteReader file(bytes.data, bytes.size);
    const int16_t slotCount = ReadLineSlotCount(file);
    const bool verbose = ctx.verbose && !ctx.quiet;

    LinesSummary sum;
    LineSubStyle s;
    WalkLineStyles(
        file, slotCount,
        [&](int16_t, LineStyleReason r, const LINESTYLEENTRY& entry) {
            ++sum.styles;
            if (r != LineStyleReason::None)
                ++sum.stylesCut;
            else if (entry.nSubCount <= 0)
                ++sum.stylesEmpty;
        },
        [&](int16_t style, int16_t sub) {
            ++sum.subs;
            const LineStyleReason r = LoadLineSubStyle(file, slotCount, style, sub, s);
            if (r != LineStyleReason::None) {
                ++sum.dropped;
                ++sum.byReason[static_cast<int>(r)];
                if (verbose) {
                    ctx.err << path << ": style " << style << " sub-style " << sub
                            << " dropped: " << LineStyleReasonText(r);
                    if (s.nFailedElement >= 0) ctx.err << " (element " << s.nFailedElement << ")";
                    ctx.err << "\n";
                }
                return;
            }
            CountSkippedElements(s, sum);
            if (style == 1 && sub == 0) {
                if (ctx.idZeroTaken) {
                    sum.idZeroRefused = true;
                    return;
                }
                ++sum.committed;
                sum.idZero = true;
                ctx.idZeroTaken = true;
                return;
            }
            ++sum.committed;
            if (sum.counterIds == 0) sum.firstId = ctx.nextId;
            ++sum.counterIds;
            ++ctx.nextId;
        });
    if (!ctx.quiet) PrintSummary(ctx.err, path, sum);
    return true;
}
