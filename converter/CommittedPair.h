// Reading a library and its index file as a pair that a commit left whole
// (converter/Commit.h): the readers' side of the commit.
#pragma once

#include "platform/Files.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mwcommit {

// For a reader of a library and its index file (render, export): calls
// `read` with the library's bytes, to read the index file at `index` by its
// path, only on a pair that a commit left whole, never on one that a
// migration is replacing. While a journal lies beside the library (a live
// run's, or a killed run's that the next convert repairs) it waits, for at
// most about `waitMs` milliseconds in all; the library is read from the
// file held open, and the pair counts only where no journal was there once
// both were open and both paths still name the files held (an index file
// replaced never comes back: its name is the last to change). Otherwise it
// tries again, a bounded number of times, then fails with kHeld: "a
// migration is replacing LIB now ...". Readers take no hold that a commit
// minds. `read` returns its own failure's reason, or empty.
mwfs::Status ReadCommittedPair(const std::string& library, const std::string& index,
                               const std::function<std::string(const std::vector<uint8_t>& libraryBytes)>& read,
                               unsigned waitMs = 5000);
// The same for a reader that streams the library: `read` is given the
// library's file, held open, to take (a streaming reader keeps it, so that
// what it reads later is of the same pair) and reads the index file by its
// path.
mwfs::Status ReadCommittedPairHeld(const std::string& library, const std::string& index,
                                   const std::function<std::string(mwfs::File& libraryFile)>& read,
                                   unsigned waitMs = 5000);

}  // namespace mwcommit
