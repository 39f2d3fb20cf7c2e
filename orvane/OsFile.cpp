// The component's file-system checks.
#include "orvane/OsFile.h"

#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "platform/LeftBehind.h"

namespace orvane {

std::string ProbeWritable(const std::string& path) {
    if (path.empty()) return "no path given";
    if (mwfs::EndsInSeparator(path)) return "the path names a folder";
    // What a save does first: a temporary file beside the target, held, and
    // those of killed runs cleared; another run's stops this one.
    mwfs::AtomicFile probe;
    const mwfs::Status begun = probe.Begin(path, mwfs::kLibraryTempMarker);
    return begun.Reason();
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    mwfs::Result<std::vector<uint8_t>> read = mwfs::ReadWholeFile(path);
    if (!read) {
        error = "cannot open: " + read.Reason();
        return false;
    }
    bytes = std::move(*read);
    return true;
}

}  // namespace orvane
