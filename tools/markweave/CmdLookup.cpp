// markweave lookup: one id question answered from a symbol index file
// through CGetNewSym, or with --batch many, one a line from standard input,
// through the in-memory index CSymIndex.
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
// unreadable, held by a converter, larger than 2147483647 bytes, or no index
// file at all): nothing on standard output, "cannot open" and the reason on
// standard error, exit 1, for libid too; the new symbol library is named as
// such. A new id outside 16 bits is not asked (exit 1, and why). A question
// it cannot parse is a usage error, exit 2. Negative numbers are values.
//
//   markweave lookup IDX --batch            questions from standard input
//
// One question a line, in the words above (spaces or tabs between them, a
// CR LF line end allowed); one answer line each, in the same order: the
// answer, or an empty line when it is not found (or the line is blank).
// Exit 0; 2 when a line is no question (its answer line is empty, and a
// note on standard error names it). A file that the single form refuses
// (one that cannot be opened, is too large, or is no index file) is refused
// so before any question is read: its message, nothing on standard output,
// exit 1.
#include "GetNewSym.h"
#include "SymIndex.h"
#include "oldfile/ByteReader.h"
#include "oldfile/StructureCheck.h"
#include "platform/Files.h"
#include "tools/markweave/Commands.h"
#include "tools/markweave/Outputs.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct LookupArgs {
    std::string index;
    std::vector<std::string> question;
    std::string out;  // -o: the answers go to this file
    bool force = false;
    bool batch = false;
    bool quiet = false;
};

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
        auto v = ParseDecimal(m_words[i], INT32_MIN, INT32_MAX);
        if (!v) m_err << "markweave lookup: " << what << " '" << m_words[i] << "' is not a 32-bit decimal number\n";
        return v ? std::optional<int32_t>(static_cast<int32_t>(*v)) : std::nullopt;
    }

    std::optional<short> Index16(size_t i, const char* what) {
        auto v = ParseDecimal(m_words[i], INT16_MIN, INT16_MAX);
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
    const mwfs::Result<mwfs::File> f = mwfs::OpenForReading(index, mwfs::Hold::Shared);
    if (!f) return f.Reason().empty() ? std::string("it cannot be opened") : f.Reason();
    return {};
}

// Whether a converter holds the index file (it writes it in place).
bool IndexHeld(const std::string& index) {
    const mwfs::Result<mwfs::File> f = mwfs::OpenForReading(index, mwfs::Hold::Shared);
    return !f && f.Code() == mwfs::Errc::kHeld;
}

void CannotOpen(const std::string& index, const std::string& reason, std::ostream& err) {
    err << "markweave lookup: cannot open the index file " << index << ": " << reason << "\n";
}

// What keeps the file from being asked, as the whole message after our
// name; empty when it is a symbol index file (or its path is too long to be
// used at all, which NoteLongPath says). Looks at the size and the first
// 64 KiB only: a file that cannot be opened, one larger than any command
// reads, the new symbol library, and a file none of whose first lines reads
// as an index line or the trailer.
std::string WhyNotAnIndexFile(const std::string& index) {
    if (index.size() >= 256) return {};
    mwfs::Result<mwfs::File> f = mwfs::OpenForReading(index, mwfs::Hold::Shared);
    if (!f)
        return "cannot open the index file " + index + ": " + (f.Reason().empty() ? std::string("it cannot be opened") : f.Reason());
    const mwfs::Result<uint64_t> size = f->Size();
    if (size && *size > mwfs::kMaxFileBytes)
        return "cannot open the index file " + index + ": larger than " + std::to_string(mwfs::kMaxFileBytes) +
               " bytes";
    // The first 64 KiB, and whether the file ends there.
    std::vector<uint8_t> head(65536 + 1);
    size_t got = 0;
    while (got < head.size()) {
        const mwfs::Result<size_t> n = f->Read(head.data() + got, head.size() - got);
        if (!n || *n == 0) break;
        got += *n;
    }
    const bool whole = got < head.size();
    head.resize(std::min<size_t>(got, 65536));
    const ByteReader bytes(head.data(), head.size());
    if (LooksLikeSymbolLibrary(bytes)) return index + " is a markweave library, not an index file";
    if (head.empty()) return {};  // a migration that converted nothing
    // A file larger than the head: its last line there may be cut.
    size_t keep = head.size();
    if (!whole) {
        const auto lf = std::find(head.rbegin(), head.rend(), uint8_t{'\n'});
        keep = lf == head.rend() ? 0 : static_cast<size_t>(head.rend() - lf);
    }
    if (keep > 0 && HoldsIndexLines(ByteReader(head.data(), keep))) return {};
    return "cannot open the index file " + index + ": it is not a symbol index file (its lines are no index lines)";
}

// Exit 0 when found; otherwise 1, saying whether the file did not open or
// holds no such entry -- for a single question (pIndex set); a batch answers
// with an empty line instead.
// quiet: "not found" goes unsaid (the exit status says it).
int Found(int result, const std::string* pIndex, bool quiet, std::ostream& err) {
    if (result == 1) return 0;
    if (pIndex == nullptr) return 1;
    const std::string& index = *pIndex;
    if (index.size() >= 256) return 1;  // never read: NoteLongPath said why
    const std::string reason = WhyIndexDoesNotOpen(index);
    if (!reason.empty())
        CannotOpen(index, reason, err);
    else if (!quiet)
        err << "markweave lookup: not found (no such entry in the index file)\n";
    return 1;
}

// One question, through CGetNewSym or CSymIndex (the same calls, the same
// answers). Returns the exit code of a single question.
// pIndex: the index path of a single question, for its notes; null in a
// batch.
// quiet: as for Found.
// checkOnly: parse the question and return 2 or 0, asking nothing.
template <class Lookup>
int Answer(Lookup& lookup, const std::vector<std::string>& w, std::ostream& out, std::ostream& err,
           const std::string* pIndex, bool quiet = false, bool checkOnly = false) {
    if (w.size() == 1 && w[0] == "libid") {
        if (checkOnly) return 0;
        out << lookup.GetLibID70() << "\n";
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
        if (checkOnly) return 0;
        int32_t id = 0;
        int r = Found(lookup.GetLineNew(*style, *sub, &id), pIndex, quiet, err);
        if (r == 0) out << id << "\n";
        return r;
    }
    if (!q.Count(3)) return 2;
    auto id = q.Id(2, toNew ? "OLD" : "NEW");
    if (!id) return 2;
    if (checkOnly) return 0;
    // Lookups by new id read the file's new ids as 16 bits: a larger one is
    // never found as itself (and may match another), so it is not asked.
    if (!toNew && (*id > INT16_MAX || *id < INT16_MIN)) {
        if (pIndex != nullptr)
            err << "markweave lookup: new id " << *id
                << " cannot be asked: lookups by new id read 16 bits, so new ids above 32767 (or below -32768) "
                   "cannot be reached\n";
        return 1;
    }
    if (what == "line") {
        short style = 0, sub = 0;
        int r = Found(lookup.GetLineOld(*id, &style, &sub), pIndex, quiet, err);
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
    int r = Found(result, pIndex, quiet, err);
    if (r == 0) out << answer << "\n";
    return r;
}

void NoteLongPath(const std::string& index, std::ostream& err) {
    if (index.size() >= 256)
        err << "markweave lookup: the index path is longer than 255 characters and is not used\n";
}

int RunLookup(const LookupArgs& a, std::ostream& out, std::ostream& err) {
    // A file that cannot be asked is said so, for every question: nothing on
    // standard output, exit 1 (unless the question itself is malformed).
    if (const std::string why = WhyNotAnIndexFile(a.index); !why.empty()) {
        std::ostringstream ignored;
        CGetNewSym none;  // never asked
        if (Answer(none, a.question, ignored, err, nullptr, a.quiet, true) == 2) return 2;
        err << "markweave lookup: " << why << "\n";
        return 1;
    }
    CGetNewSym lookup;
    lookup.SetSymCfgFile(a.index.c_str());
    NoteLongPath(a.index, err);
    return Answer(lookup, a.question, out, err, &a.index, a.quiet);
}

// The words of one batch line: runs of characters other than space, tab,
// CR and LF. The vector and its strings are reused from line to line, so a
// batch allocates nothing per question once they have grown.
void SplitWords(const std::string& line, std::vector<std::string>& words) {
    size_t count = 0;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '\n') ++i;
        if (i > start) {
            if (count == words.size()) words.emplace_back();
            words[count++].assign(line, start, i - start);
        }
    }
    words.resize(count);
}

// Standard input line by line, read in large blocks (a batch may hold
// millions of questions).
class LineSource {
public:
    explicit LineSource(std::istream& in) : m_buf(in.rdbuf()) {}

    // The next line without its LF; false at the end of the input.
    bool Next(std::string& line) {
        line.clear();
        for (;;) {
            if (m_pos == m_end && !Fill()) {
                const bool bLastLine = m_pendingLine;  // the input ends without a line end
                m_pendingLine = false;
                return bLastLine;
            }
            const char* start = m_block + m_pos;
            const void* lf = std::memchr(start, '\n', m_end - m_pos);
            const size_t n = lf ? static_cast<size_t>(static_cast<const char*>(lf) - start) : m_end - m_pos;
            line.append(start, n);
            m_pos += n;
            m_pendingLine = true;
            if (lf) {
                ++m_pos;
                m_pendingLine = false;
                return true;
            }
        }
    }

private:
    bool Fill() {
        if (m_buf == nullptr) return false;
        const std::streamsize got = m_buf->sgetn(m_block, sizeof m_block);
        m_pos = 0;
        m_end = got > 0 ? static_cast<size_t>(got) : 0;
        return m_end > 0;
    }

    std::streambuf* m_buf;
    char m_block[65536];
    size_t m_pos = 0;
    size_t m_end = 0;
    bool m_pendingLine = false;  // a line has begun but not ended
};

// The file loaded once; each line of standard input answered from memory.
// Answers are gathered and written in large blocks.
int RunBatch(const LookupArgs& a, std::istream& in, std::ostream& out, std::ostream& err) {
    if (!a.question.empty()) {
        err << "markweave lookup: --batch takes its questions from standard input, not from the command line\n"
            << kUsage;
        return 2;
    }
    // A converter that writes the index file in place holds it: its lines
    // are not all there yet. The batch waits a while for it, then fails
    // rather than answer every question empty.
    for (int waited = 0; IndexHeld(a.index); waited += 10) {
        if (waited >= 5000) {
            CannotOpen(a.index, "a converter is writing it now; try again", err);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The single form's checks, before anything is loaded or answered: a
    // file that it refuses is refused here with its message and exit status.
    if (const std::string why = WhyNotAnIndexFile(a.index); !why.empty()) {
        err << "markweave lookup: " << why << "\n";
        return 1;
    }
    CSymIndex index;
    // A file that cannot be read after all answers nothing, as CGetNewSym
    // does; it is said once.
    const bool loaded = index.Load(a.index.c_str()) == 1;
    if (!loaded) {
        const std::string reason = WhyIndexDoesNotOpen(a.index);
        if (!reason.empty()) CannotOpen(a.index, reason, err);
    }
    NoteLongPath(a.index, err);
    int code = 0;
    auto source = std::make_unique<LineSource>(in);
    std::string line, pending;
    std::vector<std::string> words;
    std::ostringstream answer, note;
    for (unsigned long n = 1; source->Next(line); ++n) {
        SplitWords(line, words);
        answer.str("");
        note.str("");
        if (!words.empty() && Answer(index, words, answer, note, nullptr) == 2) {
            code = 2;
            // The first line of the usage message, after our name.
            std::string text = note.str();
            text = text.substr(0, text.find('\n'));
            const std::string prefix = "markweave lookup: ";
            if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
            err << "markweave lookup: line " << n << ": " << text << "\n";
        }
        const std::string_view text = answer.view();
        if (text.empty())
            pending += '\n';
        else
            pending += text;
        if (pending.size() >= 65536) {
            out.write(pending.data(), static_cast<std::streamsize>(pending.size()));
            pending.clear();
        }
    }
    out.write(pending.data(), static_cast<std::streamsize>(pending.size()));
    out.flush();
    return code;
}

}  // namespace

void AddLookupCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action) {
    auto a = std::make_shared<LookupArgs>();
    CLI::App* cmd = AddCommand(app, "lookup", "Answer one id question from a symbol index file");
    cmd->footer("Questions:\n"
                "  new point OLD       the new id of old point symbol OLD\n"
                "  new pattern OLD     the new id of old fill pattern OLD\n"
                "  new line STYLE SUB  the new id of old line style STYLE, sub-style SUB\n"
                "  old point NEW       the old index of point symbol NEW (old pattern NEW likewise)\n"
                "  old line NEW        \"STYLE SUB\" of line style NEW\n"
                "  libid               the library id of the index file's trailer\n"
                "Exit status: 0 found (the answer on standard output); 1 not found, or the index file cannot be\n"
                "opened or is no index file; 2 a question that cannot be parsed. With --batch: 0, or 2 when a line\n"
                "is no question (docs/lookup.md).");
    cmd->add_option("IDX", a->index, "The symbol index file")->required()->type_name("PATH");
    cmd->add_option("QUESTION", a->question, "new point OLD | new pattern OLD | new line STYLE SUB | old point NEW | "
                                             "old pattern NEW | old line NEW | libid")
        ->type_name("WORD");
    cmd->add_flag("--batch", a->batch,
                  "Answer many questions: one a line from standard input, one answer line each (empty: not found)");
    AddDataOutputOptions(*cmd, a->out, a->force,
                         "Write the answers to this file instead of standard output (a question not found writes none)");
    cmd->add_flag("-q,--quiet", a->quiet, "Say nothing when a question is not found (the exit status says it)");
    SetAction(
        *cmd, action,
        [cmd, a, &out, &err] {
            DataOutput data(out);
            if (const std::string why = data.Open(a->out, a->force, {{"IDX", a->index}}); !why.empty())
                return UsageError(err, *cmd, why);
            const int code = a->batch ? RunBatch(*a, std::cin, data.Stream(), err) : RunLookup(*a, data.Stream(), err);
            // What a question printed nothing for writes no file either; a
            // batch always has its answer lines.
            if (code == 0 || (a->batch && a->question.empty() && code == 2)) {
                if (const std::string why = data.Commit(); !why.empty()) {
                    err << "markweave lookup: " << why << "\n";
                    return 1;
                }
            }
            return code;
        },
        [a] {
            // Without --batch the question is required, as CLI11 says it.
            if (!a->batch && a->question.empty()) throw CLI::RequiredError("QUESTION");
        });
}
