// The commit of a migration's files and its journal.
#include "converter/Commit.h"

#include "platform/LeftBehind.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace mwcommit {
namespace {

// The largest journal read back: paths from the root of any length fit.
constexpr uint64_t kMaxJournalBytes = uint64_t{1} << 20;
constexpr const char* kHead = "markweave journal 2\n";
constexpr const char* kEnd = "end\n";

// ---- Writing ----

void PutString(std::string& out, const std::string& s) {
    out += std::to_string(s.size());
    out += ':';
    out += s;
}

void PutIdentity(std::string& out, const Identity& id) {
    out += id.exists ? "1 " : "0 ";
    out += std::to_string(id.device);
    out += ' ';
    out += std::to_string(id.node);
    out += ' ';
    out += std::to_string(id.birth);
}

// The line, after the end mark, that tells that the backup of the `i`-th
// file is the copy `copy`.
std::string CopyLine(size_t i, const Identity& copy) {
    std::string out = "copy ";
    out += std::to_string(i);
    out += ' ';
    PutIdentity(out, copy);
    out += '\n';
    return out;
}

// ---- Reading: a cursor that tells a text cut short from one that is wrong ----

enum class Read { kOk, kCut, kBad };

class Cursor {
public:
    explicit Cursor(const std::string& text) : m_text(text) {}

    bool AtEnd() const { return m_pos == m_text.size(); }
    // The exact text `s`.
    Read Literal(const char* s) {
        const size_t n = std::strlen(s);
        const size_t have = std::min(n, m_text.size() - m_pos);
        if (m_text.compare(m_pos, have, s, have) != 0) return Read::kBad;
        if (have < n) return Read::kCut;
        m_pos += n;
        return Read::kOk;
    }
    // A decimal number of at most 20 digits, ended by `end`.
    Read Number(uint64_t& v, char end) {
        v = 0;
        size_t digits = 0;
        for (;;) {
            if (AtEnd()) return Read::kCut;
            const char c = m_text[m_pos];
            if (c == end && digits > 0) {
                ++m_pos;
                return Read::kOk;
            }
            if (c < '0' || c > '9' || digits == 20) return Read::kBad;
            const uint64_t next = v * 10 + static_cast<uint64_t>(c - '0');
            if (next / 10 != v) return Read::kBad;  // beyond 64 bits
            v = next;
            ++digits;
            ++m_pos;
        }
    }
    Read Identity_(Identity& id, char end) {
        uint64_t exists = 0;
        if (Read r = Number(exists, ' '); r != Read::kOk) return r;
        if (exists > 1) return Read::kBad;
        id.exists = exists == 1;
        if (Read r = Number(id.device, ' '); r != Read::kOk) return r;
        if (Read r = Number(id.node, ' '); r != Read::kOk) return r;
        return Number(id.birth, end);
    }
    // A length-prefixed string, then `end`.
    Read String(std::string& s, char end) {
        uint64_t n = 0;
        if (Read r = Number(n, ':'); r != Read::kOk) return r;
        if (n > m_text.size() - m_pos) return Read::kCut;
        s.assign(m_text, m_pos, static_cast<size_t>(n));
        m_pos += static_cast<size_t>(n);
        if (AtEnd()) return Read::kCut;
        if (m_text[m_pos] != end) return Read::kBad;
        ++m_pos;
        return Read::kOk;
    }
    Read Char(char& c) {
        if (AtEnd()) return Read::kCut;
        c = m_text[m_pos++];
        return Read::kOk;
    }

private:
    const std::string& m_text;
    size_t m_pos = 0;
};

// ---- Paths in the journal ----

bool IsSeparator(char c) {
#if defined(_WIN32)
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// The names of a path, without empty ones and ".", and whether it begins at
// a root (on Windows also a drive, kept as its first name).
std::vector<std::string> NamesOf(const std::string& path, bool& fromRoot) {
    std::vector<std::string> names;
    fromRoot = !path.empty() && IsSeparator(path[0]);
    size_t at = 0;
#if defined(_WIN32)
    if (path.size() >= 2 && path[1] == ':') {
        fromRoot = true;
        names.push_back(path.substr(0, 2));
        at = 2;
    }
#endif
    while (at < path.size()) {
        size_t end = at;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        std::string name = path.substr(at, end - at);
        if (!name.empty() && name != ".") names.push_back(std::move(name));
        at = end + 1;
    }
    return names;
}

// The path from the folder `folder` to `path`, made from their names alone
// (both from the root, or both from the working folder); empty where there
// is none (another drive, a ".." that cannot be undone by name).
std::string PathFromFolder(const std::string& folder, const std::string& path) {
    bool folderFromRoot = false, pathFromRoot = false;
    const std::vector<std::string> from = NamesOf(folder, folderFromRoot);
    const std::vector<std::string> to = NamesOf(path, pathFromRoot);
    if (folderFromRoot != pathFromRoot) return {};
    size_t same = 0;
    while (same < from.size() && same < to.size() && from[same] == to[same] && from[same] != "..") ++same;
#if defined(_WIN32)
    if (folderFromRoot && same == 0) return {};  // another drive
#endif
    std::string out;
    for (size_t i = same; i < from.size(); ++i) {
        if (from[i] == "..") return {};  // up from a name unknown here
        out += "..";
        out += '/';
    }
    for (size_t i = same; i < to.size(); ++i) {
        out += to[i];
        if (i + 1 < to.size()) out += '/';
    }
    return out;
}

// `path` as the journal beside `library` holds it: its name where it lies in
// the library's folder, else its path from that folder (which stays short
// however long the path from the root is, and which the journal's reader
// follows from where the journal lies), else, where no such path leads to
// it (another drive, a folder reached through a link), its path from the
// root. Each is taken only where it is seen to name the same file.
std::string JournalPathOf(const std::string& path, const std::string& library) {
    const std::string libraryFolder = mwfs::FolderOf(library);
    // The same folder by its spelling needs no look at it (on Windows each
    // look at a file's identity asks the volume's driver).
    const std::string pathFolder = mwfs::FolderOf(path);
    if (pathFolder == libraryFolder || mwfs::SameFile(mwfs::KeyOf(pathFolder), mwfs::KeyOf(libraryFolder)))
        return mwfs::NameOf(path);
    const mwfs::FileKey key = mwfs::KeyOf(path);
    for (const bool fromRoot : {false, true}) {
        const std::string folder = fromRoot ? mwfs::AbsolutePath(libraryFolder) : libraryFolder;
        const std::string there = fromRoot ? mwfs::AbsolutePath(path) : path;
        const std::string relative = PathFromFolder(folder, there);
        if (!relative.empty() && mwfs::SameFile(mwfs::KeyOf(mwfs::Join(libraryFolder, relative)), key)) return relative;
    }
    return mwfs::AbsolutePath(path);
}

// A path read from the journal at `journal`, as a path to use: one from the
// root as it is, others from the journal's folder.
std::string PathFromJournal(const std::string& stored, const std::string& journal) {
    if (stored.empty()) return stored;
    bool fromRoot = false;
    NamesOf(stored, fromRoot);
    if (fromRoot) return stored;
    return mwfs::Join(mwfs::FolderOf(journal), stored);
}

const char* Noun(char role) {
    switch (role) {
        case 'I': return "index file";
        case 'R': return "report";
        default: return "library";
    }
}

// Copies the file at `from` into the new file `to`, flushed, with the bits
// of `from` from its creation on.
mwfs::Status CopyInto(const std::string& from, const std::string& to) {
    mwfs::Result<mwfs::File> in = mwfs::OpenForReading(from);
    if (!in) return in.GetStatus();
    mwfs::Result<mwfs::File> out = mwfs::CreateNew(to, mwfs::ModeForReplacing(from));
    if (!out) return out.GetStatus();
    std::vector<char> buf(size_t{1} << 20);
    for (;;) {
        const mwfs::Result<size_t> got = in->Read(buf.data(), buf.size());
        if (!got) return got.GetStatus();
        if (*got == 0) break;
        if (mwfs::Status wrote = out->Write(buf.data(), *got); !wrote) return wrote;
    }
    if (mwfs::Status mode = out->SetMode(mwfs::ModeForReplacing(from)); !mode) return mode;
    return out->Flush();
}

// Removes a file of the commit's own; one that is not there (a backup not
// made yet) is as good as removed.
bool RemovedOrMissing(const std::string& path) {
    const mwfs::Status removed = mwfs::Remove(path);
    return removed || removed.Code() == mwfs::Errc::kMissing;
}

}  // namespace

Identity IdentityOf(const std::string& path) {
    const mwfs::FileKey key = mwfs::KeyOf(path);
    if (!key.exists || !key.known) return {};
    return Identity{true, key.device, key.node, key.birth};
}

bool operator==(const Identity& a, const Identity& b) {
    return a.exists == b.exists && (!a.exists || (a.device == b.device && a.node == b.node && a.birth == b.birth));
}

bool Proves(const Identity& recorded, const Identity& now) {
    return recorded.exists && recorded.birth != 0 && recorded == now;
}

// ---- The journal ----

std::string EncodeJournal(const Journal& journal) {
    std::string out = kHead;
    for (const JournalFile& f : journal.files) {
        out += "file ";
        out += f.role;
        out += ' ';
        PutIdentity(out, f.before);
        out += ' ';
        PutIdentity(out, f.after);
        out += ' ';
        PutString(out, f.path);
        out += ' ';
        PutString(out, f.backup);
        out += '\n';
    }
    out += kEnd;
    for (size_t i = 0; i < journal.files.size(); ++i)
        if (journal.files[i].copy.exists) out += CopyLine(i, journal.files[i].copy);
    return out;
}

JournalText DecodeJournal(const std::string& written, Journal& journal, std::string& why) {
    journal.files.clear();
    // What a power cut leaves of a journal whose writes were not yet on the
    // disk: its text up to some point, then zeros (or nothing). Its end
    // counts as cut there; the journal is never flushed in between.
    const size_t last = written.find_last_not_of('\0');
    const std::string text = last == std::string::npos ? std::string() : written.substr(0, last + 1);
    Cursor c(text);
    const auto result = [&why](Read r, const char* what) {
        if (r == Read::kCut) return JournalText::kCut;
        why = std::string("it holds no journal (") + what + ")";
        return JournalText::kUnreadable;
    };
    if (Read r = c.Literal(kHead); r != Read::kOk) return result(r, "its first line");
    for (;;) {
        if (c.AtEnd()) return JournalText::kCut;
        const Read end = c.Literal(kEnd);
        if (end == Read::kOk) break;
        if (end == Read::kCut) return JournalText::kCut;
        if (Read r = c.Literal("file "); r != Read::kOk) return result(r, "a line that is no file");
        JournalFile f;
        if (Read r = c.Char(f.role); r != Read::kOk) return result(r, "a file's role");
        if (f.role != 'L' && f.role != 'R' && f.role != 'I') return result(Read::kBad, "a file's role");
        if (Read r = c.Literal(" "); r != Read::kOk) return result(r, "a file's role");
        if (Read r = c.Identity_(f.before, ' '); r != Read::kOk) return result(r, "the file before");
        if (Read r = c.Identity_(f.after, ' '); r != Read::kOk) return result(r, "the new file");
        if (Read r = c.String(f.path, ' '); r != Read::kOk) return result(r, "a path");
        if (Read r = c.String(f.backup, '\n'); r != Read::kOk) return result(r, "a backup");
        journal.files.push_back(std::move(f));
    }
    if (journal.files.size() < 2 || journal.files.front().role != 'L')
        return result(Read::kBad, "no library and file after it");
    // The copies made for backups, each added once it was made. The last
    // may be cut (the kill came while it was written): that copy is not
    // known to be one.
    while (!c.AtEnd()) {
        const Read r = c.Literal("copy ");
        if (r == Read::kCut) break;
        if (r != Read::kOk) return result(r, "text after its end");
        uint64_t i = 0;
        Identity copy;
        Read got = c.Number(i, ' ');
        if (got == Read::kOk) got = c.Identity_(copy, '\n');
        if (got == Read::kCut) break;
        if (got != Read::kOk || i + 1 >= journal.files.size() || journal.files[static_cast<size_t>(i)].backup.empty() ||
            !copy.exists)
            return result(Read::kBad, "a copy's line");
        journal.files[static_cast<size_t>(i)].copy = copy;
    }
    return JournalText::kWhole;
}

// ---- Recovery ----

namespace {

// Whether the files at `a` and `b` hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b) {
    mwfs::Result<mwfs::File> fa = mwfs::OpenForReading(a);
    mwfs::Result<mwfs::File> fb = mwfs::OpenForReading(b);
    if (!fa || !fb) return false;
    std::vector<char> ba(size_t{1} << 16), bb(ba.size());
    for (uint64_t at = 0;;) {
        const mwfs::Result<size_t> ga = fa->ReadFullAt(at, ba.data(), ba.size());
        const mwfs::Result<size_t> gb = fb->ReadFullAt(at, bb.data(), bb.size());
        if (!ga || !gb || *ga != *gb || std::memcmp(ba.data(), bb.data(), *ga) != 0) return false;
        if (*ga < ba.size()) return true;
        at += *ga;
    }
}

// Where a journal's file stands now.
enum class State {
    kNew,     // it is the file the killed run made, beyond doubt
    kBefore,  // it is the file that was there before the run (or none, where there was none)
    kOther,   // neither
};

State StateOf(const JournalFile& f) {
    const Identity now = IdentityOf(f.path);
    if (Proves(f.after, now)) return State::kNew;
    if (f.before.exists ? Proves(f.before, now) : !now.exists && !mwfs::Exists(f.path)) return State::kBefore;
    // The copy that a recovery cut short already put back: its bytes are the
    // earlier file's (it was whole and on the disk before the journal named
    // it).
    if (f.before.exists && Proves(f.copy, now)) return State::kBefore;
    return State::kOther;
}

// Finishes or undoes the killed run whose journal is at `path`; true when
// the journal may go.
bool RecoverOne(const std::string& path, const std::string& library, const std::string& shownLibrary,
                Recovery& r) {
    const auto keep = [&](const std::string& why) {
        r.failed = mwfs::Status(mwfs::Errc::kSystem, "a run on it was killed and left the journal " + path +
                                                         ", which could not be finished (" + why +
                                                         "); it is kept: remove it once the library and its "
                                                         "files are as they should be");
        return false;
    };
    const auto ignored = [&](const std::string& why) {
        r.warnings.push_back("the journal " + path + " beside the library " + shownLibrary + " " + why +
                             "; it is kept, and nothing was done on its account");
        return false;
    };
    // Only a journal that a run of this user (or root's) can have written
    // is acted on: another user's names files that are not theirs to
    // remove.
    bool othersMayWrite = false;
    const std::string distrust = mwfs::WhyNotOwnFile(path, &othersMayWrite);
    if (!distrust.empty() && !othersMayWrite) return ignored("is not taken (" + distrust + ")");
    mwfs::Result<std::vector<uint8_t>> bytes = mwfs::ReadWholeFile(path, kMaxJournalBytes);
    Journal journal;
    std::string why;
    JournalText read = JournalText::kUnreadable;
    if (bytes)
        read = DecodeJournal(std::string(bytes->begin(), bytes->end()), journal, why);
    else
        why = bytes.Reason();
    if (!distrust.empty()) {
        // The run's own file, which others may write: only one that names
        // nothing (the kill came before its text, and before it was made
        // its owner's alone) goes.
        if (read == JournalText::kCut && journal.files.empty()) return true;
        return ignored("is not taken (" + distrust + ")");
    }
    for (JournalFile& f : journal.files) {
        f.path = PathFromJournal(f.path, path);
        f.backup = PathFromJournal(f.backup, path);
    }
    if (read == JournalText::kCut) {
        // Killed before it was on the disk: nothing it names was made yet.
        for (const JournalFile& f : journal.files)
            if (!f.backup.empty() && mwfs::Exists(f.backup))
                return keep("it is cut short, yet the backup " + f.backup + " that it names is there");
        return true;
    }
    if (read == JournalText::kUnreadable) return ignored("cannot be read (" + why + ")");

    // What it may name: the library first, then other files, each once,
    // none of them a link, each backup named as one beside its file.
    if (!mwfs::SameFile(mwfs::KeyOf(journal.files.front().path), mwfs::KeyOf(library)))
        return keep("it is the journal of another library");
    for (size_t i = 0; i < journal.files.size(); ++i) {
        const JournalFile& f = journal.files[i];
        const std::string what = std::string(Noun(f.role)) + " " + f.path;
        if (i > 0 && (f.role == 'L' || mwfs::SameFile(mwfs::KeyOf(f.path), mwfs::KeyOf(library))))
            return keep("it names the library as its " + what);
        for (size_t j = 0; j < i; ++j)
            if (mwfs::SameFile(mwfs::KeyOf(f.path), mwfs::KeyOf(journal.files[j].path)))
                return keep("it names " + f.path + " twice");
        if (mwfs::Exists(f.path) && !mwfs::IsPlainFileItself(f.path))
            return keep("its " + what + " is no plain file of its own (a link, a folder, ...)");
        if (f.backup.empty()) continue;
        if (i + 1 == journal.files.size() || !mwfs::NamedAsLeftBehind(f.backup, f.path, mwfs::kBackupMarker))
            return keep("its backup " + f.backup + " is not named as a backup of its " + what);
        if (mwfs::Exists(f.backup) && !mwfs::IsPlainFileItself(f.backup))
            return keep("its backup " + f.backup + " is no plain file of its own");
    }
    // Where the file system keeps no birth times, a file number given again
    // cannot be told from the file that had it: nothing is proved.
    for (const JournalFile& f : journal.files)
        if ((f.before.exists && f.before.birth == 0) || (f.after.exists && f.after.birth == 0))
            return keep("the file system of its " + std::string(Noun(f.role)) + " " + f.path +
                        " keeps no birth times, so its files cannot be told from ones made since");

    // A backup goes where it is the killed run's beyond doubt: a second name
    // of the earlier file or the copy that the journal names, or, where the
    // earlier file is still in place, a copy of the same bytes (made, but
    // killed before its line was on the disk).
    const auto removeBackup = [&](const JournalFile& f, bool earlierInPlace) -> std::string {
        if (f.backup.empty() || !mwfs::Exists(f.backup)) return {};
        const Identity b = IdentityOf(f.backup);
        if (!Proves(f.before, b) && !Proves(f.copy, b) && !(earlierInPlace && SameBytes(f.backup, f.path)))
            return "the backup " + f.backup + " is not the one it made; it is left as it is";
        if (mwfs::Status gone = mwfs::Remove(f.backup); !gone)
            return "the backup " + f.backup + " cannot be removed: " + gone.Reason();
        // Its removal on the disk before the journal's, which alone tells of it.
        mwfs::FlushFolder(mwfs::FolderOf(f.backup)).Ignore();
        return {};
    };

    // Whether the killed run got past its point of commit is told by its
    // last file alone: where that cannot be looked at (its folder gone),
    // nothing is judged and nothing done.
    const JournalFile& last = journal.files.back();
    if (!mwfs::KeyOf(last.path).known)
        return keep("its " + std::string(Noun(last.role)) + " " + last.path + " cannot be looked at");
    if (StateOf(last) == State::kNew) {
        // Past the point of commit: every file went in; the backups go.
        for (const JournalFile& f : journal.files)
            if (const std::string failed = removeBackup(f, false); !failed.empty()) return keep(failed);
        return true;
    }
    // Short of it. The files go in in order, and a run that fails takes
    // them back last first: the first one found as it was before tells
    // that the run put in none from there on. Those are not touched (a file
    // that another run made since in the place of one named here is not the
    // killed run's); the ones before it go back, last first.
    std::vector<State> states;
    size_t untouched = journal.files.size() - 1;
    for (size_t i = 0; i + 1 < journal.files.size(); ++i) {
        states.push_back(StateOf(journal.files[i]));
        if (states[i] == State::kBefore) {
            untouched = i;
            break;
        }
    }
    std::vector<std::string> undone;  // what was put right, last file first
    for (size_t i = untouched; i-- > 0;) {
        const JournalFile& f = journal.files[i];
        if (states[i] != State::kNew)
            return keep("the " + std::string(Noun(f.role)) + " " + f.path +
                        " is neither the one it replaced nor the one it made; it is left as it is");
        if (!f.backup.empty()) {
            const Identity b = IdentityOf(f.backup);
            if (!Proves(f.before, b) && !Proves(f.copy, b))
                return keep("the backup " + f.backup + " of the " + Noun(f.role) + " " + f.path +
                            (mwfs::Exists(f.backup) ? " is not the one it made" : " is gone"));
            if (mwfs::Status back = mwfs::Rename(f.backup, f.path); !back)
                return keep("the " + std::string(Noun(f.role)) + " " + f.path + " cannot be put back: " + back.Reason());
            mwfs::FlushFolder(mwfs::FolderOf(f.path)).Ignore();
            undone.push_back(f.role == 'L' ? "the library it replaced is back" : "its report " + f.path + " is as it was");
        } else if (!f.before.exists) {
            if (mwfs::Status gone = mwfs::Remove(f.path); !gone)
                return keep("the " + std::string(Noun(f.role)) + " " + f.path + " it made cannot be removed: " +
                            gone.Reason());
            mwfs::FlushFolder(mwfs::FolderOf(f.path)).Ignore();
            undone.push_back(f.role == 'L' ? "the library it made is removed" : "its report " + f.path + " is removed");
        } else {
            return keep("no backup of the " + std::string(Noun(f.role)) + " " + f.path);
        }
    }
    for (size_t i = untouched; i + 1 < journal.files.size(); ++i) {
        const JournalFile& f = journal.files[i];
        const bool earlierInPlace = StateOf(f) == State::kBefore;
        const std::string failed = removeBackup(f, earlierInPlace);
        if (failed.empty()) continue;
        // Where the earlier file is in place, the journal has nothing left
        // to put back: a backup it cannot prove its own (a copy cut short
        // by a power cut before the journal's line of it was on the disk)
        // is left as it is, and goes only as a left-behind file of the exact
        // form that no run holds.
        if (!earlierInPlace) return keep(failed);
    }
    if (!undone.empty()) {
        std::string said;
        for (size_t i = undone.size(); i-- > 0;) {
            if (!said.empty()) said += "; ";
            said += undone[i];
        }
        r.warnings.push_back("a run on " + shownLibrary + " was killed after it saved the library and before its " +
                             Noun(last.role) + " " + last.path + " went in place; " + said +
                             ", so that the two match again");
    }
    return true;
}

}  // namespace

Recovery RecoverKilledRuns(const std::string& library, const std::string& shownLibrary) {
    Recovery r;
    const mwfs::Status cleared =
        mwfs::ClearLeftBehind(library, mwfs::kJournalMarker, {}, [&](const std::string& journal) {
            const bool done = RecoverOne(journal, library, shownLibrary, r);
            if (!done) r.kept = true;
            return done;
        });
    if (!cleared) {
        r.failed = cleared;
        r.kept = true;
    }
    return r;
}

// ---- Reading a committed pair ----

namespace {

// The journal that lies beside `library` now, or empty.
std::string JournalBeside(const std::string& library) {
    std::string prefix = ".";
    prefix += mwfs::NameOf(library);
    prefix += mwfs::kJournalMarker;
    const mwfs::Result<std::vector<std::string>> names = mwfs::NamesIn(mwfs::FolderOf(library), prefix);
    if (!names || names->empty()) return {};
    return mwfs::Join(mwfs::FolderOf(library), names->front());
}

mwfs::Status ReadAll(mwfs::File& file, std::vector<uint8_t>& bytes) {
    const mwfs::Result<uint64_t> size = file.Size();
    if (!size) return size.GetStatus();
    if (*size > mwfs::kMaxFileBytes)
        return mwfs::Status(mwfs::Errc::kTooLarge, "larger than " + std::to_string(mwfs::kMaxFileBytes) + " bytes");
    bytes.resize(static_cast<size_t>(*size));
    const mwfs::Result<size_t> got = file.ReadFullAt(0, bytes.data(), bytes.size());
    if (!got) return got.GetStatus();
    bytes.resize(*got);
    return {};
}

}  // namespace

mwfs::Status ReadCommittedPairHeld(const std::string& library, const std::string& index,
                                   const std::function<std::string(mwfs::File& libraryFile)>& read,
                                   unsigned waitMs) {
    constexpr unsigned kStepMs = 10;
    constexpr int kTries = 50;  // pairs seen to change while they were read
    unsigned waited = 0;
    std::string journal;
    for (int tries = 0; tries < kTries;) {
        journal = JournalBeside(library);
        if (!journal.empty()) {
            if (waited >= waitMs) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
            waited += kStepMs;
            continue;
        }
        mwfs::Result<mwfs::File> lib = mwfs::OpenForReading(library);
        if (!lib) return lib.GetStatus().Prefixed(library);
        mwfs::Result<mwfs::File> idx = mwfs::OpenForReading(index);
        if (!idx) {
            // No pair to read: `read` says why in its own words.
            const std::string failed = read(*lib);
            return failed.empty() ? mwfs::Status() : mwfs::Status(mwfs::Errc::kSystem, failed);
        }
        const mwfs::FileKey libKey = lib->Key(), idxKey = idx->Key();
        ++tries;
        journal = JournalBeside(library);
        if (!journal.empty() || !mwfs::SameFile(mwfs::KeyOf(library), libKey) ||
            !mwfs::SameFile(mwfs::KeyOf(index), idxKey))
            continue;
        const std::string failed = read(*lib);
        if (!mwfs::SameFile(mwfs::KeyOf(index), idxKey)) continue;  // replaced while it was read
        if (!failed.empty()) return mwfs::Status(mwfs::Errc::kSystem, failed);
        return {};
    }
    return mwfs::Status(mwfs::Errc::kHeld,
                        "a migration is replacing " + library + " and its index file now" +
                            (journal.empty() ? std::string()
                                             : " (or one was killed and left its journal " + journal +
                                                   ", which the next convert on the library finishes or undoes)") +
                            "; try again");
}

mwfs::Status ReadCommittedPair(const std::string& library, const std::string& index,
                               const std::function<std::string(const std::vector<uint8_t>& libraryBytes)>& read,
                               unsigned waitMs) {
    return ReadCommittedPairHeld(
        library, index,
        [&](mwfs::File& file) -> std::string {
            std::vector<uint8_t> bytes;
            if (mwfs::Status s = ReadAll(file, bytes); !s) return library + ": " + s.Reason();
            return read(bytes);
        },
        waitMs);
}

// ---- A commit ----

Commit::Commit(std::string library, PreparedLibrary& save) : m_library(std::move(library)), m_save(save) {
    m_entries.push_back(Entry{'L', m_library, nullptr, {}, {}, {}, {}, false});
}

Commit::~Commit() {
    try {
        if (!m_done && Journaled()) RollBack();
    } catch (...) {
        // Out of memory in a clean-up: the journal stays for the next run.
    }
}

void Commit::Add(char role, mwfs::AtomicFile& file) {
    m_entries.push_back(Entry{role, file.Target(), &file, {}, {}, {}, {}, false});
}

mwfs::Status Commit::MakeBackup(Entry& e) {
    const mwfs::Status linked = mwfs::Link(e.target, e.backup);
    if (linked) return {};
    if (linked.Code() != mwfs::Errc::kNoLinks) return linked;
    // No second names on this file system: a copy.
    mwfs::Status copied = CopyInto(e.target, e.backup);
    if (copied) copied = mwfs::FlushFolder(mwfs::FolderOf(e.backup));
    // The journal names the copy, on the disk before anything is replaced:
    // a copy is no second name of the earlier file, which alone would prove
    // it the run's own.
    if (copied) {
        const Identity copy = IdentityOf(e.backup);
        const std::string line = CopyLine(static_cast<size_t>(&e - m_entries.data()), copy);
        if (!copy.exists) copied = mwfs::Status(mwfs::Errc::kSystem, "it cannot be looked at");
        if (copied) copied = m_journal.Write(line.data(), line.size());
        if (copied) copied = m_journal.Flush();
    }
    if (!copied) {
        if (mwfs::Exists(e.backup)) mwfs::Remove(e.backup).Ignore();
        return mwfs::Status(copied.Code(), "the file system makes no second names, and a copy cannot be made: " +
                                                copied.Reason());
    }
    return {};
}

mwfs::Status Commit::Begin() {
    if (m_entries.size() < 2) return {};  // the library alone: its save is whole or nothing
    Entry& lib = m_entries.front();
    lib.before = IdentityOf(lib.target);
    lib.after = IdentityOf(m_save.TempPath());
    for (size_t i = 1; i < m_entries.size(); ++i) {
        Entry& e = m_entries[i];
        e.before = IdentityOf(e.target);
        e.after = IdentityOf(e.file->TempPath());
    }
    // Every file but the last is replaced before the point of commit: it
    // needs a backup, named before it exists.
    for (size_t i = 0; i + 1 < m_entries.size(); ++i)
        if (m_entries[i].before.exists) {
            m_entries[i].backup = mwfs::FreeNameBeside(m_entries[i].target, mwfs::kBackupMarker);
            m_entries[i].backupFolder = mwfs::FolderOf(m_entries[i].backup);
        }
    Journal journal;
    for (const Entry& e : m_entries)
        journal.files.push_back(JournalFile{e.role, JournalPathOf(e.target, m_library), e.before, e.after,
                                            e.backup.empty() ? std::string() : JournalPathOf(e.backup, m_library), {}});
    const std::string text = EncodeJournal(journal);
    m_folders.clear();
    for (const Entry& e : m_entries) {
        std::string folder = mwfs::FolderOf(e.target);
        if (std::find(m_folders.begin(), m_folders.end(), folder) == m_folders.end()) m_folders.push_back(std::move(folder));
    }
    mwfs::Result<mwfs::Created> created = mwfs::CreateBeside(m_library, mwfs::kJournalMarker);
    if (!created) return created.GetStatus().Prefixed("cannot write its journal");
    m_journalPath = std::move(created->path);
    m_journal = std::move(created->file);
    // Its owner's alone: the next run trusts no journal that others may write.
    mwfs::Status s = m_journal.SetMode(0600);
    if (s) s = m_journal.Write(text.data(), text.size());
    if (s) s = m_journal.Flush();
    if (s) s = mwfs::FlushFolder(mwfs::FolderOf(m_library));
    if (!s) {
        DropJournal();
        return s.Prefixed("cannot write its journal");
    }
    for (size_t i = 0; i + 1 < m_entries.size(); ++i) {
        Entry& e = m_entries[i];
        if (e.backup.empty()) continue;
        s = MakeBackup(e);
        const std::string backup = e.backup;
        if (!s) e.backup.clear();  // not made
        if (s) s = mwfs::FlushFolder(mwfs::FolderOf(e.target));
        if (!s) {
            RollBack();
            return s.Prefixed("the earlier " + std::string(Noun(e.role)) + " cannot be kept as " + backup);
        }
    }
    return {};
}

mwfs::Status Commit::PlaceLibrary() {
    if (mwfs::Status s = m_save.Place(); !s) {
        m_failedRole = 'L';
        return s;
    }
    m_entries.front().placed = true;
    return {};
}

mwfs::Status Commit::Place() {
    for (size_t i = 1; i < m_entries.size(); ++i) {
        Entry& e = m_entries[i];
        if (mwfs::Status s = e.file->Commit(); !s) {
            m_failedRole = e.role;
            return s;
        }
        e.placed = true;
    }
    return {};
}

bool Commit::RollBack() {
    bool back = true;
    for (size_t i = m_entries.size(); i-- > 0;) {
        Entry& e = m_entries[i];
        // The library's save may have gone in although it said it failed:
        // the file numbers tell (this run holds what it made, so no other
        // file has its number; a birth time may follow the writes, as under
        // Wine, which takes the last write's time for it).
        const Identity now = IdentityOf(e.target);
        const bool in = e.placed || (e.role == 'L' && e.after.exists && now.exists && now.device == e.after.device &&
                                     now.node == e.after.node);
        if (in) {
            mwfs::Status s;
            if (!e.backup.empty())
                s = mwfs::Rename(e.backup, e.target);
            else if (!e.before.exists)
                s = mwfs::Remove(e.target);
            else
                s = mwfs::Status(mwfs::Errc::kSystem, "no backup");
            if (s) {
                e.backup.clear();
                e.placed = false;
                mwfs::FlushFolder(mwfs::FolderOf(e.target)).Ignore();
            } else {
                back = false;
            }
        } else if (!e.backup.empty()) {
            if (RemovedOrMissing(e.backup)) e.backup.clear();
            else back = false;
        }
    }
    if (back)
        DropJournal();
    else
        m_journal.Close();  // kept for the next run, which finishes it
    m_done = true;
    return back;
}

void Commit::Finish() {
    bool clean = true;
    for (Entry& e : m_entries)
        if (!e.backup.empty() && !RemovedOrMissing(e.backup)) clean = false;
    // The backups' removals reach the disk before the journal's: after a
    // power cut, a backup that stays keeps its journal too.
    for (const Entry& e : m_entries)
        if (!e.backup.empty()) mwfs::FlushFolder(e.backupFolder).Ignore();
    // A backup that stays keeps its journal, so that the next run removes it.
    if (clean)
        DropJournal();
    else
        m_journal.Close();
    m_done = true;
}

void Commit::DropJournal() {
    m_journal.Close();  // first: Windows removes no file that is open
    if (m_journalPath.empty()) return;
    // The backups' removals and the renames back on the disk before the
    // journal's: a power cut may undo a rename or removal whose folder was
    // not flushed, and the journal alone tells what such a file is.
    // The folders were named in Begin: past the point of commit nothing
    // allocates.
    for (const std::string& folder : m_folders) mwfs::FlushFolder(folder).Ignore();
    mwfs::Remove(m_journalPath).Ignore();
    m_journalPath.clear();
}

}  // namespace mwcommit
