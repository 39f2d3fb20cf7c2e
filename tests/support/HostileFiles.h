// Things at a path that are not plain files, for the tests that check every
// command refuses them: devices, named pipes, sockets, folders, links to
// nothing and loops of links. What the platform cannot make is not made.
#pragma once

#include <string>

namespace mwtest {

enum class Hostile { Device, Fifo, Socket, Folder, DanglingLink, LinkLoop };

const char* HostileName(Hostile kind);

// Puts `kind` at `path` (a new name in a test folder); false when this
// platform cannot make it. A device is a null device node made in place
// (mknod, so root only); without the right to make one, none is made.
bool MakeHostile(Hostile kind, const std::string& path);

// Makes `link` a symbolic link to `target`; false where there are none.
bool MakeLink(const std::string& target, const std::string& link);

// The permission bits of a file, and setting them; the umask, set for the
// process while the object lives. Nothing on Windows (Mode gives 0).
unsigned Mode(const std::string& path);
void SetMode(const std::string& path, unsigned mode);
class ScopedUmask {
public:
    explicit ScopedUmask(unsigned mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    unsigned m_previous = 0;
};

}  // namespace mwtest
