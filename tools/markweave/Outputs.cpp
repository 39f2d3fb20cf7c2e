#include "tools/markweave/Outputs.h"

#include "oldfile/FileKind.h"

#include <fstream>

std::string WhyNotAnOutput(const std::string& what, const std::string& path, const fileops::FileKey& key, bool force) {
    const mwfile::FileKind kind = mwfile::KindOf(path);
    if (kind == mwfile::FileKind::DanglingLink || kind == mwfile::FileKind::LinkLoop)
        return what + " " + path + " is " + mwfile::KindNoun(kind) + "; nothing was written";
    if (kind != mwfile::FileKind::Missing && kind != mwfile::FileKind::Regular)
        return what + " " + path + " is not a plain file (" + mwfile::KindNoun(kind) + "); nothing was written";
    if (!key.exists) return {};
    if (!key.regular && key.known) return what + " " + path + " is not a plain file; nothing was written";
    if (!force) return what + " " + path + " already exists; give --force to replace it";
    return {};
}

std::string WriteReplacing(const std::string& path, const std::string& text) {
    std::string why;
    const std::string target = mwfile::ResolveLinks(path, why);
    if (target.empty()) return why;
    const std::string temp = fileops::CreateBeside(target, why);
    if (temp.empty()) return why;
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f << text;
        f.flush();
        if (!f) why = "write failed";
    }
    if (why.empty()) why = fileops::Replace(temp, target);
    if (!why.empty()) fileops::Remove(temp);
    return why;
}
