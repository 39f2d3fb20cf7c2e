// The commit of a migration's files: the library, the index file and the
// report go in together or not at all, also across a kill or a power cut.
//
// Each file's new contents wait beside it under a temporary name, held from
// its creation until it is renamed or removed (the library's by its
// prepared save, the others in atomic files), until they are renamed over
// it, one after the other: the library, then the report, then the index
// file. The last rename is the point of commit. For
// the time in between, the commit keeps a journal beside the library
// (".NAME.mwpairs-XXXXXX", held by the run, readable and writable by its
// owner alone), written and flushed before anything it names is made:
//
//  - for each file: its path (its name where it lies beside the library,
//    else its path from the library's folder, which stays short however
//    deep that folder lies; from the root only where no such path leads to
//    it, as to another drive; length-prefixed, so that any name survives),
//    which file was there before (its identity, or none), which file the
//    new one is (the identity of its temporary file, which the rename
//    keeps), and the name of the backup;
//  - the backups: a second name (hard link) of each earlier file but the
//    last, or a copy where the file system makes no second names (its
//    identity then added to the journal, flushed, before anything is
//    replaced); a run that can make neither stops before anything is
//    replaced.
//
// An identity is the file's device and file number and its birth time,
// which a new file that gets a number again does not share.
//
// Backup once every file is prepared, then the renames, and roll back on any failure
// (the backups are renamed back, a file that was not there before is
// removed); once the last file is in, the backups go, their folders are
// flushed, and then the journal goes. A run killed in between leaves the
// journal; the next run on the same library recovers before anything else:
// past the point of commit it drops the backups, short of it it rolls back,
// each time only where the identities prove that the file there is the one
// the killed run made, and only on a journal that the running user (or
// root) owns and no one else may write. Anything else (a file moved in
// since, a backup gone, another user's journal, a file system that keeps
// no birth times) is left as it is and the journal kept, with the reason.
// A journal cut short by the kill, or never flushed (zeros where its text
// was), was written before anything it names existed: it is removed. One
// that cannot be read at all is kept and reported, and nothing is removed
// on its account.
#pragma once

#include "converter/CommittedPair.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mwcommit {

// Which file a path names on its file system (links followed).
struct Identity {
    bool exists = false;
    uint64_t device = 0;
    uint64_t node = 0;
    uint64_t birth = 0;  // 0: the file system keeps no birth times
};
Identity IdentityOf(const std::string& path);
bool operator==(const Identity& a, const Identity& b);
// True when `now` is the file that `recorded` names, beyond doubt: the
// same device, file number and birth time, one that the system keeps.
bool Proves(const Identity& recorded, const Identity& now);

// ---- The journal ----

struct JournalFile {
    char role = 'L';        // 'L' the library, 'R' the report, 'I' the index file
    std::string path;       // as written: from the journal's folder, or from the root
    Identity before;        // the file there before the run
    Identity after;         // the new file (exists false: not known)
    std::string backup;     // the earlier file's backup, as `path`; empty: none
    Identity copy;          // a backup that is a copy: the copy (exists false: a second name, or not made)
};

struct Journal {
    std::vector<JournalFile> files;  // in the order they go in; the last is the point of commit
};

std::string EncodeJournal(const Journal& journal);

enum class JournalText {
    kWhole,       // read to its end mark (and the copies' lines after it)
    kCut,         // ends before its end mark, well-formed up to there, or zeros from there on (never
                  // flushed): the kill came before it was on the disk; `journal` holds the files read
    kUnreadable,  // something else than a journal
};
JournalText DecodeJournal(const std::string& text, Journal& journal, std::string& why);

// ---- Recovery ----

struct Recovery {
    std::vector<std::string> warnings;  // what was undone, what was kept and why
    mwfs::Status failed;                // a journal that could not be finished (it is kept)
    bool kept = false;                  // a journal stays: backups are then no debris
};

// Finishes or undoes what runs killed on the library `library` (links
// followed) left, as their journals say. `shownLibrary` names it in the
// messages as the user gave it.
Recovery RecoverKilledRuns(const std::string& library, const std::string& shownLibrary);

// ---- Reading a committed pair ----


// ---- A commit ----

// The library's new contents, prepared (written whole, flushed, with their
// permission bits) under a temporary name that stays held until Place
// renames it over the library.
class PreparedLibrary {
public:
    virtual std::string TempPath() const = 0;
    virtual mwfs::Status Place() = 0;

protected:
    ~PreparedLibrary() = default;
};

class Commit {
public:
    // `library`: the library's path, links followed; `save` its new
    // contents, prepared before Begin.
    Commit(std::string library, PreparedLibrary& save);
    ~Commit();
    Commit(const Commit&) = delete;
    Commit& operator=(const Commit&) = delete;

    // The files that go in after the library, in order; each has begun and
    // holds (or will hold, after its writer closed it) the new contents.
    void Add(char role, mwfs::AtomicFile& file);

    // Once the library is prepared, while its temporary file is held: the
    // journal and the backups. Nothing has been replaced when it fails.
    mwfs::Status Begin();

    // The library goes in. On a failure nothing else has been replaced:
    // RollBack puts back what the rename may have done.
    mwfs::Status PlaceLibrary();

    // After the library: the other files go in, in order. On a failure the
    // earlier files are put back (RollBack); Failed() tells which file
    // failed.
    mwfs::Status Place();

    // Puts back what went in (the save's library included); true when every
    // file is as it was before the run. The journal stays where it is not.
    bool RollBack();

    // The point of commit is passed: the backups and the journal go.
    void Finish();

    // The file whose placing failed (its role), or 0.
    char Failed() const { return m_failedRole; }
    bool Journaled() const { return !m_journalPath.empty(); }

private:
    struct Entry {
        char role;
        std::string target;
        mwfs::AtomicFile* file;  // null for the library
        Identity before;
        Identity after;
        std::string backup;
        std::string backupFolder;  // made with the name: Finish allocates nothing
        bool placed = false;
    };

    mwfs::Status MakeBackup(Entry& e);
    void DropJournal();

    std::string m_library;
    PreparedLibrary& m_save;
    std::vector<Entry> m_entries;
    std::string m_journalPath;
    std::vector<std::string> m_folders;  // the files' folders, flushed before the journal goes
    mwfs::File m_journal;
    char m_failedRole = 0;
    bool m_done = false;
};

}  // namespace mwcommit
