// What a path names, and the careful ways of reading and replacing the file
// behind it that every layer shares: only plain files are read or replaced,
// no open can block on a pipe or a device, links at an output are followed
// so that the file they name is replaced and the link stays, temporary
// files are created exclusively beside their target under names that say
// whose they are, and files that a killed run left behind are recognised
// and cleared by the next run on the same target.
//
// Paths are char strings in the process's code page, as everywhere in the
// library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mwfile {

// The largest file any command or reader takes in: 2 GiB less one byte.
constexpr uint64_t kMaxFileBytes = 0x7fffffff;

enum class FileKind {
    Missing,       // nothing at the path
    Regular,       // a plain file (through links, when there are any)
    Folder,
    Device,        // a character or block device
    Fifo,          // a named pipe
    Socket,
    DanglingLink,  // a link whose target is missing
    LinkLoop,      // links that lead back to themselves
    Other,         // there, but not looked at (no permission, ...)
};

// What the path names, following links.
FileKind KindOf(const std::string& path);

// "a folder", "a device", "a named pipe", ... for messages.
const char* KindNoun(FileKind kind);

// For an output: the path of the file that `path` names once its links are
// followed, so that the file is replaced and the links stay; `path` itself
// when it is no link. Empty with `error` set for a link that leads nowhere.
std::string ResolveLinks(const std::string& path, std::string& error);

// True when the path itself (not what a link at it names) is a plain file.
bool IsPlainFileItself(const std::string& path);

// The path from the root, for a path relative to the working folder; other
// paths as they are.
std::string AbsolutePath(const std::string& path);

// The folder part and the last name of a path.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// A new, empty file in the folder of `target`, named "." + its name +
// `marker` + a unique tail, created exclusively (never an existing name, never
// through a link). With `pHandle` it stays open for writing and held, so
// that no other run can open or clear it (an exclusive flock on Linux, share
// mode 0 on Windows): *pHandle is the fd or HANDLE, for CloseHeld. Without
// it the file is closed again. Returns the path, or empty with `error` set.
std::string CreateBeside(const std::string& target, const char* marker, intptr_t* pHandle, std::string& error);
void CloseHeld(intptr_t handle);

// Writes all of `text` to a file that CreateBeside holds; false when the
// system did not take it all.
bool WriteHeld(intptr_t handle, const std::string& text);

// Removes the files named as CreateBeside names them for `target` and
// `marker` that no run holds any more (a run that was killed left them),
// except `own`; `beforeRemoving`, when given, is called with each one's path
// first, while it is sure that no run holds it. Returns why it stopped, when
// another run holds one of them: that run is working on the same target
// now. Empty otherwise.
std::string ClearLeftBehind(const std::string& target, const char* marker, const std::string& own,
                            const std::function<void(const std::string&)>& beforeRemoving = {});

// The permission bits a file put in the place of `target` gets: those of the
// file there now, or for a new file those the umask leaves of 0666.
// Meaningless (0) on Windows, where nothing applies them.
unsigned ModeForReplacing(const std::string& target);
// Gives the file at `path` (or the open fd) those bits; false on failure.
bool ApplyMode(const std::string& path, unsigned mode);
bool ApplyMode(intptr_t handle, unsigned mode);

// Reads a whole plain file of at most `limit` bytes without ever blocking on
// the open (a pipe or device is refused before anything is read from it).
// False with the reason: the system's, "it is a folder" and the like, or
// "larger than N bytes" for a larger file or one that does not end.
bool ReadRegularFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason,
                     uint64_t limit = kMaxFileBytes);

}  // namespace mwfile
