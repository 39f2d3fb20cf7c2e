// The care every command takes with the files it writes: only a plain file
// is replaced, and only when asked to (--force); a link is followed to the
// file it names; the new text goes into a new file beside the target that is
// renamed over it, so that a failure leaves the earlier file as it was.
#pragma once

#include "framework/FileOps.h"

#include <string>

// Why `path` (identified by `key`) cannot be written as the output `what`
// ("--out", "-o"), or empty when it can: a link that leads nowhere, a file
// that is no plain file, or an existing file without `force`. The reasons
// end in what the user can do ("nothing was written", "give --force ...").
std::string WhyNotAnOutput(const std::string& what, const std::string& path, const fileops::FileKey& key, bool force);

// Writes `text` as the file at `path` (links followed): into a new file
// beside the target, renamed over it. Empty on success, otherwise the
// reason; the earlier file is then as it was and no temporary file stays.
std::string WriteReplacing(const std::string& path, const std::string& text);
