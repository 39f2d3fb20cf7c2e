// The file layer's calls, built once on the back ends' primitives: each asks
// the failure points first, then the back end that the path belongs to.
#include "platform/Files.h"

#include "Backend.h"
#include "platform/Faults.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <new>
#include <thread>

namespace mwfs {
namespace {

// Picks the back end anew from each path. The File objects built below keep a plain pointer to
// what this returns and close through it, so a back end must outlive every File opened on it.
Backend& For(const std::string& path) {
    if (Backend* memory = MemoryBackendFor(path)) return *memory;
    return Native();
}

// No call of the layer throws: running out of memory inside one is a
// failure like any other (a clean-up after a commit must not fail by
// throwing). The reason fits the string's own room, so it needs no memory.
template <class F>
auto Guarded(F&& call) noexcept -> decltype(call()) {
    // Only bad_alloc becomes a Status. The function is noexcept, so another exception leaving
    // `call` ends the process. `call` must return Status or a Result, since the Status in the
    // handler has to convert to its return type.
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return Status(Errc::kSystem, "out of memory");
    }
}

Status Injected(const char* what) { return Status(Errc::kInjected, std::string(what) + " failed (injected failure)"); }

// A failed second name stands for a file system that makes none, the case
// that its callers must handle.
Status InjectedNoLinks() { return Status(Errc::kNoLinks, "the file system makes no second names (injected failure)"); }

// The tail of a name beside a target: kRandomChars that differ for every
// call in this process (and most likely from every other process's: a
// taken name is tried again), then kCheckChars derived from the whole name
// before them, the target's name and the marker included. Only the layer
// makes a name that ends so: a user's word of the right length from the
// same alphabet passes the check about once in two thousand million.
constexpr size_t kRandomChars = 8;
constexpr size_t kCheckChars = 6;
constexpr char kTailDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string RandomPart() {
    static std::atomic<uint64_t> counter{0};
    static const char anchor = 0;  // where the process's data lies differs from run to run
    uint64_t v = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    v ^= static_cast<uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id())) << 20;
    v ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&anchor)) << 8;
    v += 0x9E3779B97F4A7C15ull * ++counter;
    v ^= v >> 29;
    v *= 0xBF58476D1CE4E5B9ull;
    v ^= v >> 32;
    std::string part;
    for (size_t i = 0; i < kRandomChars; ++i) {
        part.push_back(kTailDigits[v % 36]);
        v /= 36;
    }
    return part;
}

// The check part for the name `head` (everything before it): FNV-1a over
// its bytes, mixed, in base 36; the same on every system and in every run.
std::string CheckPart(const char* head, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(head[i]);
        h *= 0x100000001b3ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    std::string part;
    for (size_t i = 0; i < kCheckChars; ++i) {
        part.push_back(kTailDigits[h % 36]);
        h /= 36;
    }
    return part;
}

// A new name: `prefix` (PrefixFor), a random part and its check part.
std::string NewNameFor(const std::string& prefix) {
    std::string name = prefix;
    name += RandomPart();
    name += CheckPart(name.data(), name.size());
    return name;
}

bool IsTailDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

// True when `name` is exactly `prefix` and a tail that NewNameFor makes.
bool HasExactTail(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + kRandomChars + kCheckChars || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < name.size(); ++i)
        if (!IsTailDigit(name[i])) return false;
    const size_t head = prefix.size() + kRandomChars;
    return name.compare(head, kCheckChars, CheckPart(name.data(), head)) == 0;
}

// Appended piece by piece: GCC 12 takes "." + NameOf(...) for an
// overlapping copy (-Wrestrict) when inlined.
std::string PrefixFor(const std::string& target, const char* marker) {
    // For a target named "a.txt" and the marker ".tmp" the prefix is ".a.txt.tmp". CreateBeside,
    // LinkBeside and FreeNameBeside build names from it, and ClearLeftBehind and NamedAsLeftBehind
    // find them by it, so a change here hides files that earlier runs left.
    std::string prefix = ".";
    prefix += NameOf(target);
    prefix += marker;
    return prefix;
}

}  // namespace

// ---- How paths are spelt ----

namespace {
thread_local bool t_utf8Paths = false;
}  // namespace

bool PathsInUtf8() noexcept { return t_utf8Paths; }

Utf8Paths::Utf8Paths(bool on) noexcept : m_before(t_utf8Paths) { t_utf8Paths = on; }

Utf8Paths::~Utf8Paths() { t_utf8Paths = m_before; }

// ---- Paths ----

std::string FolderOf(const std::string& path) { return For(path).FolderOf(path); }
std::string NameOf(const std::string& path) { return For(path).NameOf(path); }
// The folder chooses the back end, because a bare name does not tell where it belongs.
std::string Join(const std::string& folder, const std::string& name) { return For(folder).Join(folder, name); }
std::string AbsolutePath(const std::string& path) { return For(path).AbsolutePath(path); }
bool EndsInSeparator(const std::string& path) { return For(path).EndsInSeparator(path); }

// ---- Looking at a path ----

const char* KindNoun(FileKind kind) {
    // There is no default case; the return after the switch covers a value outside the enum.
    switch (kind) {
        case FileKind::Missing: return "missing";
        case FileKind::Regular: return "a plain file";
        // OpenForReading compares a back end's reason with this very text to recognise a folder,
        // so the wording is more than a message.
        case FileKind::Folder: return "a folder";
        case FileKind::Device: return "a device";
        case FileKind::Fifo: return "a named pipe";
        case FileKind::Socket: return "a socket";
        case FileKind::DanglingLink: return "a link to a file that does not exist";
        case FileKind::LinkLoop: return "a loop of links";
        case FileKind::Other: return "not a file that can be looked at";
    }
    return "unknown";
}

FileKind KindOf(const std::string& path) {
    if (mwfault::ShouldFail(mwfault::kLook)) return FileKind::Other;
    Backend& b = For(path);
    const Result<Stat> st = b.LookAtKind(path, true);
    if (st) return st->kind;
    if (st.Code() == Errc::kBadLink) return FileKind::LinkLoop;
    if (st.Code() != Errc::kMissing) return FileKind::Other;
    const Result<Stat> own = b.LookAtKind(path, false);
    return own && own->link ? FileKind::DanglingLink : FileKind::Missing;
}

bool IsPlainFileItself(const std::string& path) {
    if (mwfault::ShouldFail(mwfault::kLook)) return false;
    const Result<Stat> st = For(path).LookAtKind(path, false);
    return st && !st->link && st->kind == FileKind::Regular;
}

bool Exists(const std::string& path) {
    if (mwfault::ShouldFail(mwfault::kLook)) return false;
    return For(path).LookAtKind(path, false).Ok();
}

FileKey KeyOf(const std::string& path) {
    FileKey k;
    if (path.empty() || mwfault::ShouldFail(mwfault::kLook)) return k;
    Backend& b = For(path);
    if (const Result<Stat> st = b.Look(path, true)) {
        k.exists = k.known = true;
        k.regular = st->kind == FileKind::Regular;
        k.device = st->device;
        k.node = st->node;
        k.birth = st->birth;
        return k;
    }
    // A link whose target is missing still names something: treat it as there.
    k.exists = b.LookAtKind(path, false).Ok();
    const Result<Stat> folder = b.Look(b.FolderOf(path), true);
    if (!folder) return k;
    k.device = folder->device;
    k.node = folder->node;
    k.name = b.FoldName(b.NameOf(path));
    k.known = !k.exists;
    return k;
}

bool SameFile(const FileKey& a, const FileKey& b) {
    // `exists` must agree because a missing file's key borrows its folder's device and node; those
    // alone do not say whether the key means the folder or something in it.
    if (!a.known || !b.known || a.exists != b.exists) return false;
    return a.device == b.device && a.node == b.node && a.name == b.name;
}

std::string WhyNotOwnFile(const std::string& path, bool* othersMayWrite) {
    if (othersMayWrite != nullptr) *othersMayWrite = false;
    if (mwfault::ShouldFail(mwfault::kLook)) return "it cannot be looked at: " + Injected("look").Reason();
    const Result<Stat> st = For(path).LookAtKind(path, false);
    if (!st) return "it cannot be looked at: " + st.Reason();
    if (st->link) return "it is a link";
    if (st->kind != FileKind::Regular) return std::string("it is ") + KindNoun(st->kind);
    if (!st->ownOrRoot) return "it belongs to another user";
    if ((st->mode & 022) != 0) {
        if (othersMayWrite != nullptr) *othersMayWrite = true;
        return "others than its owner may write it";
    }
    return {};
}

Result<std::string> ResolveLinks(const std::string& path) {
    if (mwfault::ShouldFail(mwfault::kLook)) return Injected("looking at the path");
    Backend& b = For(path);
    const Result<Stat> own = b.LookAtKind(path, false);
    if (!own || !own->link) return path;
    Result<std::string> real = b.RealPath(path);
    if (real) return real;
    return Status(Errc::kBadLink, real.Code() == Errc::kBadLink ? "it is a loop of links"
                                                                 : "it is a link to a file that does not exist");
}

unsigned ModeForReplacing(const std::string& target) {
    Backend& b = For(target);
    if (const Result<Stat> st = b.LookAtKind(target, true); st && st->kind == FileKind::Regular) return st->mode & 0777;
    return b.NewFileMode();
}

// ---- Open files ----

File& File::operator=(File&& other) noexcept {
    // Without this test, assigning a file to itself would close it and then copy the cleared back
    // end, losing the open file.
    if (this != &other) {
        Close();
        m_backend = other.m_backend;
        m_handle = other.m_handle;
        // Clearing the back end is enough to mark `other` as closed, since IsOpen and Close look
        // at nothing else. Its destructor then leaves the handle to this object.
        other.m_backend = nullptr;
    }
    return *this;
}

Status File::Write(const void* data, size_t n) {
    if (!IsOpen()) return Status(Errc::kSystem, "the file is not open");
    // Asked once per call, before the loop, so a write counts as one however many pieces it takes,
    // and an injected failure leaves nothing written.
    if (mwfault::ShouldFail(mwfault::kWrite)) return Injected("write");
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        // Hands over at most 16 MiB at a time. A 40 MiB write goes out as 16, 16 and 8 MiB when
        // the back end takes each piece whole; after a short write the loop goes on from the first
        // byte not taken.
        const Result<size_t> wrote = m_backend->Write(m_handle, p, std::min<size_t>(n, size_t{1} << 24));
        if (!wrote) return wrote.GetStatus();
        // Zero bytes without an error would leave `n` as it is and keep the loop going for ever.
        if (*wrote == 0) return Status(Errc::kSystem, "nothing was written");
        p += *wrote;
        n -= *wrote;
    }
    return {};
}

Status File::WriteAt(uint64_t offset, const void* data, size_t n) {
    if (!IsOpen()) return Status(Errc::kSystem, "the file is not open");
    if (mwfault::ShouldFail(mwfault::kWrite)) return Injected("write");
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        // The offset has to advance together with `p` and `n`, or the next piece would land on top
        // of this one.
        const Result<size_t> wrote = m_backend->WriteAt(m_handle, offset, p, std::min<size_t>(n, size_t{1} << 24));
        if (!wrote) return wrote.GetStatus();
        if (*wrote == 0) return Status(Errc::kSystem, "nothing was written");
        p += *wrote;
        offset += *wrote;
        n -= *wrote;
    }
    return {};
}

Result<size_t> File::Read(void* data, size_t n) {
    if (!IsOpen()) return Status(Errc::kSystem, "the file is not open");
    if (mwfault::ShouldFail(mwfault::kRead)) return Injected("read");
    // May return fewer than `n` bytes before the end of the file, if only because of the 16 MiB
    // cap. Callers must loop until 0, as ReadWholeFile does.
    return m_backend->Read(m_handle, data, std::min<size_t>(n, size_t{1} << 24));
}

Result<size_t> File::ReadAt(uint64_t offset, void* data, size_t n) {
    if (!IsOpen()) return Status(Errc::kSystem, "the file is not open");
    if (mwfault::ShouldFail(mwfault::kRead)) return Injected("read");
    return m_backend->ReadAt(m_handle, offset, data, std::min<size_t>(n, size_t{1} << 24));
}

Result<size_t> File::ReadFullAt(uint64_t offset, void* data, size_t n) {
    char* p = static_cast<char*>(data);
    size_t done = 0;
    // Each round is a ReadAt of its own, which checks that the file is open and asks the failure
    // point again. So a 40 MiB read counts as at least three reads, where a 40 MiB Write counts as
    // one.
    while (done < n) {
        const Result<size_t> got = ReadAt(offset + done, p + done, n - done);
        if (!got) return got.GetStatus();
        // The end of the file is no failure: the count returned is then below `n`, and the caller
        // has to compare the two.
        if (*got == 0) break;
        done += *got;
    }
    return done;
}

void File::StartFlush(uint64_t offset, uint64_t n) {
    // Neither asks a failure point nor reports anything, because it promises nothing; whether the
    // bytes reached the disk is learned from Flush.
    if (IsOpen()) m_backend->StartFlush(m_handle, offset, n);
}

Status File::Flush() {
    if (!IsOpen()) return Status(Errc::kSystem, "the file is not open");
    if (mwfault::ShouldFail(mwfault::kFlush)) return Injected("flush");
    return m_backend->Flush(m_handle);
}

Result<uint64_t> File::Size() {
    if (!IsOpen()) return Status(Errc::kSystem, "the file is not open");
    // Counted as a look, not a read, so arming kRead alone does not touch it.
    if (mwfault::ShouldFail(mwfault::kLook)) return Injected("reading the file's size");
    return m_backend->Size(m_handle);
}

FileKey File::Key() {
    FileKey k;
    if (!IsOpen() || mwfault::ShouldFail(mwfault::kLook)) return k;
    const Result<Stat> st = m_backend->LookOpen(m_handle);
    if (!st) return k;
    k.exists = k.known = true;
    k.regular = st->kind == FileKind::Regular;
    k.device = st->device;
    k.node = st->node;
    k.birth = st->birth;
    return k;
}

Status File::Truncate(uint64_t size) {
    if (!IsOpen()) return Status(Errc::kSystem, "the file is not open");
    if (mwfault::ShouldFail(mwfault::kWrite)) return Injected("cutting the file");
    return m_backend->Truncate(m_handle, size);
}

Status File::SetMode(unsigned mode) {
    if (!IsOpen()) return Status(Errc::kSystem, "the file is not open");
    if (mwfault::ShouldFail(mwfault::kWrite)) return Injected("setting the file's permissions");
    return m_backend->SetMode(m_handle, mode);
}

void File::Close() {
    if (m_backend == nullptr) return;
    m_backend->Close(m_handle);
    // Clearing the back end makes a second Close, and the destructor after an explicit one, do
    // nothing. Otherwise the handle would be closed twice, perhaps after the system gave its
    // number to another file.
    m_backend = nullptr;
    m_handle = -1;
}

Result<File> OpenForReading(const std::string& path, Hold hold) {
    // Tested ahead of the failure point, so a call without a path is not counted.
    if (path.empty()) return Status(Errc::kMissing, "no path given");
    if (mwfault::ShouldFail(mwfault::kOpen)) return Injected("open");
    Backend& b = For(path);
    OpenMode mode;
    mode.hold = hold;
    Result<intptr_t> h = b.Open(path, mode);
    if (h) return File(&b, *h);
    // The back end gives one code for everything that is not a plain file; its reason text
    // separates a folder from the rest.
    if (h.Code() == Errc::kNotPlain)
        return Status(Errc::kNotPlain, h.Reason() == KindNoun(FileKind::Folder)
                                           ? "the path names a folder"
                                           : "it is not a plain file (a device, a pipe or a socket)");
    return h.GetStatus();
}

Result<File> OpenHeldForWriting(const std::string& path, bool create) {
    if (path.empty()) return Status(Errc::kMissing, "no path given");
    if (mwfault::ShouldFail(mwfault::kOpen)) return Injected("open");
    Backend& b = For(path);
    OpenMode mode;
    mode.write = true;
    mode.create = create;
    // One argument drives both flags: with `create` true a missing file is made and an existing
    // one emptied, with false neither is asked for.
    mode.truncate = create;
    mode.allowDevice = true;
    mode.hold = Hold::Exclusive;
    Result<intptr_t> h = b.Open(path, mode);
    if (!h) return h.GetStatus();
    return File(&b, *h);
}

Result<std::vector<uint8_t>> ReadWholeFile(const std::string& path, uint64_t limit) {
    const auto tooLarge = [limit] { return Status(Errc::kTooLarge, "larger than " + std::to_string(limit) + " bytes"); };
    if (path.empty()) return Status(Errc::kMissing, "no path given");
    if (mwfault::ShouldFail(mwfault::kOpen)) return Injected("open");
    Backend& b = For(path);
    Result<intptr_t> h = b.Open(path, OpenMode{});
    if (!h) {
        if (h.Code() == Errc::kNotPlain) return Status(Errc::kNotPlain, "it is " + h.Reason() + ", not a plain file");
        return h.GetStatus();
    }
    // From here the File owns the handle, so each return below closes it.
    File file(&b, *h);
    Result<uint64_t> size = file.Size();
    if (!size) return size.GetStatus();
    // Checked before the buffer is made, so that a huge file is refused without allocating its
    // size.
    if (*size > limit) return tooLarge();
    std::vector<uint8_t> bytes(static_cast<size_t>(*size));
    // The file may grow while it is read: read up to the limit and one byte
    // more, to tell a file that is too large.
    size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > limit) break;
            // At least doubles the buffer or adds 64 KiB, but stops at limit + 1. As `done` is at
            // most `limit` here, there is always room for one byte more, and Read is never asked
            // for zero bytes, which would look like the end. A file of 100000 bytes goes to 200000
            // to see the end; one of size 0 starts with 65536.
            bytes.resize(static_cast<size_t>(std::min<uint64_t>(limit + 1, std::max<size_t>(done * 2, done + 65536))));
        }
        const Result<size_t> got = file.Read(bytes.data() + done, bytes.size() - done);
        if (!got) return got.GetStatus();
        if (*got == 0) break;
        done += *got;
    }
    // With a limit of 10, a file that had 10 bytes when its size was taken and has grown since is
    // read up to byte 11, and refused here.
    if (done > limit) return tooLarge();
    // Drops the unused room that was added to find the end.
    bytes.resize(done);
    return bytes;
}

// ---- Files beside a target ----

namespace {

// The bits a file made in the place of one with `bits` (0: none to follow)
// is created with: those bits, and the owner's reading and writing while the
// run writes it, so that a read-only target's new file can still be opened
// again by its writer. Others never get more than the target gives them.
unsigned WorkingBits(unsigned bits) { return (bits & 0777) | 0600; }

// The permission bits of the plain file at `target`, or 0 when there is none
// (or the system keeps none).
unsigned BitsOf(Backend& b, const std::string& target) {
    const Result<Stat> st = b.LookAtKind(target, true);
    return st && st->kind == FileKind::Regular ? st->mode & 0777 : 0;
}

// A file just created with WorkingBits(bits) under the umask, given them
// exactly (the umask may have narrowed them); nothing when `bits` is 0.
void GiveBits(Backend& b, intptr_t h, unsigned bits) {
    if (bits != 0) b.SetMode(h, WorkingBits(bits)).Ignore();  // else it keeps the narrower bits
}

}  // namespace

Result<Created> CreateBeside(const std::string& target, const char* marker) {
    return Guarded([&]() -> Result<Created> {
        Backend& b = For(target);
        const std::string folder = b.FolderOf(target);
        const std::string prefix = PrefixFor(target, marker);
        // Never readable by more than the target is: its bits from the start.
        const unsigned bits = BitsOf(b, target);
        OpenMode mode;
        mode.write = true;
        mode.createNew = true;
        mode.noFollow = true;
        mode.hold = Hold::Exclusive;
        if (bits != 0) mode.createMode = WorkingBits(bits);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string path = b.Join(folder, NewNameFor(prefix));
            if (mwfault::ShouldFail(mwfault::kOpen)) return Injected("cannot create a file in the folder: create");
            Result<intptr_t> h = b.Open(path, mode);
            if (h) {
                GiveBits(b, *h, bits);
                return Created{File(&b, *h), std::move(path)};
            }
            if (h.Code() == Errc::kExists) continue;
            if (h.Code() == Errc::kNameTooLong) {
                const std::string name = b.NameOf(path);
                return Status(Errc::kNameTooLong, "cannot create a file in the folder: the temporary name " + name + " (" +
                                                      std::to_string(name.size()) +
                                                      " characters) is too long for it; a shorter name helps");
            }
            return Status(h.Code(), "cannot create a file in the folder: " + h.Reason());
        }
        return Status(Errc::kExists, "cannot create a file in the folder: no free name");
    });
}

std::string FreeNameBeside(const std::string& target, const char* marker) {
    Backend& b = For(target);
    const std::string folder = b.FolderOf(target);
    const std::string prefix = PrefixFor(target, marker);
    std::string path;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = b.Join(folder, NewNameFor(prefix));
        if (!b.LookAtKind(path, false).Ok()) break;
    }
    return path;
}

Result<File> CreateNew(const std::string& path, unsigned bits) {
    return Guarded([&]() -> Result<File> {
        if (mwfault::ShouldFail(mwfault::kOpen)) return Injected("create");
        Backend& b = For(path);
        OpenMode mode;
        mode.write = true;
        mode.createNew = true;
        mode.noFollow = true;
        mode.hold = Hold::Exclusive;
        bits &= 0777;
        if (bits != 0) mode.createMode = WorkingBits(bits);
        Result<intptr_t> h = b.Open(path, mode);
        if (!h) return h.GetStatus();
        GiveBits(b, *h, bits);
        return File(&b, *h);
    });
}

Result<std::string> LinkBeside(const std::string& target, const char* marker) {
    return Guarded([&]() -> Result<std::string> {
        Backend& b = For(target);
        const std::string folder = b.FolderOf(target);
        const std::string prefix = PrefixFor(target, marker);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string path = b.Join(folder, NewNameFor(prefix));
            if (mwfault::NoSecondNames() || mwfault::ShouldFail(mwfault::kLink)) return InjectedNoLinks();
            const Status linked = b.Link(target, path);
            if (linked) return path;
            if (linked.Code() != Errc::kExists) return linked;
        }
        return Status(Errc::kExists, "no free name");
    });
}

namespace {

// Removes the file `name` in `folder` unless a run holds it; kHeld when one
// does. `beforeRemoving` as ClearLeftBehind's.
Status ClearOne(Backend& b, const std::string& folder, const std::string& name,
                const std::function<bool(const std::string&)>& beforeRemoving) {
    const std::string path = b.Join(folder, name);
    if (mwfault::ShouldFail(mwfault::kOpen)) return {};
    OpenMode mode;
    mode.noFollow = true;
    mode.hold = Hold::Exclusive;
    // A live run holds its file exclusively: then it cannot be held here.
    Result<intptr_t> h = b.Open(path, mode);
    if (!h) {
        if (h.Code() == Errc::kHeld) return Status(Errc::kHeld, "another run is working on it now (it holds " + path + ")");
        return {};  // no plain file, or a link: not ours
    }
    File held(&b, *h);
    // Where open files cannot be read by another open or removed
    // (Windows), it is let go first: no run held it.
    if (!b.RenamesOpenFiles()) held.Close();
    if (beforeRemoving && !beforeRemoving(path)) return {};
    Remove(path).Ignore();  // what stays is cleared by the next run
    return {};
}

}  // namespace

Status ClearLeftBehind(const std::string& target, const char* marker, const std::string& own,
                       const std::function<bool(const std::string&)>& beforeRemoving) {
    Backend& b = For(target);
    const std::string folder = b.FolderOf(target);
    const std::string prefix = PrefixFor(target, marker);
    Result<std::vector<std::string>> names = NamesIn(folder, prefix);
    if (!names) return {};  // no folder to look in: nothing left behind
    const std::string ownName = own.empty() ? std::string() : b.NameOf(own);
    for (const std::string& name : *names) {
        if (name == ownName || b.Join(folder, name) == own) continue;
        if (!HasExactTail(name, prefix)) continue;  // a user's file, whatever it is called
        if (Status s = ClearOne(b, folder, name, beforeRemoving); !s) return s;
    }
    return {};
}

namespace {

// The files of one folder left for the targets whose names `wanted` takes.
Status ClearLeftBehindInFolder(const std::string& folder, const char* marker,
                               const std::function<bool(const std::string&)>& wanted) {
    const size_t markerLength = std::strlen(marker);
    const size_t tailLength = kRandomChars + kCheckChars;
    Backend& b = For(folder);
    Result<std::vector<std::string>> names = NamesIn(folder, ".");
    if (!names) return {};  // no folder to look in: nothing left behind
    for (const std::string& name : *names) {
        // "." + a target's name + marker + tail: the target's name is
        // what lies between the dot and the marker.
        if (name.size() <= 1 + markerLength + tailLength) continue;
        const size_t at = name.size() - tailLength - markerLength;
        if (name.compare(at, markerLength, marker) != 0) continue;
        if (!wanted(name.substr(1, at - 1))) continue;
        if (!HasExactTail(name, name.substr(0, at + markerLength))) continue;
        if (Status s = ClearOne(b, folder, name, {}); !s) return s;
    }
    return {};
}

}  // namespace

Status ClearLeftBehindOf(const std::vector<std::string>& targets, const char* marker) {
    return Guarded([&]() -> Status {
        // The targets' names by folder: each folder is listed once.
        std::map<std::string, std::set<std::string>> byFolder;
        for (const std::string& target : targets) byFolder[FolderOf(target)].insert(NameOf(target));
        for (const auto& entry : byFolder) {
            // A plain reference: clang's lambdas cannot capture a structured binding.
            const std::set<std::string>& wanted = entry.second;
            const Status s = ClearLeftBehindInFolder(
                entry.first, marker, [&wanted](const std::string& name) { return wanted.count(name) > 0; });
            if (!s) return s;
        }
        return Status();
    });
}

Status ClearLeftBehindIn(const std::string& folder, const char* marker,
                         const std::function<bool(const std::string&)>& wanted) {
    return Guarded([&]() -> Status { return ClearLeftBehindInFolder(folder, marker, wanted); });
}

bool NamedAsLeftBehind(const std::string& path, const std::string& target, const char* marker) {
    return HasExactTail(NameOf(path), PrefixFor(target, marker)) &&
           SameFile(KeyOf(FolderOf(path)), KeyOf(FolderOf(target)));
}

// ---- Changing names ----

Status Rename(const std::string& from, const std::string& to) {
    return Guarded([&]() -> Status {
        if (mwfault::ShouldFail(mwfault::kRename)) return Injected("rename");
        // The back end of `to` does the work; `from` is not checked for belonging to the same one.
        return For(to).Rename(from, to);
    });
}

Status RenameHeld(File& held, const std::string& from, const std::string& to) {
    return Guarded([&]() -> Status {
        if (mwfault::ShouldFail(mwfault::kRename)) {
            // The caller is promised a closed file after a failure too, so the injected one must
            // also let go.
            held.Close();
            return Injected("rename");
        }
        Backend& b = For(to);
        // Renamed while still held where the system allows, so that no other run
        // can take the name between the close and the rename.
        if (!b.RenamesOpenFiles()) held.Close();
        Status renamed = b.Rename(from, to);
        // Does nothing where the file was closed before the rename.
        held.Close();
        return renamed;
    });
}

Status Link(const std::string& existing, const std::string& link) {
    return Guarded([&]() -> Status {
        if (mwfault::NoSecondNames() || mwfault::ShouldFail(mwfault::kLink)) return InjectedNoLinks();
        // Makes one attempt at the exact name, and passes kExists on.
        return For(link).Link(existing, link);
    });
}

Status Remove(const std::string& path) {
    return Guarded([&]() -> Status {
        if (mwfault::ShouldFail(mwfault::kRemove)) return Injected("remove");
        return For(path).Remove(path);
    });
}

Status FlushFolder(const std::string& folder) {
    return Guarded([&]() -> Status {
        if (mwfault::ShouldFail(mwfault::kFolderFlush)) return Injected("flushing the folder");
        return For(folder).FlushFolder(folder);
    });
}

Result<std::vector<std::string>> NamesIn(const std::string& folder, const std::string& prefix) {
    if (mwfault::ShouldFail(mwfault::kLook)) return Injected("reading the folder");
    Result<std::vector<std::string>> all = For(folder).Names(folder);
    // The failure goes back as it came; ClearLeftBehind takes it as a folder with nothing to
    // clear.
    if (!all) return all;
    std::vector<std::string> names;
    for (std::string& name : *all)
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) names.push_back(std::move(name));
    // A name equal to the prefix is left out, since the test asks for at least one character more.
    return names;
}

// ---- Checks for messages ----

std::string WhyCannotOpenForWriting(const std::string& path) {
    if (path.empty()) return "no path given";
    Backend& b = For(path);
    if (const Result<Stat> st = b.LookAtKind(path, true); st && st->kind == FileKind::Folder) return "the path names a folder";
    OpenMode existing;
    existing.write = true;
    existing.allowDevice = true;
    existing.hold = Hold::Exclusive;
    Result<intptr_t> h = b.Open(path, existing);
    if (h) {
        b.Close(*h);
        return {};
    }
    if (h.Code() == Errc::kNotPlain) return "it is not a plain file (a device, a pipe or a socket)";
    if (h.Code() != Errc::kMissing) return h.Reason();
    OpenMode fresh;
    fresh.write = true;
    fresh.createNew = true;
    fresh.noFollow = true;
    h = b.Open(path, fresh);
    if (!h) return h.Code() == Errc::kMissing ? "the folder does not exist" : h.Reason();
    b.Close(*h);
    b.Remove(path).Ignore();
    return {};
}

}  // namespace mwfs
