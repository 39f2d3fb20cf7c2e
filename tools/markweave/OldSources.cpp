// The old sources of a library's symbols: the index file read as the
// lookups read it, and its lines paired with the old records.
#include "tools/markweave/OldSources.h"

#include "platform/Files.h"
#include "symindex/IndexReader.h"

std::string BaseName(const std::string& p) {
    const size_t k = p.find_last_of("/\\");
    return k == std::string::npos ? p : p.substr(k + 1);
}

bool ReadIndex(const std::string& path, std::vector<IndexLine>& lines, std::string& error) {
    IndexPieceReader reader(path.c_str());
    if (!reader.IsOpen()) {
        error = "cannot open the index file " + path + ": " + reader.OpenError();
        return false;
    }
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
        if (k == 1 || k == 2) {
            lines.push_back({k, ReadIndexNumber(a), -1, ReadIndexNumber(fields.Value())});
        } else if (k == 3 && fields.Leading(b)) {
            lines.push_back({3, ReadIndexNumber(a), ReadIndexNumber(b), ReadIndexNumber(fields.Value())});
        }
    }
    if (reader.Failed()) {
        error = "cannot read the index file " + path;
        return false;
    }
    return true;
}

Pairing PairWithIndex(const std::vector<OldLibrary>& olds, const std::vector<IndexLine>& lines) {
    std::map<int, std::vector<OldSource>> queue;
    for (const OldLibrary& lib : olds)
        for (const OldRecord& r : lib.records)
            if (r.Converts()) queue[lib.kind].push_back({&lib, &r});
    std::map<int, size_t> next;
    Pairing p;
    for (const IndexLine& l : lines) {
        std::vector<OldSource>& q = queue[l.kind];
        size_t& k = next[l.kind];
        size_t j = k;
        while (j < q.size() && !(q[j].rec->nIndex == l.a && (l.b < 0 || q[j].rec->nSub == l.b))) ++j;
        if (j == q.size()) continue;
        if (!p.byId.emplace(std::make_pair(l.kind, l.id), q[j]).second) p.refused.push_back({q[j], l.id});
        k = j + 1;
    }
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
    std::vector<OldLibrary> olds;
    if (!DecodeOldFiles(inputs, workLimit, olds, error)) return false;
    const Pairing pairing = PairWithIndex(olds, lines);
    origins.clear();
    for (const auto& [key, source] : pairing.byId)
        origins[key] = OldOrigin{BaseName(source.lib->path) + " " + RecordName(*source.lib, *source.rec),
                                 static_cast<size_t>(source.lib - olds.data())};
    return true;
}

const OldOrigin* OriginOf(const OldOrigins& origins, const orvane::StoredSymbol& sym) {
    const auto it = origins.find({IndexKindOf(sym.head.wKind), sym.head.lID});
    return it == origins.end() ? nullptr : &it->second;
}
