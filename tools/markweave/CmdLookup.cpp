// markweave lookup: one id question answered from a symbol index file
// through CGetNewSym.
//
//   markweave lookup IDX new point OLD      new id of old point symbol OLD
//   markweave lookup IDX new pattern OLD    new id of old fill pattern OLD
//   markweave lookup IDX new line STYLE SUB new id of a line style
//   markweave lookup IDX old point NEW      old index of point symbol NEW
//   markweave lookup IDX old pattern NEW    old index of pattern NEW
//   markweave lookup IDX old line NEW       "STYLE SUB" of line style NEW
//   markweave lookup IDX libid              the library id
//
// Found: the answer on standard output, exit 0. Not found: nothing on
// standard output, exit 1. An index file that cannot be opened (missing,
// unreadable, held by a converter): nothing on standard output, "cannot
// open" and the system's reason on standard error, exit 1. libid always
// prints and exits 0. A question it cannot parse is a usage error, exit 2.
// Negative numbers are values.
#include "GetNewSym.h"
#include "oldfile/FileAccess.h"
#include "tools/markweave/Commands.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct LookupArgs {
    std::string index;
    std::vector<std::string> question;
};

// A whole decimal number within [lo, hi]: an optional sign, then digits only.
std::optional<int64_t> ParseNumber(const std::string& s, int64_t lo, int64_t hi) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
        if (v > hi - lo + 1) return std::nullopt;  // far outside any range asked for
    }
    if (negative) v = -v;
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

constexpr const char* kUsage =
    "usage: markweave lookup IDX new point OLD | new pattern OLD | new line STYLE SUB |\n"
    "                        old point NEW | old pattern NEW | old line NEW | libid\n";

class Question {
public:
    Question(const std::vector<std::string>& words, std::ostream& err) : m_words(words), m_err(err) {}

    // Fails with a message unless there are exactly n words.
    bool Count(size_t n) {
        if (m_words.size() == n) return true;
        m_err << "markweave lookup: '" << Joined() << "' takes " << (n - 2) << " number"
              << (n - 2 == 1 ? "" : "s") << "\n"
              << kUsage;
        return false;
    }

    std::optional<int32_t> Id(size_t i, const char* what) {
        auto v = ParseNumber(m_words[i], INT32_MIN, INT32_MAX);
        if (!v) m_err << "markweave lookup: " << what << " '" << m_words[i] << "' is not a 32-bit decimal number\n";
        return v ? std::optional<int32_t>(static_cast<int32_t>(*v)) : std::nullopt;
    }

    std::optional<short> Index16(size_t i, const char* what) {
        auto v = ParseNumber(m_words[i], INT16_MIN, INT16_MAX);
        if (!v) m_err << "markweave lookup: " << what << " '" << m_words[i] << "' is not a decimal number from -32768 to 32767\n";
        return v ? std::optional<short>(static_cast<short>(*v)) : std::nullopt;
    }

private:
    std::string Joined() const { return m_words[0] + " " + m_words[1]; }

    const std::vector<std::string>& m_words;
    std::ostream& m_err;
};

// Why the index file cannot be opened for reading, or empty when it can
// (or when its path is too long to be used at all).
std::string WhyIndexDoesNotOpen(const std::string& index) {
    if (index.size() >= 256) return {};
    std::string reason;
    std::FILE* f = OpenSharedForRead(index.c_str(), &reason);
    if (f == nullptr) return reason.empty() ? std::string("it cannot be opened") : reason;
    std::fclose(f);
    return {};
}

void CannotOpen(const std::string& index, const std::string& reason, std::ostream& err) {
    err << "markweave lookup: cannot open the index file " << index << ": " << reason << "\n";
}

// Exit 0 when found; otherwise 1, saying whether the file did not open or
// holds no such entry.
int Found(int result, const std::string& index, std::ostream& err) {
    if (result == 1) return 0;
    const std::string reason = WhyIndexDoesNotOpen(index);
    if (!reason.empty())
        CannotOpen(index, reason, err);
    else
        err << "markweave lookup: not found (no such entry in the index file)\n";
    return 1;
}

int RunLookup(const LookupArgs& a, std::ostream& out, std::ostream& err) {
    const std::vector<std::string>& w = a.question;
    CGetNewSym lookup;
    lookup.SetSymCfgFile(a.index.c_str());
    if (a.index.size() >= 256)
        err << "markweave lookup: the index path is longer than 255 characters and is not used\n";

    if (w.size() == 1 && w[0] == "libid") {
        out << lookup.GetLibID70() << "\n";
        const std::string reason = WhyIndexDoesNotOpen(a.index);
        if (!reason.empty()) CannotOpen(a.index, reason, err);
        return 0;
    }
    if (w.size() < 2 || (w[0] != "new" && w[0] != "old") ||
        (w[1] != "point" && w[1] != "pattern" && w[1] != "line")) {
        err << "markweave lookup: unknown question '";
        for (size_t i = 0; i < w.size(); ++i) err << (i ? " " : "") << w[i];
        err << "'\n" << kUsage;
        return 2;
    }
    Question q(w, err);
    const bool toNew = w[0] == "new";
    const std::string& what = w[1];
    if (what == "line" && toNew) {
        if (!q.Count(4)) return 2;
        auto style = q.Index16(2, "STYLE");
        auto sub = q.Index16(3, "SUB");
        if (!style || !sub) return 2;
        int32_t id = 0;
        int r = Found(lookup.GetLineNew(*style, *sub, &id), a.index, err);
        if (r == 0) out << id << "\n";
        return r;
    }
    if (!q.Count(3)) return 2;
    auto id = q.Id(2, toNew ? "OLD" : "NEW");
    if (!id) return 2;
    if (what == "line") {
        short style = 0, sub = 0;
        int r = Found(lookup.GetLineOld(*id, &style, &sub), a.index, err);
        if (r == 0) out << style << " " << sub << "\n";
        return r;
    }
    const short kind = what == "point" ? 1 : 2;
    int32_t answer = 0;
    int result;
    if (toNew)
        result = kind == 1 ? lookup.GetPntNew(kind, *id, &answer) : lookup.GetPatternNew(kind, *id, &answer);
    else
        result = kind == 1 ? lookup.GetPntOld(kind, *id, &answer) : lookup.GetPatternOld(kind, *id, &answer);
    int r = Found(result, a.index, err);
    if (r == 0) out << answer << "\n";
    return r;
}

}  // namespace

void AddLookupCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action) {
    auto a = std::make_shared<LookupArgs>();
    CLI::App* cmd = app.add_subcommand("lookup", "Answer one id question from a symbol index file");
    cmd->footer(kUsage);
    cmd->add_option("IDX", a->index, "The symbol index file")->required();
    cmd->add_option("QUESTION", a->question, "new point OLD | new pattern OLD | new line STYLE SUB | old point NEW | "
                                             "old pattern NEW | old line NEW | libid")
        ->required();
    cmd->callback([a, &out, &err, &action] { action = [a, &out, &err] { return RunLookup(*a, out, err); }; });
}
