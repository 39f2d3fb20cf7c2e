// The commit of a migration's files and its journal.
#include "converter/Commit.h"

#include "platform/LeftBehind.h"

#include <cstring>

namespace mwcommit {
namespace {

// The largest journal read back: paths from the root of any length fit.
constexpr uint64_t kMaxJournalBytes = uint64_t{1} << 20;
constexpr const char* kHead = "markweave journal 1\n";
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
        return Number(id.node, end);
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

// `path` as the journal beside `library` holds it: its name where it lies in
// the library's folder, its path from that folder where it lies below it
// (which stays short where the path from the root is longer than the system
// takes), else its path from the root.
std::string JournalPathOf(const std::string& path, const std::string& library) {
    if (mwfs::SameFile(mwfs::KeyOf(mwfs::FolderOf(path)), mwfs::KeyOf(mwfs::FolderOf(library))))
        return mwfs::NameOf(path);
    const std::string absolute = mwfs::AbsolutePath(path);
    const std::string folder = mwfs::Join(mwfs::FolderOf(mwfs::AbsolutePath(library)), "");
    if (absolute.size() > folder.size() && absolute.compare(0, folder.size(), folder) == 0)
        return absolute.substr(folder.size());
    return absolute;
}

// A path read from the journal at `journal`, as a path to use: one from the
// root (which making it absolute leaves as it is) as it is, others from the
// journal's folder.
std::string PathFromJournal(const std::string& stored, const std::string& journal) {
    if (stored.empty()) return stored;
    if (mwfs::NameOf(stored) != stored && mwfs::AbsolutePath(stored) == stored) return stored;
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
    return Identity{true, key.device, key.node};
}

bool operator==(const Identity& a, const Identity& b) {
    return a.exists == b.exists && (!a.exists || (a.device == b.device && a.node == b.node));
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
    return out;
}

JournalText DecodeJournal(const std::string& text, Journal& journal, std::string& why) {
    // A power cut before the journal's flush may keep the size it was given
    // and lose its bytes: zeros after a well-formed beginning are a cut too.
    if (const size_t kept = text.find_last_not_of('\0') + 1; kept < text.size()) {
        if (DecodeJournal(text.substr(0, kept), journal, why) == JournalText::kCut) return JournalText::kCut;
        journal.files.clear();
        why = "it holds no journal (zeros in it)";
        return JournalText::kUnreadable;
    }
    journal.files.clear();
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
    if (!c.AtEnd()) return result(Read::kBad, "text after its end");
    if (journal.files.size() < 2 || journal.files.front().role != 'L')
        return result(Read::kBad, "no library and file after it");
    return JournalText::kWhole;
}

// ---- Recovery ----

namespace {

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
    mwfs::Result<std::vector<uint8_t>> bytes = mwfs::ReadWholeFile(path, kMaxJournalBytes);
    Journal journal;
    std::string why;
    JournalText read = JournalText::kUnreadable;
    if (bytes)
        read = DecodeJournal(std::string(bytes->begin(), bytes->end()), journal, why);
    else
        why = bytes.Reason();
    if (read == JournalText::kCut) return true;  // killed while it was written: nothing it names was made
    if (read == JournalText::kUnreadable) {
        r.warnings.push_back("the journal " + path + " beside the library " + shownLibrary + " cannot be read (" + why +
                             "); it is kept, and nothing was done on its account");
        return false;
    }
    for (JournalFile& f : journal.files) {
        f.path = PathFromJournal(f.path, path);
        f.backup = PathFromJournal(f.backup, path);
    }
    if (!mwfs::SameFile(mwfs::KeyOf(journal.files.front().path), mwfs::KeyOf(library)))
        return keep("it is the journal of another library");
    const JournalFile& last = journal.files.back();
    const auto removeBackup = [](const JournalFile& f) {
        if (f.backup.empty() || !mwfs::IsPlainFileItself(f.backup)) return true;
        if (!mwfs::NamedAsLeftBehind(f.backup, f.path, mwfs::kBackupMarker)) return false;
        if (!mwfs::Remove(f.backup)) return false;
        // On disk before the journal's removal: a power cut never keeps the
        // backup without it.
        mwfs::FlushFolder(mwfs::FolderOf(f.backup)).Ignore();
        return true;
    };
    // Whether the killed run got past its point of commit is told by its
    // last file alone: where that cannot be looked at (its path longer than
    // the system takes, its folder gone), nothing is judged and nothing done.
    if (!mwfs::KeyOf(last.path).known)
        return keep("its " + std::string(Noun(last.role)) + " " + last.path + " cannot be looked at");
    if (last.after.exists && IdentityOf(last.path) == last.after) {
        // Past the point of commit: every file went in; the backups go.
        for (const JournalFile& f : journal.files)
            if (!removeBackup(f)) return keep("the backup " + f.backup + " cannot be removed");
        return true;
    }
    // Short of it: what went in goes back, last first.
    std::vector<std::string> undone;  // what was put right, last file first
    for (size_t i = journal.files.size() - 1; i-- > 0;) {
        const JournalFile& f = journal.files[i];
        const Identity now = IdentityOf(f.path);
        if (f.after.exists && now == f.after) {
            if (!f.backup.empty()) {
                if (!mwfs::IsPlainFileItself(f.backup) || !mwfs::NamedAsLeftBehind(f.backup, f.path, mwfs::kBackupMarker))
                    return keep("the backup " + f.backup + " of the " + Noun(f.role) + " " + f.path + " is gone");
                if (mwfs::Status back = mwfs::Rename(f.backup, f.path); !back)
                    return keep("the " + std::string(Noun(f.role)) + " " + f.path + " cannot be put back: " + back.Reason());
                mwfs::FlushFolder(mwfs::FolderOf(f.path)).Ignore();
                undone.push_back(f.role == 'L' ? "the library it replaced is back"
                                               : "its report " + f.path + " is as it was");
            } else if (!f.before.exists) {
                if (mwfs::Status gone = mwfs::Remove(f.path); !gone)
                    return keep("the " + std::string(Noun(f.role)) + " " + f.path + " it made cannot be removed: " +
                                gone.Reason());
                undone.push_back(f.role == 'L' ? "the library it made is removed" : "its report " + f.path + " is removed");
            } else {
                return keep("no backup of the " + std::string(Noun(f.role)) + " " + f.path);
            }
        } else if (f.before.exists ? now == f.before : !now.exists) {
            if (!removeBackup(f)) return keep("the backup " + f.backup + " cannot be removed");
        } else {
            return keep("the " + std::string(Noun(f.role)) + " " + f.path +
                        " is neither the one it replaced nor the one it made; it is left as it is");
        }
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
    const mwfs::Status copied = CopyInto(e.target, e.backup);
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
                                            e.backup.empty() ? std::string() : JournalPathOf(e.backup, m_library)});
    const std::string text = EncodeJournal(journal);
    mwfs::Result<mwfs::Created> created = mwfs::CreateBeside(m_library, mwfs::kJournalMarker);
    if (!created) return created.GetStatus().Prefixed("cannot write its journal");
    m_journalPath = std::move(created->path);
    m_journal = std::move(created->file);
    mwfs::Status s = m_journal.Write(text.data(), text.size());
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
        // the identities tell.
        const bool in = e.placed || (e.role == 'L' && e.after.exists && IdentityOf(e.target) == e.after);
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
    if (!m_journalPath.empty()) mwfs::Remove(m_journalPath).Ignore();
    m_journalPath.clear();
}

}  // namespace mwcommit
