// Old library files held in memory under small integer handles.
#include "oldfile/OldFile.h"

#include "platform/Crew.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

// An old file's bytes. The buffer is not zero-filled (every byte of it up to
// `size` was read from the file), and the largest one closed is kept for the
// next open of about its size, so that inputs of about one size (a
// migration's point-symbol and pattern files) reuse the memory of the first.
struct Bytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    size_t capacity = 0;
};

// The kept buffer when it fits `need` bytes without holding much more (a
// larger one would only add to the memory of the conversion that follows);
// otherwise an empty one, and the kept buffer is freed.
Bytes TakeSpare(Bytes& spare, size_t need) {
    Bytes b = std::move(spare);
    spare = Bytes{};
    if (b.capacity < need || b.capacity - need > need / 8 + 65536) b = Bytes{};
    return b;
}

// A fresh buffer's room: its file and a little more, so that a next file a
// little larger fits too (the room past the file is never touched unless
// read into: it adds address space, not memory in use).
size_t WithRoom(size_t need) {
    constexpr size_t kMostRoom = size_t{4} << 20;
    return need + std::min(need / 16, kMostRoom);
}

// Room for `n` bytes, keeping the first `keep`; throws std::bad_alloc.
void Reserve(Bytes& b, size_t n, size_t keep) {
    if (n <= b.capacity) return;
    std::unique_ptr<uint8_t[]> grown(new uint8_t[n]);  // not zero-filled: read over at once
    if (keep > 0) std::memcpy(grown.get(), b.data.get(), keep);
    b.data = std::move(grown);
    b.capacity = n;
}

// Parts of a file read at once are at least this large.
constexpr uint64_t kPartBytes = uint64_t{4} << 20;

// Reads the first `size` bytes of the file into `into` in up to `readers`
// parts at once. Returns how many leading bytes are read, in file order:
// a part that came short (the file shrank meanwhile) ends them, and what
// follows it is left to the caller's plain read; a part that failed gives
// its failure when every part before it came whole.
mwfs::Result<size_t> ReadInParts(mwfs::File& file, uint8_t* into, uint64_t size, int readers, mwcrew::Crew* crew) {
    const uint64_t parts = std::min<uint64_t>(static_cast<uint64_t>(readers), size / kPartBytes);
    if (parts < 2) return size_t{0};
    const uint64_t step = (size + parts - 1) / parts;
    struct Part {
        uint64_t from = 0;
        size_t want = 0;
        mwfs::Result<size_t> got = size_t{0};
    };
    std::vector<Part> part(static_cast<size_t>(parts));
    for (size_t k = 0; k < part.size(); ++k) {
        part[k].from = step * k;
        part[k].want = static_cast<size_t>(std::min(step, size - part[k].from));
    }
    const auto read = [&](Part& p) { p.got = file.ReadFullAt(p.from, into + p.from, p.want); };
    // The parts after the first on threads of the crew (or their own), the
    // first here; a part no thread could be had for is read here.
    {
        mwcrew::JobGroup partReads(crew);
        std::vector<size_t> here;
        for (size_t k = 1; k < part.size(); ++k) {
            if (!partReads.Start([&read, &part, k] { read(part[k]); })) here.push_back(k);
        }
        for (const size_t k : here) read(part[k]);
        read(part[0]);
        partReads.Wait();
    }
    size_t done = 0;
    for (const Part& p : part) {
        if (!p.got) return p.got.GetStatus();
        done += *p.got;
        if (*p.got < p.want) break;
    }
    return done;
}

bool ReadWhole(const char* path, Bytes& spare, Bytes& out, std::string& reason, int readers, mwcrew::Crew* crew) {
    const auto fail = [&reason](const mwfs::Status& s) {
        reason = s.Code() == mwfs::Errc::kNotPlain ? "not a regular file"
                 : s.Code() == mwfs::Errc::kTooLarge ? "larger than 2 GiB"
                                                       : s.Reason();
        return false;
    };
    mwfs::Result<mwfs::File> opened = mwfs::OpenForReading(path);
    if (!opened) return fail(opened.GetStatus());
    mwfs::File& file = *opened;
    const mwfs::Result<uint64_t> size = file.Size();
    if (!size) return fail(size.GetStatus());
    const uint64_t limit = mwfs::kMaxFileBytes;
    if (*size > limit) return fail(mwfs::Status(mwfs::Errc::kTooLarge, "too large"));
    // One byte more than the size, to see the end of the file in the same
    // pass; a file that grows while it is read is read on up to the limit.
    out = TakeSpare(spare, static_cast<size_t>(*size) + 1);
    out.size = 0;
    if (out.capacity == 0) Reserve(out, WithRoom(static_cast<size_t>(*size) + 1), 0);
    if (readers > 1) {
        const mwfs::Result<size_t> parts = ReadInParts(file, out.data.get(), *size, readers, crew);
        if (!parts) return fail(parts.GetStatus());
        out.size = *parts;
    }
    for (;;) {
        if (out.size == out.capacity) {
            if (out.size > limit) break;
            const size_t grown = static_cast<size_t>(std::min<uint64_t>(limit + 1, uint64_t{out.size} * 2));
            Reserve(out, grown, out.size);
        }
        const mwfs::Result<size_t> got = file.ReadAt(out.size, out.data.get() + out.size, out.capacity - out.size);
        if (!got) return fail(got.GetStatus());
        if (*got == 0) break;
        out.size += *got;
    }
    if (out.size > limit) return fail(mwfs::Status(mwfs::Errc::kTooLarge, "too large"));
    return true;
}

}  // namespace

struct OldFiles::Table {
    std::map<HFILE, Bytes> files;
    Bytes spare;
    HFILE nextHandle = 1;
};

OldFiles::OldFiles() : m_table(std::make_unique<Table>()) {}
OldFiles::~OldFiles() = default;

HFILE OldFiles::Open(const char* pszPath, std::string* pReason, int nReaders, mwcrew::Crew* crew) {
    std::string reason;
    if (pszPath == nullptr || *pszPath == '\0') {
        if (pReason) *pReason = "no path given";
        return HFILE_ERROR;
    }
    Bytes bytes;
    if (!ReadWhole(pszPath, m_table->spare, bytes, reason, nReaders, crew)) {
        if (pReason) *pReason = reason;
        return HFILE_ERROR;
    }
    Table& t = *m_table;
    while (t.files.count(t.nextHandle) != 0) t.nextHandle = (t.nextHandle == 0x7fffffff) ? 1 : t.nextHandle + 1;
    const HFILE h = t.nextHandle;
    t.files[h] = std::move(bytes);
    t.nextHandle = (t.nextHandle == 0x7fffffff) ? 1 : t.nextHandle + 1;
    return h;
}

void OldFiles::Close(HFILE hFile) {
    Table& t = *m_table;
    auto it = t.files.find(hFile);
    if (it == t.files.end()) return;
    // The larger buffer is kept for the next open.
    if (it->second.capacity > t.spare.capacity) t.spare = std::move(it->second);
    t.files.erase(it);
}

void OldFiles::ReleaseSpare(mwcrew::JobGroup* group) {
    Bytes spare = std::move(m_table->spare);
    m_table->spare = Bytes{};
    if (group == nullptr || !spare.data) return;
    // A large buffer takes the system a while to take back: that is done
    // beside the caller, when a job can be had for it.
    uint8_t* data = spare.data.release();
    try {
        if (group->Start([data] { delete[] data; })) return;
    } catch (...) {
        delete[] data;
        throw;
    }
    delete[] data;
}

OldFileBytes OldFiles::View(HFILE hFile) const {
    const auto it = m_table->files.find(hFile);
    if (it == m_table->files.end()) return {nullptr, 0};
    return {it->second.data.get(), it->second.size};
}
