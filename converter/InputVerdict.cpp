// The verdict on a whole old file. The order of the rules: the new library's
// magic first (nothing else can be meant); then the kind given, as its own
// reader sees it; a file that fails that is looked at as text, then in the
// other subgraph layout (points for patterns, and the reverse), then as the
// other family's file; what is left is damaged, or no old file at all when
// even its table does not fit.
#include "converter/InputVerdict.h"

#include "kit/EntryLook.h"
#include "linestyle/LineStyleConvert.h"
#include "subgraph/WholeFile.h"

namespace {

const char* NounOf(MW_INPUT_KIND kind) {
    switch (kind) {
        case MW_INPUT_POINTS: return "point-symbol";
        case MW_INPUT_PATTERNS: return "pattern";
        case MW_INPUT_LINES: return "line-style";
    }
    return "old";
}

}  // namespace

StructureCheck CheckOldFile(const ByteReader& file, MW_INPUT_KIND kind, uint64_t budget, int workers,
                            mwcrew::Crew* crew) {
    mwconv::StructureLook look{budget, {}};
    if (kind == MW_INPUT_LINES)
        linestyle::LookAtStyles(file, workers, &look, nullptr, crew);
    else
        subgraph::LookAtRecords(file, kind == MW_INPUT_POINTS ? subgraph::FileKind::Points : subgraph::FileKind::Patterns,
                                workers, &look, nullptr, crew);
    return look.check;
}

namespace {

std::string EmptyText(MW_INPUT_KIND kind, const StructureCheck& c) {
    if (c.looked == 0) return "holds nothing to convert: it has no " + std::string(kind == MW_INPUT_LINES ? "line styles" : "records");
    const bool one = c.looked == 1;
    if (kind == MW_INPUT_LINES)
        return one ? std::string("holds nothing to convert: its one style has no sub-styles, or its sub-style no elements")
                   : "holds nothing to convert: its " + std::to_string(c.looked) +
                         " styles and sub-styles have no sub-styles or no elements";
    return one ? std::string("holds nothing to convert: its one record is unused or has no elements")
               : "holds nothing to convert: its " + std::to_string(c.looked) +
                     " records are unused or have no elements";
}

std::string DamagedText(MW_INPUT_KIND kind, const StructureCheck& c) {
    const std::string what = kind == MW_INPUT_LINES ? " sub-styles and style entries" : " records";
    std::string text = "is damaged: " + std::to_string(c.damaged + c.junk) + " of its " + std::to_string(c.Holding()) +
                       what + " that hold something do not decode";
    if (c.firstDamaged >= 0)
        text += kind == MW_INPUT_LINES ? " (the first: style " + std::to_string(c.firstDamaged / 65536) +
                                             " sub-style " + std::to_string(c.firstDamaged % 65536) + ")"
                                       : " (the first: record " + std::to_string(c.firstDamaged) + ")";
    return text;
}

}  // namespace

namespace {

// own: the check of the kind given when it is made already.
InputVerdict Judge(const ByteReader& file, MW_INPUT_KIND kind, const StructureCheck* own, int workers,
                   mwcrew::Crew* crew) {
    InputVerdict v;
    const uint64_t budget = StructureBudget(file.Size());
    const std::string noun = NounOf(kind);
    const auto notOld = [&](MW_LOOKS_LIKE looks, std::string text) {
        v.verdict = MW_VERDICT_NOT_OLD;
        v.looksLike = looks;
        v.text = std::move(text);
        return v;
    };
    if (LooksLikeSymbolLibrary(file)) return notOld(MW_LOOKS_LIBRARY, "is a markweave library, not an old file");
    v.own = own != nullptr ? *own : CheckOldFile(file, kind, budget, workers, crew);
    // Sound in the layout of the kind given: what it is, also when the
    // other subgraph layout reads it sound too (bytes that fit both
    // convert as the caller asked).
    if (v.own.Sound()) {
        v.verdict = MW_VERDICT_SOUND;
        v.text = "reads as a " + noun + " file";
        return v;
    }
    if (LooksLikeIndexFile(file)) return notOld(MW_LOOKS_INDEX, "is a symbol index file, not an old file");
    if (LooksLikeText(file)) return notOld(MW_LOOKS_TEXT, "is a text file, not an old file");
    // Point symbols and patterns share their records and differ only in the
    // size of an index entry (4 bytes or 6): a file that reads sound only in
    // the other layout is a file of the other kind, given for this one.
    const bool subgraphKind = kind != MW_INPUT_LINES;
    if (subgraphKind) {
        const MW_INPUT_KIND sibling = kind == MW_INPUT_POINTS ? MW_INPUT_PATTERNS : MW_INPUT_POINTS;
        if (CheckOldFile(file, sibling, budget, workers, crew).Sound()) {
            v.verdict = MW_VERDICT_OTHER_KIND;
            v.looksLike = sibling == MW_INPUT_POINTS ? MW_LOOKS_POINTS : MW_LOOKS_PATTERNS;
            v.text = "is a " + std::string(NounOf(sibling)) + " file, not a " + noun + " file";
            return v;
        }
    }
    // The other family's structure check.
    bool other = false;
    if (subgraphKind)
        other = CheckOldFile(file, MW_INPUT_LINES, budget, workers, crew).Sound();
    else
        other = CheckOldFile(file, MW_INPUT_POINTS, budget, workers, crew).Sound() ||
                CheckOldFile(file, MW_INPUT_PATTERNS, budget, workers, crew).Sound();
    if (other) {
        v.verdict = MW_VERDICT_OTHER_KIND;
        v.looksLike = subgraphKind ? MW_LOOKS_LINE_STYLES : MW_LOOKS_SUBGRAPH;
        v.text = "is not a " + noun + " file; it reads as " +
                 (subgraphKind ? std::string("a line-style file") : std::string("a point-symbol or pattern file"));
        return v;
    }
    if (!v.own.fits) return notOld(MW_LOOKS_UNKNOWN, v.own.whyNot);
    if (v.own.Empty()) {
        v.verdict = MW_VERDICT_EMPTY;
        v.text = EmptyText(kind, v.own);
        return v;
    }
    v.verdict = MW_VERDICT_DAMAGED;
    v.text = DamagedText(kind, v.own);
    return v;
}

}  // namespace

InputVerdict JudgeOldFile(const ByteReader& file, MW_INPUT_KIND kind, int workers, mwcrew::Crew* crew) {
    return Judge(file, kind, nullptr, workers, crew);
}

InputVerdict JudgeOldFile(const ByteReader& file, MW_INPUT_KIND kind, const StructureCheck& own, int workers,
                          mwcrew::Crew* crew) {
    return Judge(file, kind, &own, workers, crew);
}
