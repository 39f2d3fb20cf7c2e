// The back end of in-memory files: a table of names, each naming a node
// (two names for one node after a Link), and a table of open handles. While
// a run is recorded, every change is also written down (Record), under the
// same lock, in the order it was made.
#include "platform/MemoryFiles.h"

#include "Backend.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace mwmem {
namespace {

// Serves paths that begin with "mem:" from tables in the process, behind the same interface as the
// system's files. Once Enable has run, MemoryBackendFor hands such a path the one shared backend.
// Open turns a name into a handle, and reads, writes and holds then go through that handle to the
// node, so they go on working when the name is renamed or removed. StartRecording copies the
// tables as a starting image, changes made through the backend's file calls are appended as ops,
// and StopRecording hands both over. One mutex guards the tables, the counters and the trace.
constexpr const char* kFolder = "mem:";
constexpr size_t kFolderLength = 4;

std::atomic<bool> g_enabled{false};

// The contents and the holds belong to the node, not to a name, so two linked names share both. An
// exclusive hold and shared holds never stand together, because Open grants either only when the
// other is absent.
struct Node {
    std::vector<uint8_t> bytes;
    uint64_t id = 0;
    unsigned shared = 0;     // holds of readers
    bool exclusive = false;  // held by a writer
};

// The shared pointer keeps the node alive after its last name is gone. Each open has its own
// position, and remembers its hold so that Close can give back exactly that one.
struct OpenFile {
    std::shared_ptr<Node> node;
    size_t pos = 0;
    mwfs::Hold hold = mwfs::Hold::None;
};

using mwfs::Errc;
using mwfs::Result;
using mwfs::Status;

Status Missing() { return Status(Errc::kMissing, "no such in-memory file"); }

class MemoryBackend final : public mwfs::Backend {
public:
    std::string FolderOf(const std::string&) override { return kFolder; }
    // Cuts the four characters of the prefix: "mem:a.bin" gives "a.bin". A path without the prefix
    // is taken as a bare name already.
    std::string NameOf(const std::string& path) override {
        return path.compare(0, kFolderLength, kFolder) == 0 ? path.substr(kFolderLength) : path;
    }
    std::string Join(const std::string&, const std::string& name) override { return kFolder + name; }
    bool EndsInSeparator(const std::string& path) override { return path == kFolder; }
    std::string AbsolutePath(const std::string& path) override { return path; }
    std::string FoldName(const std::string& name) override { return name; }

    // The flag is ignored, as no name here is a symbolic link. The node's id serves as file number
    // and birth time, so linked names look like one file, and a file created anew under an old
    // name looks like a different one.
    Result<mwfs::Stat> Look(const std::string& path, bool) override {
        std::lock_guard<std::mutex> hold(m_lock);
        mwfs::Stat st;
        st.device = 0;
        if (path == kFolder) {
            st.kind = mwfs::FileKind::Folder;
            return st;
        }
        const auto it = m_names.find(path);
        if (it == m_names.end()) return Missing();
        st.kind = mwfs::FileKind::Regular;
        st.node = it->second->id;
        st.birth = it->second->id;  // never given again
        st.size = it->second->bytes.size();
        st.mode = 0644;
        return st;
    }
    Result<std::string> RealPath(const std::string& path) override { return path; }
    unsigned NewFileMode() override { return 0644; }

    // The checks run in a fixed order: existence first, then creation, then holds, and emptying
    // last. A refused open therefore leaves the bytes of an existing file as they were.
    Result<intptr_t> Open(const std::string& path, const mwfs::OpenMode& m) override {
        std::lock_guard<std::mutex> hold(m_lock);
        if (path == kFolder) return Status(Errc::kNotPlain, mwfs::KindNoun(mwfs::FileKind::Folder));
        auto it = m_names.find(path);
        if (it != m_names.end() && m.createNew) return Status(Errc::kExists, "the in-memory file exists");
        if (it == m_names.end()) {
            if (!m.create && !m.createNew) return Missing();
            // Ids start at 1, which leaves 0 free to mean "no node" in the op that Remove records.
            // A node made here has no holds yet, so the check below cannot refuse it and leave a
            // stray name behind.
            auto node = std::make_shared<Node>();
            node->id = ++m_nextId;
            it = m_names.emplace(path, std::move(node)).first;
            Record(mwmem::Op::kName, it->second->id, path);
        }
        Node& node = *it->second;
        // Holds as flock's: an exclusive hold refuses every other hold, a
        // shared one the exclusive; an open that takes no hold is never refused.
        if ((m.hold != mwfs::Hold::None && node.exclusive) || (m.hold == mwfs::Hold::Exclusive && node.shared > 0))
            return Status(Errc::kHeld, "another program holds it open");
        if (m.hold == mwfs::Hold::Exclusive) node.exclusive = true;
        if (m.hold == mwfs::Hold::Shared) ++node.shared;
        // For a kSize op the last argument, which Record stores as the offset, is the new length.
        if (m.truncate) {
            node.bytes.clear();
            Record(mwmem::Op::kSize, node.id, {}, 0);
        }
        // Handles count up from 1 and are not reused, so a closed handle stays unknown to Find
        // instead of reaching a later file.
        const intptr_t h = ++m_nextHandle;
        m_open[h] = OpenFile{it->second, 0, m.hold};
        return h;
    }
    Result<size_t> Read(intptr_t h, void* data, size_t n) override {
        std::lock_guard<std::mutex> hold(m_lock);
        OpenFile* f = Find(h);
        if (f == nullptr) return Status(Errc::kSystem, "not an open in-memory file");
        const std::vector<uint8_t>& bytes = f->node->bytes;
        // The position can lie past the end when another handle has cut the file, and testing that
        // first keeps the subtraction from wrapping. With 10 bytes, position 8 and n = 5, two
        // bytes come back; the next read gives 0.
        const size_t got = f->pos >= bytes.size() ? 0 : std::min(n, bytes.size() - f->pos);
        if (got > 0) std::memcpy(data, bytes.data() + f->pos, got);
        f->pos += got;
        return got;
    }
    Result<size_t> ReadAt(intptr_t h, uint64_t offset, void* data, size_t n) override {
        std::lock_guard<std::mutex> hold(m_lock);
        OpenFile* f = Find(h);
        if (f == nullptr) return Status(Errc::kSystem, "not an open in-memory file");
        const std::vector<uint8_t>& bytes = f->node->bytes;
        // The offset is compared at its full 64 bits, so the cast is reached only for a value
        // below the vector's size. The handle's position is neither used nor moved.
        const size_t got = offset >= bytes.size() ? 0 : std::min<size_t>(n, bytes.size() - static_cast<size_t>(offset));
        if (got > 0) std::memcpy(data, bytes.data() + offset, got);
        return got;
    }
    Result<size_t> Write(intptr_t h, const void* data, size_t n) override {
        std::lock_guard<std::mutex> hold(m_lock);
        OpenFile* f = Find(h);
        if (f == nullptr) return Status(Errc::kSystem, "not an open in-memory file");
        std::vector<uint8_t>& bytes = f->node->bytes;
        // Grows the file only when the write passes its end: 10 bytes, position 8 and n = 5 make
        // 13. Where the position lies beyond the end, resize fills the gap with zeros.
        if (bytes.size() < f->pos + n) bytes.resize(f->pos + n);
        std::memcpy(bytes.data() + f->pos, data, n);
        RecordWrite(f->node->id, f->pos, data, n);
        f->pos += n;
        return n;
    }
    // Like Write, but leaves the position alone, so a header can be patched while sequential
    // writing goes on at the end.
    Result<size_t> WriteAt(intptr_t h, uint64_t offset, const void* data, size_t n) override {
        std::lock_guard<std::mutex> hold(m_lock);
        OpenFile* f = Find(h);
        if (f == nullptr) return Status(Errc::kSystem, "not an open in-memory file");
        std::vector<uint8_t>& bytes = f->node->bytes;
        const size_t at = static_cast<size_t>(offset);
        if (bytes.size() < at + n) bytes.resize(at + n);
        std::memcpy(bytes.data() + at, data, n);
        RecordWrite(f->node->id, at, data, n);
        return n;
    }
    // The bytes are in the node as soon as they are written, so the only effect is a mark in the
    // trace that separates earlier writes from later ones.
    Status Flush(intptr_t h) override {
        std::lock_guard<std::mutex> hold(m_lock);
        OpenFile* f = Find(h);
        if (f == nullptr) return Status(Errc::kSystem, "not an open in-memory file");
        Record(mwmem::Op::kFlush, f->node->id);
        return {};
    }
    void StartFlush(intptr_t, uint64_t, uint64_t) override {}
    Result<uint64_t> Size(intptr_t h) override {
        std::lock_guard<std::mutex> hold(m_lock);
        OpenFile* f = Find(h);
        if (f == nullptr) return Status(Errc::kSystem, "not an open in-memory file");
        return static_cast<uint64_t>(f->node->bytes.size());
    }
    // Gives the same id that Look gives for a path to this node, which lets an open file be
    // matched with a name.
    Result<mwfs::Stat> LookOpen(intptr_t h) override {
        std::lock_guard<std::mutex> hold(m_lock);
        OpenFile* f = Find(h);
        if (f == nullptr) return Status(Errc::kSystem, "not an open in-memory file");
        mwfs::Stat st;
        st.kind = mwfs::FileKind::Regular;
        st.node = st.birth = f->node->id;
        st.size = f->node->bytes.size();
        st.mode = 0644;
        return st;
    }
    Status Truncate(intptr_t h, uint64_t size) override {
        std::lock_guard<std::mutex> hold(m_lock);
        OpenFile* f = Find(h);
        if (f == nullptr) return Status(Errc::kSystem, "not an open in-memory file");
        // A larger size extends the file with zeros. Only this handle's position moves to the new
        // end; other handles on the node keep theirs.
        f->node->bytes.resize(static_cast<size_t>(size));
        f->pos = static_cast<size_t>(size);
        Record(mwmem::Op::kSize, f->node->id, {}, size);
        return {};
    }
    Status SetMode(intptr_t, unsigned) override { return {}; }
    void Close(intptr_t h) override {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto it = m_open.find(h);
        if (it == m_open.end()) return;
        // The hold must be given back before the entry is erased, since the entry is what says
        // which hold it was and may own the last reference to the node.
        if (it->second.hold == mwfs::Hold::Exclusive) it->second.node->exclusive = false;
        if (it->second.hold == mwfs::Hold::Shared) --it->second.node->shared;
        m_open.erase(it);
    }

    Status Rename(const std::string& from, const std::string& to) override {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto it = m_names.find(from);
        if (it == m_names.end()) return Missing();
        // This copy keeps the node alive while neither name refers to it. A file already at the
        // new name loses that name, but handles open on it still reach its bytes.
        std::shared_ptr<Node> node = it->second;
        m_names.erase(it);
        if (m_recording) {
            mwmem::Op op;
            op.kind = mwmem::Op::kRename;
            op.node = node->id;
            op.name = to;
            op.from = from;
            m_trace.ops.push_back(std::move(op));
        }
        m_names[to] = std::move(node);
        return {};
    }
    // Handles refer to nodes and not to names, so a rename does not disturb them.
    bool RenamesOpenFiles() override { return true; }
    Status Link(const std::string& existing, const std::string& link) override {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto it = m_names.find(existing);
        if (it == m_names.end()) return Missing();
        if (m_names.count(link) != 0) return Status(Errc::kExists, "the in-memory file exists");
        m_names[link] = it->second;
        Record(mwmem::Op::kName, it->second->id, link);
        return {};
    }
    Status Remove(const std::string& path) override {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_names.erase(path) == 0) return Missing();
        // Node 0 records that the name now leads nowhere. The node itself lives on while another
        // name or an open handle refers to it.
        Record(mwmem::Op::kName, 0, path);
        return {};
    }
    Status FlushFolder(const std::string&) override {
        std::lock_guard<std::mutex> hold(m_lock);
        Record(mwmem::Op::kFolderFlush, 0);
        return {};
    }
    // There is a single folder, so its argument is ignored and all names are returned, without the
    // "mem:" prefix.
    Result<std::vector<std::string>> Names(const std::string&) override {
        std::lock_guard<std::mutex> hold(m_lock);
        std::vector<std::string> names;
        for (const auto& [path, node] : m_names) names.push_back(path.substr(kFolderLength));
        return names;
    }

    // The table, for the calls of MemoryFiles.h.
    void Put(const std::string& path, const uint8_t* data, size_t size, bool append) {
        std::lock_guard<std::mutex> hold(m_lock);
        // Indexing adds an empty pointer for a new name, filled in just below. An existing node is
        // reused, so its id stays and linked names and open handles see the new bytes.
        std::shared_ptr<Node>& node = m_names[path];
        if (!node) {
            node = std::make_shared<Node>();
            node->id = ++m_nextId;
        }
        if (!append) node->bytes.clear();
        node->bytes.insert(node->bytes.end(), data, data + size);
    }
    bool Get(const std::string& path, std::vector<uint8_t>& bytes) {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto it = m_names.find(path);
        if (it == m_names.end()) return false;
        bytes = it->second->bytes;
        return true;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_names.clear();
    }

    mwmem::Image Capture() {
        std::lock_guard<std::mutex> hold(m_lock);
        return CaptureHeld();
    }
    // Rebuilds the table from an image in two passes, nodes first and then names, so that names
    // with one id share one node again, as they did after a Link.
    void Install(const mwmem::Image& image) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_names.clear();
        std::map<uint64_t, std::shared_ptr<Node>> nodes;
        for (const auto& [id, bytes] : image.nodes) {
            auto node = std::make_shared<Node>();
            node->id = id;
            node->bytes = bytes;
            nodes[id] = std::move(node);
            // Keeps the counter at or above the installed ids: after an image with nodes 3 and 7,
            // the next new file gets at least 8, never the number of a file already there.
            m_nextId = std::max(m_nextId, id);
        }
        for (const auto& [path, id] : image.names) {
            std::shared_ptr<Node>& node = nodes[id];
            if (!node) {  // a name of a file with no bytes in the image: an empty one
                node = std::make_shared<Node>();
                node->id = id;
                m_nextId = std::max(m_nextId, id);
            }
            m_names[path] = node;
        }
    }
    void StartRecording() {
        std::lock_guard<std::mutex> hold(m_lock);
        // Image and recording flag are set under one lock, so no change falls between them.
        // CaptureHeld is used because Capture would lock the mutex a second time, which std::mutex
        // does not allow.
        m_trace = mwmem::Trace{CaptureHeld(), {}};
        m_recording = true;
    }
    mwmem::Trace StopRecording() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_recording = false;
        return std::move(m_trace);
    }

private:
    // The caller must hold m_lock. Nodes are found through their names, so a file that is only
    // held open, with no name left, is not in the image. Linked names yield one node entry.
    mwmem::Image CaptureHeld() {
        mwmem::Image image;
        for (const auto& [path, node] : m_names) {
            image.names[path] = node->id;
            image.nodes[node->id] = node->bytes;
        }
        return image;
    }
    // Appends one op when recording, else does nothing. The caller must hold m_lock, which is what
    // makes the order of the ops the order of the changes.
    void Record(mwmem::Op::Kind kind, uint64_t node, const std::string& name = {}, uint64_t offset = 0) {
        if (!m_recording) return;
        mwmem::Op op;
        op.kind = kind;
        op.node = node;
        op.name = name;
        op.offset = offset;
        m_trace.ops.push_back(std::move(op));
    }
    void RecordWrite(uint64_t node, uint64_t offset, const void* data, size_t n) {
        if (!m_recording) return;
        mwmem::Op op;
        op.kind = mwmem::Op::kWrite;
        op.node = node;
        op.offset = offset;
        // The op takes its own copy of the data, because the caller's buffer may change and later
        // writes may overwrite the node.
        op.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        m_trace.ops.push_back(std::move(op));
    }

    // Returns null for an unknown handle. The pointer may be used only while m_lock is held, since
    // a Close on another thread could erase the entry.
    OpenFile* Find(intptr_t h) {
        const auto it = m_open.find(h);
        return it == m_open.end() ? nullptr : &it->second;
    }

    std::mutex m_lock;
    std::map<std::string, std::shared_ptr<Node>> m_names;
    std::map<intptr_t, OpenFile> m_open;
    intptr_t m_nextHandle = 0;
    uint64_t m_nextId = 0;
    bool m_recording = false;
    mwmem::Trace m_trace;
};

MemoryBackend& Backend() {
    // Built on first use and kept until the process ends, so the pointers that MemoryBackendFor
    // gives out stay valid in open files.
    static MemoryBackend backend;
    return backend;
}

}  // namespace

void Enable() { g_enabled.store(true); }

bool IsMemoryPath(const char* path) {
    // Until Enable is called, a path such as "mem:x" is left to the system. Relaxed order is
    // enough because the flag guards no other data; the tables have their own lock.
    return g_enabled.load(std::memory_order_relaxed) && path != nullptr && std::strncmp(path, kFolder, kFolderLength) == 0;
}

void Put(const std::string& path, const uint8_t* data, size_t size) { Backend().Put(path, data, size, false); }
void Append(const std::string& path, const void* data, size_t size) {
    Backend().Put(path, static_cast<const uint8_t*>(data), size, true);
}
bool Get(const std::string& path, std::vector<uint8_t>& bytes) { return Backend().Get(path, bytes); }
// A missing name is no failure here, so the status is dropped on purpose.
void Remove(const std::string& path) { Backend().Remove(path).Ignore(); }
void Clear() { Backend().Clear(); }

Image Capture() { return Backend().Capture(); }
void Install(const Image& image) { Backend().Install(image); }
void StartRecording() { Backend().StartRecording(); }
Trace StopRecording() { return Backend().StopRecording(); }

}  // namespace mwmem

namespace mwfs {

Backend* MemoryBackendFor(const std::string& path) {
    return mwmem::IsMemoryPath(path) ? &mwmem::Backend() : nullptr;
}

}  // namespace mwfs
