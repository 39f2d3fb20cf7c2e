// The checks a migration makes before it writes anything: its outputs
// against its inputs and each other, by identity (links followed), an
// existing output only with `force`, inputs that can be read, and an index
// file that no other program holds. The reasons name the outputs as the
// command line does ("--out", "--index", "--report") and end in what the
// user can do.
#pragma once

#include "platform/Files.h"

#include <string>
#include <utility>
#include <vector>

namespace mwmig {

// Why `path` (identified by `key`) cannot be written as the output `what`
// ("--out", "-o"), or empty when it can: a link that leads nowhere, a file
// that is no plain file, or an existing file without `force`.
std::string WhyNotAnOutput(const std::string& what, const std::string& path, const mwfs::FileKey& key, bool force);

// Why the file at `path` cannot be read as an input (missing, a folder or
// another kind of file that is not a plain file, unreadable), or empty.
std::string CheckReadable(const std::string& path);

// Why an existing file cannot be replaced now because another program holds
// it open for writing (a converter writing that index file), or empty.
std::string CheckNotHeld(const std::string& path);

// The files of one migration as given.
struct ConvertFiles {
    std::string out, index, report;                           // empty: not given
    std::vector<std::pair<std::string, std::string>> inputs;  // option, path
    bool force = false;
};
// The outputs with their links followed.
struct ConvertTargets {
    std::string out, index, report;
};

// The refusals that need nothing but the settings and the file system
// (nothing is written, not even the report): empty paths, an output that is
// an input or another output, outputs that are no plain file or exist
// without `force`, an index path lookups cannot take, links that lead
// nowhere, and a file named like one that runs leave beside an output.
// Empty with `targets` set when the run may go on.
std::string CheckConvertFiles(const ConvertFiles& files, ConvertTargets& targets);

}  // namespace mwmig
