// Writes the bundled sample libraries: a small old point-symbol file, a
// pattern file and a line-style file, with a few entries that cannot be
// converted so that the summary has something to tell.
//   mw_make_samples OUTDIR
#include "support/LineStyleWriter.h"
#include "support/SubgraphWriter.h"

#include <cstdio>
#include <string>

using namespace mwtest;

namespace {

SgFile Points() {
    // SgElement: type, fill colour, line colour, width index, part count.
    SgFile f = SgFileOf(false, {
        // 1: a filled triangle with a border in another colour
        SgRecordOf({{1, 3, 1, 4, 1}}, {3}, {0, 0, 4, 0, 2, 3}),
        // 2: a circle of radius 5 about the origin
        SgRecordOf({{6, 0, 1, 2, 0}}, {}, {0, 0, 5, 0, 0, 0}),
        // 3: a bordered disc, and a cross of two strokes over it
        SgRecordOf({{5, 2, 1, 3, 0}, {2, 0, 7, 5, 2}}, {2, 2}, {0, 0, 3, 0, 0, 0, -3, 0, 3, 0, 0, -3, 0, 3}),
        // 4: a quarter arc
        SgRecordOf({{3, 0, 4, 6, 0}}, {}, {0, 0, 2, 0, 90, 0}),
        // 5: an unused slot
        SgRecordOf({}, {}, {}),
        // 6: a polyline that claims more points than its record holds
        SgRecordOf({{2, 0, 1, 1, 1}}, {40}, {0, 0, 1, 1}),
    });
    f.records[4].elemCount = -1;
    // 7: an entry whose record offset lies past the end of the file
    f.entries.push_back(SgEntry{-1, 0x00100000});
    f.slotCount = static_cast<int16_t>(f.entries.size() + 1);
    return f;
}

SgFile Patterns() {
    return SgFileOf(true, {
        // 1: a diagonal hatch across the cell
        SgRecordOf({{2, 0, 1, 1, 1}}, {2}, {0, 0, 1, 1}),
        // 2: a dot in the middle of the cell
        SgRecordOf({{4, 5, 0, 0, 0}}, {}, {0.5f, 0.5f, 0.1f, 0, 0, 0}),
        // 3: a square with a border of the same colour (one item)
        SgRecordOf({{1, 6, 6, 2, 1}}, {4}, {0.2f, 0.2f, 0.8f, 0.2f, 0.8f, 0.8f, 0.2f, 0.8f}),
        // 4: drawn far outside the cell: 5 units is beyond what 16 bits hold
        SgRecordOf({{2, 0, 1, 1, 1}}, {2}, {0, 0, 5, 5}),
    });
}

LsSub Sub(std::vector<LsElem> elems, std::vector<float> floats) {
    LsSub s;
    s.blob.elems = std::move(elems);
    s.blob.floats = std::move(floats);
    return s;
}

LineStyleFile Lines() {
    LineStyleFile f;
    f.styles.resize(3);
    // style 1: a plain line, and a coloured dash of two segments
    f.styles[0].subs = {
        Sub({{LsType(0), 3, 0, 0}}, {0, 5000, 1, 5000}),
        Sub({{LsType(0, true), 3, 0, 0}, {LsType(0, true), 3, 0, 4}},
            {0, 5000, 0.4f, 5000, 0.6f, 5000, 1, 5000}),
    };
    // style 2: a line with a dot above it
    f.styles[1].subs = {
        Sub({{LsType(0), 2, 0, 0}, {LsType(3, true), 0, 0, 4}}, {0, 5000, 1, 5000, 0.5f, 5000.1f, 0.05f}),
    };
    // style 3: no sub-styles
    f.styles[2].subCount = -1;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mw_make_samples OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    WriteSubgraphFile(dir + "/points.sym", Points());
    WriteSubgraphFile(dir + "/patterns.pat", Patterns());
    Lines().Write(dir + "/lines.lin");
    return 0;
}
