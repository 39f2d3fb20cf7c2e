// The framework's file status, rename and remove calls, as the command-line
// tool needs them to keep a migration from destroying files: whether two
// paths name the same file (links and other spellings included), whether a
// file exists, a new file beside a target, and replacing the target by it.
#pragma once

#include <cstdint>
#include <string>

namespace fileops {

// What identifies a file on its file system. A path that names no file is
// identified by its folder's identity and its last name, so that two
// spellings of one new file still compare equal.
struct FileKey {
    bool exists = false;
    bool regular = false;   // exists and is a plain file
    uint64_t device = 0;    // the file's, or for a missing file its folder's
    uint64_t node = 0;
    std::string name;       // missing file: its name in the folder (case-folded where names are)
    bool known = false;     // false when neither the file nor its folder could be looked at
};

FileKey KeyOf(const std::string& path);

// True when both keys are known and name the same file.
bool SameFile(const FileKey& a, const FileKey& b);

// Why the file at `path` cannot be read as an input (missing, a folder or
// another kind of file that is not a plain file, unreadable), or empty.
std::string CheckReadable(const std::string& path);

// Why an existing file cannot be replaced now because another program holds
// it open for writing (a converter writing that index file), or empty.
std::string CheckNotHeld(const std::string& path);

// Creates a new, empty, uniquely named file in the folder of `target`, named
// after it; returns its path, or empty with `error` set.
std::string CreateBeside(const std::string& target, std::string& error);

// Creates a new, empty, uniquely named file in the folder of `target`
// (".NAME.mw-XXXXXX", exclusively); returns its path, or empty with `error`.
// (Declared above.)

// Puts `from` in the place of `to`, replacing a file there in one step; it
// gets the permission bits of the file it replaces, or the umask's when
// there is none. Empty on success, otherwise the reason.
std::string Replace(const std::string& from, const std::string& to);

// A second name for the existing file `target` in its folder
// (".NAME.mwprev-XXXXXX", a hard link), so that the file can be put back
// after something replaced it; empty with `error` set when the file system
// cannot do it.
std::string LinkBeside(const std::string& target, std::string& error);

// Removes a file; false when it could not be removed.
bool Remove(const std::string& path);

}  // namespace fileops
