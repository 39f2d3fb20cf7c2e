/*
 * Writes output through temporary files that replace their target only on commit, and clears away
 * temporary files left from earlier runs. Short texts go through in one call, while growing output
 * passes from an ostream through a block buffer into the atomic file. DataOutput chooses between
 * that stream and standard output, and refuses a target that the command also reads. Both
 * streaming classes expect a successful begin or open, then writing, then a commit; without the
 * commit the file is discarded. The remaining functions work out which leftover names belong to a
 * command, with links treated apart because their targets lie elsewhere.
 */
#include "tools/markweave/Outputs.h"

#include "platform/AtomicFile.h"
#include "platform/LeftBehind.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <streambuf>
#include <vector>

std::string WriteReplacing(const std::string& path, const std::string& text, bool clear) {
    mwfs::AtomicFile file;
    mwfs::Status done = file.Begin(path, mwfs::kTempMarker, clear);
    // Each step runs only if the one before succeeded, so a failed write never reaches Commit and
    // `done` holds the first failure.
    if (done) done = file.Write(text);
    if (done) done = file.Commit();
    return done.Reason();
}

// The bytes of a stream gathered into blocks and appended to the atomic
// file; the first failure is kept, and nothing is written after it.
class AtomicStream::Buffer final : public std::streambuf {
public:
    Buffer() : m_block(65536) { setp(m_block.data(), m_block.data() + m_block.size()); }
    mwfs::AtomicFile file{"the output file"};
    mwfs::Status status;

    // The buffer is emptied even after a failure, so later bytes are dropped while `status` keeps
    // the first reason.
    bool Drain() {
        const size_t n = static_cast<size_t>(pptr() - pbase());
        if (n > 0 && status) status = file.Write(pbase(), n);
        setp(m_block.data(), m_block.data() + m_block.size());
        return status.Ok();
    }

protected:
    int_type overflow(int_type c) override {
        // Returning eof makes the ostream set its error state, so a writer can notice the failure
        // before Commit.
        if (!Drain()) return traits_type::eof();
        // A call with eof only asks for a flush. Otherwise Drain has just emptied the block, so
        // there is room for `c`.
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    std::vector<char> m_block;
};

// Defined here, where Buffer is complete, because the unique_ptr member needs the full type to
// destroy it.
AtomicStream::AtomicStream() = default;
AtomicStream::~AtomicStream() { Discard(); }

std::string AtomicStream::Begin(const std::string& path, bool clear) {
    // Held locally until the file has begun, so a failed Begin leaves the members as they were.
    auto buffer = std::make_unique<Buffer>();
    if (const mwfs::Status begun = buffer->file.Begin(path, mwfs::kTempMarker, clear); !begun) return begun.Reason();
    m_path = path;
    m_buffer = std::move(buffer);
    m_stream = std::make_unique<std::ostream>(m_buffer.get());
    return {};
}

// Valid only between a successful Begin and the next Commit or Discard; outside that m_stream is
// null.
std::ostream& AtomicStream::Stream() { return *m_stream; }

std::string AtomicStream::Commit() {
    if (!m_buffer) return "not begun";
    // The last, partly filled block is still in memory and must go out before the status is
    // judged.
    m_buffer->Drain();
    mwfs::Status done = m_buffer->status;
    if (done) done = m_buffer->file.Commit();
    if (!done) m_buffer->file.Discard();
    // The stream holds a plain pointer to the buffer, so it goes first. Afterwards the object
    // counts as not begun, and the destructor's Discard does nothing.
    m_stream.reset();
    m_buffer.reset();
    return done.Reason();
}

void AtomicStream::Discard() {
    if (!m_buffer) return;
    m_buffer->file.Discard();
    m_stream.reset();
    m_buffer.reset();
}

DataOutput::DataOutput(std::ostream& standardOut) : m_standardOut(standardOut) {}
DataOutput::~DataOutput() = default;

std::string DataOutput::Open(const std::string& path, bool force,
                             const std::vector<std::pair<std::string, std::string>>& reads) {
    if (path.empty()) return {};
    const mwfs::FileKey key = mwfs::KeyOf(path);
    // Checked before anything is begun, so an input is never replaced by its own output. Equal
    // text is enough; otherwise the file keys catch two spellings of one file.
    for (const auto& [what, read] : reads)
        if (path == read || mwfs::SameFile(key, mwfs::KeyOf(read)))
            return "-o " + path + " is the same file as " + what + " " + read + "; nothing was written";
    if (const std::string why = WhyNotAnOutput("-o", path, key, force); !why.empty()) return why;
    if (const std::string why = m_file.Begin(path); !why.empty())
        return "cannot write " + path + ": " + why + "; nothing was written";
    // Set only on success: after a refused Open, Stream and Commit still mean standard output.
    m_path = path;
    return {};
}

std::ostream& DataOutput::Stream() { return m_path.empty() ? m_standardOut : m_file.Stream(); }

std::string DataOutput::Commit() {
    if (m_path.empty()) {
        m_standardOut.flush();
        return {};
    }
    const std::string why = m_file.Commit();
    return why.empty() ? why : "cannot write " + m_path + ": " + why;
}

std::string ClearLeftBehindOf(const std::vector<std::string>& paths) {
    std::vector<std::string> targets;
    targets.reserve(paths.size());
    for (const std::string& path : paths) {
        const mwfs::Result<std::string> target = mwfs::ResolveLinks(path);
        if (target) targets.push_back(*target);  // else its own Begin says why
    }
    return mwfs::ClearLeftBehindOf(targets, mwfs::kTempMarker).Reason();
}

std::string ClearLeftBehindIn(const std::string& folder, const std::function<bool(const std::string&)>& ours,
                              const std::vector<std::string>& links) {
    std::set<std::string> linkNames;
    for (const std::string& path : links) linkNames.insert(mwfs::NameOf(path));
    if (const std::string why = ClearLeftBehindOf(links); !why.empty()) return why;
    // Names that are links are left out, since their leftovers lie beside the targets and were
    // handled by the call above.
    return mwfs::ClearLeftBehindIn(folder, mwfs::kTempMarker, [&](const std::string& name) {
               return ours(name) && linkNames.count(name) == 0;
           })
        .Reason();
}

bool NamedById(const std::string& name, const std::vector<int32_t>& sortedIds, const char* suffix) {
    const size_t tail = std::strlen(suffix);
    // Requiring more than the suffix keeps the stem from being empty, so stem[0] below can be
    // read.
    if (name.size() <= tail || name.compare(name.size() - tail, tail, suffix) != 0) return false;
    const std::string stem = name.substr(0, name.size() - tail);
    // At most "-2147483648"; digits alone after an optional minus.
    if (stem.size() > 11) return false;
    // 64 bits hold any value of up to 11 digits, so the range check comes after the sum without
    // overflow.
    int64_t v = 0;
    size_t at = stem[0] == '-' ? 1 : 0;
    if (at == stem.size()) return false;
    for (; at < stem.size(); ++at) {
        if (stem[at] < '0' || stem[at] > '9') return false;
        v = v * 10 + (stem[at] - '0');
    }
    if (stem[0] == '-') v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    const int32_t id = static_cast<int32_t>(v);
    // "05" or "-0" is not how the id's file is named.
    if (std::to_string(id) != stem) return false;
    return std::binary_search(sortedIds.begin(), sortedIds.end(), id);
}

bool IsLinkOutput(const std::string& path) {
    const mwfs::Result<std::string> target = mwfs::ResolveLinks(path);
    return !target || *target != path;
}
