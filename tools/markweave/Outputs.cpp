#include "tools/markweave/Outputs.h"

#include "platform/AtomicFile.h"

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

std::string CheckReadable(const std::string& path) {
    const mwfs::Result<mwfs::File> f = mwfs::OpenForReading(path);
    if (f) return {};
    if (f.Code() != mwfs::Errc::kNotPlain) return f.Reason();
    return "it is not a plain file (a folder, device or pipe)";
}

std::string CheckNotHeld(const std::string& path) {
    // Converters hold their index file exclusively, lookups shared.
    const mwfs::Result<mwfs::File> f = mwfs::OpenForReading(path, mwfs::Hold::Exclusive);
    if (f || f.Code() == mwfs::Errc::kMissing || f.Code() == mwfs::Errc::kNotPlain) return {};
    if (f.Code() == mwfs::Errc::kHeld) return "another program holds it";
    return f.Reason();
}
