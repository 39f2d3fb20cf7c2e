// The old sources of a library's symbols: the index file read as the
// lookups read it, and its lines paired with the old records.
#include "tools/markweave/OldSources.h"

#include "oldfile/OldFile.h"
#include "platform/Files.h"
#include "symindex/IndexReader.h"

#include <algorithm>
#include <map>

// A path that ends in a separator gives an empty name: "old/" finds k = 3 and returns what follows
// it.
std::string BaseName(const std::string& p) {
    const size_t k = p.find_last_of("/\\");
    return k == std::string::npos ? p : p.substr(k + 1);
}

// Appends to `lines` without clearing it, and on a read failure the lines taken so far stay there,
// so callers must go by the return value. Pieces with too few fields or a kind other than 1 to 3
// are passed over without an error.
bool ReadIndex(const std::string& path, std::vector<IndexLine>& lines, std::string& error) {
    IndexPieceReader reader(path.c_str());
    if (!reader.IsOpen()) {
        error = "cannot open the index file " + path + ": " + reader.OpenError();
        return false;
    }
    // A size that cannot be told is no error here; only a known size over the limit stops the
    // read.
    if (const mwfs::Result<uint64_t> size = reader.Size(); size && *size > mwfs::kMaxFileBytes) {
        error = "the index file " + path + " is larger than " + std::to_string(mwfs::kMaxFileBytes) + " bytes";
        return false;
    }
    while (reader.Next()) {
        if (IsTrailerPiece(reader.Piece())) continue;
        IndexFieldCursor fields(reader.Piece());
        IndexField kind, a, b;
        if (!fields.Leading(kind) || !fields.Leading(a)) continue;
        const int32_t k = ReadIndexNumber(kind);
        // Kinds 1 and 2 have no sub-style; the -1 makes PairLines match on the old index alone.
        if (k == 1 || k == 2) {
            lines.push_back({k, ReadIndexNumber(a), -1, ReadIndexNumber(fields.Value())});
        } else if (k == 3 && fields.Leading(b)) {
            lines.push_back({3, ReadIndexNumber(a), ReadIndexNumber(b), ReadIndexNumber(fields.Value())});
        }
    }
    // The loop also ends when reading fails, so this check keeps a partly read index from passing
    // as a whole one.
    if (reader.Failed()) {
        error = "cannot read the index file " + path;
        return false;
    }
    return true;
}

namespace {

// Pairs the lines with `queue`, each kind's converting records in order
// (each with its nIndex and nSub): `paired(line, source)` for each line in
// turn that names one.
template <class Source, class Paired>
void PairLines(const std::map<int, std::vector<Source>>& queue, const std::vector<IndexLine>& lines,
               const Paired& paired) {
    // For each kind, the position after the last record paired. It only moves forward, so no
    // record is paired twice.
    std::map<int, size_t> next;
    for (const IndexLine& l : lines) {
        const auto q = queue.find(l.kind);
        if (q == queue.end()) continue;
        size_t& k = next[l.kind];
        size_t j = k;
        while (j < q->second.size() && !(q->second[j].nIndex == l.a && (l.b < 0 || q->second[j].nSub == l.b))) ++j;
        if (j == q->second.size()) continue;
        paired(l, q->second[j]);
        k = j + 1;
    }
}

}  // namespace

// The result points into `olds`, so that vector and its record lists must outlive the Pairing and
// not be changed meanwhile.
Pairing PairWithIndex(const std::vector<OldLibrary>& olds, const std::vector<IndexLine>& lines) {
    struct Queued {
        int16_t nIndex, nSub;
        OldSource source;
    };
    std::map<int, std::vector<Queued>> queue;
    // The queue is keyed by the library's kind and searched by the line's kind, so the two
    // numberings have to agree.
    for (const OldLibrary& lib : olds)
        for (const OldRecord& r : lib.records)
            if (r.Converts()) queue[lib.kind].push_back({r.nIndex, r.nSub, {&lib, &r}});
    Pairing p;
    PairLines(queue, lines, [&p](const IndexLine& l, const Queued& q) {
        // emplace leaves an existing entry alone, so the first line of an id keeps it and later
        // ones go to `refused`.
        if (!p.byId.emplace(std::make_pair(l.kind, l.id), q.source).second) p.refused.push_back({q.source, l.id});
    });
    return p;
}

int IndexKindOf(uint16_t wKind) {
    if (wKind == SYMKIND_POINT) return 1;
    if (wKind == SYMKIND_PATTERN) return 2;
    if (wKind == SYMKIND_LINESTYLE) return 3;
    return 0;
}

const OldSource* Pairing::Of(const orvane::StoredSymbol& sym) const {
    const auto it = byId.find({IndexKindOf(sym.head.wKind), sym.head.lID});
    return it == byId.end() ? nullptr : &it->second;
}

std::string RecordName(const OldLibrary& lib, const OldRecord& r) {
    if (lib.kind == MW_INPUT_LINES)
        return "style " + std::to_string(r.nIndex) + " sub-style " + std::to_string(r.nSub);
    return "record " + std::to_string(r.nIndex);
}

bool DecodeOldFiles(const std::vector<std::pair<MW_INPUT_KIND, std::string>>& inputs, uint64_t workLimit,
                    std::vector<OldLibrary>& olds, std::string& error) {
    olds.clear();
    // Sized once before decoding, so olds[i] belongs to inputs[i]; after a failure the entries
    // past the failing one are still empty.
    olds.resize(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        if (!DecodeOldLibrary(inputs[i].first, inputs[i].second, olds[i], workLimit)) {
            error = DecodeFailure(olds[i]);
            return false;
        }
    return true;
}

bool DescribeOldSources(const std::string& indexPath, const std::vector<std::pair<MW_INPUT_KIND, std::string>>& inputs,
                        uint64_t workLimit, OldOrigins& origins, std::string& error) {
    std::vector<IndexLine> lines;
    if (!ReadIndex(indexPath, lines, error)) return false;
    // Cleared only once the index has been read. A failure on an old file further down leaves
    // `origins` partly filled.
    origins = OldOrigins{};
    // A few bytes of each record that converts; the records themselves are
    // judged one at a time and not kept.
    std::map<int, std::vector<OldOrigin>> queue;
    for (size_t i = 0; i < inputs.size(); ++i) {
        OldLibrary lib;
        const auto keep = [&queue, &inputs, i](OldRecord&& r) {
            // Kind and id are placeholders until PairLines finds the index line; `i` is what later
            // leads to the file's name.
            if (r.Converts())
                queue[inputs[i].first].push_back(OldOrigin{0, 0, static_cast<uint32_t>(i), r.nIndex, r.nSub});
        };
        if (!WalkOldLibrary(inputs[i].first, inputs[i].second, lib, workLimit, keep)) {
            error = DecodeFailure(lib);
            return false;
        }
        // Both lists grow by one for each input, which keeps OldOrigin::input a valid index into
        // them.
        origins.files.push_back(BaseName(lib.path));
        origins.lineFiles.push_back(lib.kind == MW_INPUT_LINES);
    }
    PairLines(queue, lines, [&origins](const IndexLine& l, const OldOrigin& q) {
        OldOrigin o = q;
        o.kind = l.kind;
        o.id = l.id;
        origins.byId.push_back(o);
    });
    // The first line that names an id is the symbol the library holds.
    const auto before = [](const OldOrigin& a, const OldOrigin& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.id < b.id;
    };
    // The sort must be stable: std::unique keeps the first of equal neighbours, which is then the
    // one whose index line came first.
    std::stable_sort(origins.byId.begin(), origins.byId.end(), before);
    origins.byId.erase(std::unique(origins.byId.begin(), origins.byId.end(),
                                   [](const OldOrigin& a, const OldOrigin& b) { return a.kind == b.kind && a.id == b.id; }),
                       origins.byId.end());
    origins.byId.shrink_to_fit();
    return true;
}

// `origin` must come from these same `origins`, as its input number is used unchecked.
std::string OriginText(const OldOrigins& origins, const OldOrigin& origin) {
    std::string text = origins.files[origin.input];
    if (origins.lineFiles[origin.input])
        return text + " style " + std::to_string(origin.nIndex) + " sub-style " + std::to_string(origin.nSub);
    return text + " record " + std::to_string(origin.nIndex);
}

const OldOrigin* OriginOf(const OldOrigins& origins, const orvane::StoredSymbol& sym) {
    const int32_t kind = IndexKindOf(sym.head.wKind);
    // The search relies on the order by kind, then id, that DescribeOldSources leaves. lower_bound
    // gives the first entry not below the key, so with ids 4 and 9 a search for 6 lands on 9, and
    // the check below turns that into null.
    const auto it = std::lower_bound(origins.byId.begin(), origins.byId.end(), std::make_pair(kind, sym.head.lID),
                                     [](const OldOrigin& a, const std::pair<int32_t, int32_t>& k) {
                                         return a.kind != k.first ? a.kind < k.first : a.id < k.second;
                                     });
    return it == origins.byId.end() || it->kind != kind || it->id != sym.head.lID ? nullptr : &*it;
}
