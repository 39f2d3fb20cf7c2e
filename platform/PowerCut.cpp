// The crash states of in-memory files.
#include "platform/PowerCut.h"

#include <algorithm>
#include <set>

namespace mwmem {
namespace {

// Data and name changes are told apart because different flushes put them on disk: a flush of the
// file for its bytes and size, a flush of the folder for names.
bool IsData(const Op& op) { return op.kind == Op::kWrite || op.kind == Op::kSize; }
bool IsName(const Op& op) { return op.kind == Op::kName || op.kind == Op::kRename; }

// How a change is applied to a state.
enum class Keep { kDrop, kWhole, kZeros, kHalf };

// Changes that are not on disk, in the order they were made: runs of data
// changes to one file in a row are one.
struct Change {
    // Positions in Trace::ops, rising and never empty; Describe and the merging in CrashStates
    // rely on front() and back().
    std::vector<size_t> ops;
    bool data = false;
};

// A name for the file `node` in messages: the last name it had in the trace.
std::string NameOfNode(const Trace& trace, uint64_t node) {
    std::string name;
    for (const auto& [path, id] : trace.before.names)
        if (id == node) name = path;
    // Runs after the names from before the trace, so a later name or rename wins. The name may
    // have been removed since; it serves messages only.
    for (const Op& op : trace.ops)
        if ((op.kind == Op::kName || op.kind == Op::kRename) && op.node == node) name = op.name;
    return name.empty() ? "file " + std::to_string(node) : name;
}

std::string Describe(const Trace& trace, const Change& c) {
    const Op& first = trace.ops[c.ops.front()];
    if (c.data) {
        size_t bytes = 0;
        for (size_t i : c.ops) bytes += trace.ops[i].bytes.size();
        return std::to_string(c.ops.size()) + " write(s) of " + std::to_string(bytes) + " bytes to " +
               NameOfNode(trace, first.node);
    }
    if (first.kind == Op::kRename) return "the rename of " + first.from + " to " + first.name;
    // For a kName change, node 0 stands for a removal; the rename has already been dealt with
    // above.
    if (first.node == 0) return "the removal of " + first.name;
    return "the name " + first.name + " of " + NameOfNode(trace, first.node);
}

// Replays changes onto a copy of the image from before the trace. Apply has to be called in trace
// order, and Done comes last and once, since it moves the image out.
class Applier {
public:
    explicit Applier(const Trace& trace) : m_image(trace.before) {}

    void Apply(const Op& op, Keep keep, size_t halfOf = 0) {
        if (keep == Keep::kDrop) return;
        switch (op.kind) {
            case Op::kName:
                if (op.node == 0) {
                    m_image.names.erase(op.name);
                } else {
                    m_image.names[op.name] = op.node;
                    // The lookup creates the bytes only when the node has none yet, so a second
                    // name for an existing file leaves its content alone.
                    m_image.nodes[op.node];  // a new file is empty
                }
                break;
            case Op::kRename:
                // The node's bytes stay where they are. If its writes were dropped but the rename
                // kept, the new name leads to an empty file, as can happen after a real power cut.
                m_image.names.erase(op.from);
                m_image.names[op.name] = op.node;
                m_image.nodes[op.node];
                break;
            case Op::kWrite: {
                std::vector<uint8_t>& bytes = m_image.nodes[op.node];
                const size_t at = static_cast<size_t>(op.offset);
                size_t n = op.bytes.size();
                if (keep == Keep::kHalf) n = std::min(n, halfOf);
                // Growing fills with zeros: a file of 4 bytes with 2 written at offset 10 becomes
                // 12 long, with zeros from 4 to 9. With kZeros the copy below is left out, so the
                // newly grown part stays zero while bytes that were there before keep their
                // values.
                if (bytes.size() < at + n) bytes.resize(at + n);  // zeros where nothing came
                if (keep != Keep::kZeros) std::copy(op.bytes.begin(), op.bytes.begin() + static_cast<std::ptrdiff_t>(n),
                                                    bytes.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            }
            case Op::kSize:
                m_image.nodes[op.node].resize(static_cast<size_t>(op.offset));
                break;
            case Op::kFlush:
            case Op::kFolderFlush:
                break;
        }
    }

    Image Done() {
        // Files that no name names are gone.
        std::set<uint64_t> named;
        // Collects nodes and not names, as a file with two names must survive the loss of one.
        // Writes kept for a file whose name was dropped end here as well.
        for (const auto& [path, id] : m_image.names) named.insert(id);
        for (auto it = m_image.nodes.begin(); it != m_image.nodes.end();)
            it = named.count(it->first) != 0 ? std::next(it) : m_image.nodes.erase(it);
        return std::move(m_image);
    }

private:
    Image m_image;
};

}  // namespace

// The places worth cutting at: just before each flush, when the most is still at risk, and the
// end. An index i means that changes 0 to i-1 were made, so a write, its flush, a rename and a
// folder flush give 1, 3 and 4.
std::vector<size_t> FlushBoundaries(const Trace& trace) {
    std::vector<size_t> at;
    for (size_t i = 0; i < trace.ops.size(); ++i)
        if (trace.ops[i].kind == Op::kFlush || trace.ops[i].kind == Op::kFolderFlush) at.push_back(i);
    at.push_back(trace.ops.size());
    return at;
}

// Splits the changes before `at` into those surely on disk and those still pending, then builds
// the images a cut could leave: pending changes kept up to a point, one of them missing, or the
// last one torn. It samples the possible states instead of trying each subset.
std::vector<CrashState> CrashStates(const Trace& trace, size_t at) {
    at = std::min(at, trace.ops.size());
    // On disk: a data change that a flush of its file follows, a name that a
    // flush of the folder follows (before the cut).
    std::vector<bool> onDisk(at, false);
    std::set<uint64_t> flushedLater;
    bool folderFlushedLater = false;
    // Goes backwards so that the flushes already seen are those that come later. For write, flush,
    // write to one file, the last write is pending and the first is on disk.
    for (size_t i = at; i-- > 0;) {
        const Op& op = trace.ops[i];
        if (op.kind == Op::kFlush) flushedLater.insert(op.node);
        if (op.kind == Op::kFolderFlush) folderFlushedLater = true;
        if (IsData(op)) onDisk[i] = flushedLater.count(op.node) != 0;
        if (IsName(op)) onDisk[i] = folderFlushedLater;
    }
    std::vector<Change> changes;
    for (size_t i = 0; i < at; ++i) {
        const Op& op = trace.ops[i];
        if (onDisk[i] || (!IsData(op) && !IsName(op))) continue;
        // Only the latest pending change can take in another write. Pending writes to A, A, B and
        // A make three changes, while a flush or a change already on disk in between does not
        // split a run.
        if (IsData(op) && !changes.empty() && changes.back().data &&
            trace.ops[changes.back().ops.back()].node == op.node) {
            changes.back().ops.push_back(i);
            continue;
        }
        Change c;
        c.data = IsData(op);
        c.ops.push_back(i);
        changes.push_back(std::move(c));
    }
    // Which change each op belongs to.
    std::vector<size_t> changeOf(at, SIZE_MAX);
    for (size_t c = 0; c < changes.size(); ++c)
        for (size_t i : changes[c].ops) changeOf[i] = c;

    std::vector<CrashState> states;
    // `keep(c)`: how change c goes; `torn`: the change torn, with `tear`.
    const auto make = [&](const auto& kept, size_t torn, Keep tear, std::string how) {
        // Each state is replayed from the start, so a dropped change is missing beneath the later
        // ones instead of being undone afterwards.
        Applier a(trace);
        size_t half = 0;
        if (torn != SIZE_MAX && tear == Keep::kHalf) {
            // The half is counted over the whole run and used up in order. Writes of 30 and 70
            // bytes leave 50: the first goes in whole, the second with its first 20 bytes. With 60
            // and 40, the first gets 50 and the second is dropped.
            for (size_t i : changes[torn].ops) half += trace.ops[i].bytes.size();
            half /= 2;
        }
        for (size_t i = 0; i < at; ++i) {
            const size_t c = changeOf[i];
            if (c == SIZE_MAX) {
                if (onDisk[i]) a.Apply(trace.ops[i], Keep::kWhole);
                continue;
            }
            if (c == torn) {
                if (tear == Keep::kHalf) {
                    const size_t n = trace.ops[i].bytes.size();
                    // A change of size has no bytes to halve and is applied in full, even when the
                    // half is used up.
                    a.Apply(trace.ops[i], half > 0 || trace.ops[i].kind == Op::kSize ? Keep::kHalf : Keep::kDrop, half);
                    half -= std::min(half, n);
                } else {
                    a.Apply(trace.ops[i], tear);
                }
                continue;
            }
            a.Apply(trace.ops[i], kept(c) ? Keep::kWhole : Keep::kDrop);
        }
        Image image = a.Done();
        // Different choices often end in the same files; only the first is kept, with its
        // description.
        for (const CrashState& s : states)
            if (s.image == image) return;
        states.push_back(CrashState{std::move(image), std::move(how)});
    };
    const size_t n = changes.size();
    const std::string of = " of the " + std::to_string(n) + " changes not on disk";
    // With k = 0 only what is on disk remains; with k = n nothing is lost.
    for (size_t k = 0; k <= n; ++k)
        make([k](size_t c) { return c < k; }, SIZE_MAX, Keep::kWhole,
             k == n ? "all" + of : "the first " + std::to_string(k) + of);
    for (size_t k = 2; k <= n; ++k)
        for (size_t j = 0; j + 1 < k; ++j)
            make([j, k](size_t c) { return c < k && c != j; }, SIZE_MAX, Keep::kWhole,
                 (k == n ? "all" : "the first " + std::to_string(k)) + of + " but " + Describe(trace, changes[j]));
    for (size_t j = 0; j < n; ++j) {
        // Names are not torn: a rename or removal happens as a whole or not at all.
        if (!changes[j].data) continue;
        const auto before = [j](size_t c) { return c < j; };
        make(before, j, Keep::kZeros,
             "the first " + std::to_string(j) + of + ", then " + Describe(trace, changes[j]) + " as zeros");
        make(before, j, Keep::kHalf,
             "the first " + std::to_string(j) + of + ", then half of " + Describe(trace, changes[j]));
    }
    return states;
}

}  // namespace mwmem
