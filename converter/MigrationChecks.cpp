// The checks before a migration writes anything (MigrationChecks.h).
#include "converter/MigrationChecks.h"

#include "platform/LeftBehind.h"

namespace mwmig {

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
    // A run clears what killed runs left beside its outputs, by the exact
    // form of their names: a file named on the command line with that form
    // would go with them. It is refused, inputs and outputs alike.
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

}  // namespace mwmig
