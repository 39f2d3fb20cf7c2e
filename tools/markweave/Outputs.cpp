#include "tools/markweave/Outputs.h"

#include "platform/AtomicFile.h"
#include "platform/LeftBehind.h"

#include <streambuf>
#include <vector>

std::string WhyNotAnOutput(const std::string& what, const std::string& path, const mwfs::FileKey& key, bool force) {
    const mwfs::FileKind kind = mwfs::KindOf(path);
    if (kind == mwfs::FileKind::DanglingLink || kind == mwfs::FileKind::LinkLoop)
        return what + " " + path + " is " + mwfs::KindNoun(kind) + "; nothing was written";
    if (kind != mwfs::FileKind::Missing && kind != mwfs::FileKind::Regular)
        return what + " " + path + " is not a plain file (" + mwfs::KindNoun(kind) + "); nothing was written";
    if (!key.exists) return {};
    if (!key.regular && key.known) return what + " " + path + " is not a plain file; nothing was written";
    if (!force) return what + " " + path + " already exists; give --force to replace it";
    return {};
}

std::string WriteReplacing(const std::string& path, const std::string& text) {
    mwfs::AtomicFile file;
    mwfs::Status done = file.Begin(path);
    if (done) done = file.Write(text);
    if (done) done = file.Commit();
    return done.Reason();
}

// The bytes of a stream gathered into blocks and appended to the atomic
// file; the first failure is kept, and nothing is written after it.
class DataOutput::Buffer final : public std::streambuf {
public:
    Buffer() : m_block(65536) { setp(m_block.data(), m_block.data() + m_block.size()); }
    mwfs::AtomicFile file{"the output file"};
    mwfs::Status status;

    bool Drain() {
        const size_t n = static_cast<size_t>(pptr() - pbase());
        if (n > 0 && status) status = file.Write(pbase(), n);
        setp(m_block.data(), m_block.data() + m_block.size());
        return status.Ok();
    }

protected:
    int_type overflow(int_type c) override {
        if (!Drain()) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    std::vector<char> m_block;
};

DataOutput::DataOutput(std::ostream& standardOut) : m_standardOut(standardOut) {}
DataOutput::~DataOutput() = default;

std::string DataOutput::Open(const std::string& path, bool force,
                             const std::vector<std::pair<std::string, std::string>>& reads) {
    if (path.empty()) return {};
    const mwfs::FileKey key = mwfs::KeyOf(path);
    for (const auto& [what, read] : reads)
        if (path == read || mwfs::SameFile(key, mwfs::KeyOf(read)))
            return "-o " + path + " is the same file as " + what + " " + read + "; nothing was written";
    if (const std::string why = WhyNotAnOutput("-o", path, key, force); !why.empty()) return why;
    auto buffer = std::make_unique<Buffer>();
    if (const mwfs::Status begun = buffer->file.Begin(path); !begun)
        return "cannot write " + path + ": " + begun.Reason() + "; nothing was written";
    m_path = path;
    m_buffer = std::move(buffer);
    m_stream = std::make_unique<std::ostream>(m_buffer.get());
    return {};
}

std::ostream& DataOutput::Stream() { return m_stream ? *m_stream : m_standardOut; }

std::string DataOutput::Commit() {
    if (!m_buffer) {
        m_standardOut.flush();
        return {};
    }
    m_buffer->Drain();
    mwfs::Status done = m_buffer->status;
    if (done) done = m_buffer->file.Commit();
    if (done) return {};
    m_buffer->file.Discard();
    return "cannot write " + m_path + ": " + done.Reason();
}

std::string CheckReadable(const std::string& path) {
    const mwfs::Result<mwfs::File> f = mwfs::OpenForReading(path);
    if (f) return {};
    if (f.Code() != mwfs::Errc::kNotPlain) return f.Reason();
    return "it is not a plain file (a folder, device or pipe)";
}

std::string CheckNotHeld(const std::string& path) {
    // Converters hold their index file exclusively, lookups shared: asked
    // for a shared hold, only a converter writing it refuses, never a
    // reader, whom the commit's renames do not disturb.
    const mwfs::Result<mwfs::File> f = mwfs::OpenForReading(path, mwfs::Hold::Shared);
    if (f || f.Code() == mwfs::Errc::kMissing || f.Code() == mwfs::Errc::kNotPlain) return {};
    if (f.Code() == mwfs::Errc::kHeld) return "another program holds it";
    return f.Reason();
}

namespace {

constexpr size_t kLookupPathLimit = 256;

}  // namespace

std::string CheckConvertFiles(const ConvertFiles& f, ConvertTargets& t) {
    struct Role {
        std::string what;
        std::string path;
        bool output;
        mwfs::FileKey key;
    };
    std::vector<Role> roles;
    roles.push_back({"--out", f.out, true, {}});
    if (!f.index.empty()) roles.push_back({"--index", f.index, true, {}});
    if (!f.report.empty()) roles.push_back({"--report", f.report, true, {}});
    for (const auto& [option, path] : f.inputs) roles.push_back({option, path, false, {}});
    for (Role& r : roles) {
        if (r.path.empty()) return r.what + " names no file";
        r.key = mwfs::KeyOf(r.path);
    }
    for (size_t i = 0; i < roles.size(); ++i)
        for (size_t j = i + 1; j < roles.size(); ++j) {
            if (!roles[i].output && !roles[j].output) continue;  // an input given twice is converted twice
            if (mwfs::SameFile(roles[i].key, roles[j].key) || roles[i].path == roles[j].path)
                return roles[i].what + " " + roles[i].path + " and " + roles[j].what + " " + roles[j].path +
                       " are the same file; nothing was written";
        }
    for (const Role& r : roles) {
        if (!r.output) continue;
        // Only a plain file is replaced, whatever --force says; a link is
        // followed to the file it names, and one that leads nowhere is
        // refused.
        const std::string why = WhyNotAnOutput(r.what, r.path, r.key, f.force);
        if (!why.empty()) return why;
    }
    // Lookups take index paths of up to 255 characters.
    if (f.index.size() >= kLookupPathLimit)
        return "--index " + f.index + " is " + std::to_string(f.index.size()) +
               " characters long; lookups take paths of up to " + std::to_string(kLookupPathLimit - 1) +
               ", so nothing was written";
    std::string why;
    const auto resolve = [&why](const std::string& path) {
        mwfs::Result<std::string> target = mwfs::ResolveLinks(path);
        if (!target) why = target.Reason();
        return target ? *target : std::string();
    };
    t.out = resolve(f.out);
    if (!f.index.empty()) t.index = resolve(f.index);
    if (!f.report.empty()) t.report = resolve(f.report);
    if (t.out.empty() || (!f.index.empty() && t.index.empty()) || (!f.report.empty() && t.report.empty()))
        return "an output " + why + "; nothing was written";
    // A run clears what killed runs left beside its outputs, by name: a file
    // named on the command line so named would go with them. It is refused,
    // inputs and outputs alike.
    struct LeftBehind {
        const std::string* target;
        const char* marker;
    };
    const LeftBehind kinds[] = {{&t.out, mwfs::kBackupMarker}, {&t.out, mwfs::kLibraryTempMarker},
                                {&t.out, mwfs::kJournalMarker}, {&t.index, mwfs::kTempMarker},
                                {&t.report, mwfs::kTempMarker}};
    struct Named {
        std::string what;  // "the input", "--index", ...
        const std::string* path;
    };
    std::vector<Named> named = {{"--out", &f.out}, {"--index", &f.index}, {"--report", &f.report}};
    for (const auto& input : f.inputs) named.push_back({"the input", &input.second});
    for (const Named& n : named) {
        if (n.path->empty()) continue;
        // The path as given and the file a link there names.
        const mwfs::Result<std::string> link = mwfs::ResolveLinks(*n.path);
        const std::string resolved = link ? *link : std::string();
        for (const std::string& path : {*n.path, resolved})
            for (const LeftBehind& k : kinds) {
                if (k.target->empty() || path.empty()) continue;
                if (mwfs::NamedAsLeftBehind(path, *k.target, k.marker))
                    return n.what + " " + *n.path + " is named like a file that a killed run on " +
                           mwfs::NameOf(*k.target) + " leaves behind, which this run would remove; "
                           "rename it. Nothing was written";
            }
    }
    return {};
}
