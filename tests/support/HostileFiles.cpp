// Making what is not a plain file, on the platforms that have it.
#include "support/HostileFiles.h"

#include <filesystem>

#if !defined(_WIN32)
#  include <sys/socket.h>
#  include <sys/stat.h>
#  include <sys/sysmacros.h>
#  include <sys/un.h>
#  include <unistd.h>
#  include <cstring>
#endif

namespace mwtest {

const char* HostileName(Hostile kind) {
    switch (kind) {
        case Hostile::Device: return "Device";
        case Hostile::Fifo: return "Fifo";
        case Hostile::Socket: return "Socket";
        case Hostile::Folder: return "Folder";
        case Hostile::DanglingLink: return "DanglingLink";
        case Hostile::LinkLoop: return "LinkLoop";
    }
    return "Unknown";
}

bool MakeLink(const std::string& target, const std::string& link) {
#if defined(_WIN32)
    (void)target;
    (void)link;
    return false;
#else
    // symlink does not look at the target, which is what lets a dangling link or a loop be made.
    return ::symlink(target.c_str(), link.c_str()) == 0;
#endif
}

bool MakeHostile(Hostile kind, const std::string& path) {
    // Handled before the platform split, because folders can be made on Windows too.
    if (kind == Hostile::Folder) {
        std::error_code ec;
        // Also false when the folder is already there, which create_directory does not count as an
        // error.
        return std::filesystem::create_directory(std::filesystem::u8path(path), ec);
    }
#if defined(_WIN32)
    return false;
#else
    switch (kind) {
        case Hostile::Device: {
            // A null device of our own (character device 1,3), made only
            // where the process may (root): never a link to the system's
            // /dev/null, which a failing test would then write through.
            struct stat st;
            // lstat does not follow links, so this confirms that the node itself is a character
            // device.
            return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0 && ::lstat(path.c_str(), &st) == 0 &&
                   S_ISCHR(st.st_mode);
        }
        case Hostile::Fifo: return ::mkfifo(path.c_str(), 0600) == 0;
        case Hostile::Socket: {
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // sun_path has a fixed size. The test is >= because the terminating zero, copied
            // below, needs a place as well.
            if (path.size() >= sizeof addr.sun_path) return false;
            std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0) return false;
            // bind is the step that creates the file at the path.
            const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            ::close(fd);  // the socket file stays
            return bound;
        }
        case Hostile::DanglingLink: return MakeLink(path + ".nothing-here", path);
        // The link names itself, so following it never arrives and ends in ELOOP.
        case Hostile::LinkLoop: return MakeLink(path, path);
        default: return false;
    }
#endif
}

unsigned Mode(const std::string& path) {
#if defined(_WIN32)
    (void)path;
    return 0;
#else
    struct stat st;
    // stat follows a link to its target. A failure gives 0 too, the same as a file without any
    // permission bits.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0;
#endif
}

void SetMode(const std::string& path, unsigned mode) {
#if defined(_WIN32)
    (void)path;
    (void)mode;
#else
    ::chmod(path.c_str(), static_cast<mode_t>(mode));
#endif
}

ScopedUmask::ScopedUmask(unsigned mask) {
#if defined(_WIN32)
    (void)mask;
#else
    // umask hands back the old mask as it sets the new one. The destructor restores it, so nested
    // objects have to end in reverse order.
    m_previous = ::umask(static_cast<mode_t>(mask));
#endif
}

ScopedUmask::~ScopedUmask() {
#if !defined(_WIN32)
    ::umask(static_cast<mode_t>(m_previous));
#endif
}

}  // namespace mwtest
