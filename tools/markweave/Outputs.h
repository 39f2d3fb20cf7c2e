// The care every command takes with the files it reads and writes: only a
// plain file is replaced, and only when asked to (--force); a link is
// followed to the file it names; the new text goes through the atomic file
// (platform/AtomicFile.h), so that a failure leaves the earlier file as it
// was.
#pragma once

#include "converter/Migration.h"
#include "platform/Files.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Writes `text` as the file at `path` (links followed) through the atomic
// file; with `clear`, temporary files that a killed run left for the same
// target go. Empty on success, otherwise the reason; the earlier file is then
// as it was and no temporary file stays.
std::string WriteReplacing(const std::string& path, const std::string& text, bool clear = true);

// For a command that writes many files: the temporary files that killed
// runs left for any of `paths` (links followed) go, with one look at each
// folder; its files are then written without `clear`. Empty, or why not
// (another run is writing one of them now).
std::string ClearLeftBehindOf(const std::vector<std::string>& paths);

// The same for a command that writes a file per symbol into `folder`, with
// one look at it and no list of the files' paths: `ours` says whether a
// name (without folder) is one of the files it writes there, and `links`
// are those of its paths that are links (their files lie where the links
// lead, and what was left for them lies there).
std::string ClearLeftBehindIn(const std::string& folder, const std::function<bool(const std::string&)>& ours,
                              const std::vector<std::string>& links);

// Whether `name` is an id of `sortedIds` (ascending), as std::to_string
// writes it, followed by `suffix` (the per-symbol files' "5.svg").
bool NamedById(const std::string& name, const std::vector<int32_t>& sortedIds, const char* suffix);

// Whether `path` is a link (or cannot be looked at as a plain path), so that
// what is left for it lies elsewhere.
bool IsLinkOutput(const std::string& path);

// A file written as it grows, through the atomic file: the text streams
// into the temporary file in blocks and is put in place only by Commit; a
// run that fails (or a stream that goes without Commit) leaves the earlier
// file as it was and no temporary file.
class AtomicStream {
public:
    AtomicStream();
    ~AtomicStream();
    AtomicStream(const AtomicStream&) = delete;
    AtomicStream& operator=(const AtomicStream&) = delete;
    // Begins the file at `path` (links followed); with `clear`, temporary
    // files that killed runs left for it go. Empty, or why not.
    std::string Begin(const std::string& path, bool clear = true);
    std::ostream& Stream();
    // Empty, or why the file could not be written (it is then discarded).
    std::string Commit();
    void Discard();

private:
    class Buffer;
    std::string m_path;
    std::unique_ptr<Buffer> m_buffer;
    std::unique_ptr<std::ostream> m_stream;
};

// Where the data of dump, inspect and lookup goes: standard output, or with
// -o the file, which streams into the atomic file and is put in place only
// by Commit (a run that fails leaves the earlier file as it was, and no
// temporary file).
class DataOutput {
public:
    explicit DataOutput(std::ostream& standardOut);
    ~DataOutput();
    DataOutput(const DataOutput&) = delete;
    DataOutput& operator=(const DataOutput&) = delete;

    // The file that takes the data instead of standard output (an empty
    // path: standard output). Empty, or the usage error's text: the file is
    // one of `reads` (what, path: the files the command reads), no plain
    // file, or exists without `force`.
    std::string Open(const std::string& path, bool force, const std::vector<std::pair<std::string, std::string>>& reads);
    // Where the data is written; with a file, in blocks as it grows.
    std::ostream& Stream();
    // Puts the file in place (standard output: flushes it). Empty, or why
    // the file could not be written.
    std::string Commit();

private:
    std::ostream& m_standardOut;
    std::string m_path;  // empty: standard output
    AtomicStream m_file;
};

using mwmig::CheckNotHeld;
using mwmig::CheckReadable;
using mwmig::WhyNotAnOutput;
