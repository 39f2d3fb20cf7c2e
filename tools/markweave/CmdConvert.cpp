// markweave convert: the wiring of a whole migration. Its options; the
// refusals before anything is written (Outputs.h); the run through the
// converter, whose events say what became of every record (ConvertRun.h),
// never a second reading of an input; the commit that puts the library, the
// report and the index file in together, and finishes or undoes a killed
// run first (Commit.h); the summary and the report (ConvertSummary.h,
// ConvertReport.h).
#include "MarkweaveObserver.h"
#include "MessageSink.h"
#include "tools/markweave/Commands.h"
#include "converter/Commit.h"
#include "tools/markweave/ConvertReport.h"
#include "tools/markweave/ConvertRun.h"
#include "tools/markweave/ConvertSummary.h"
#include "tools/markweave/OldKeys.h"
#include "tools/markweave/Outputs.h"

#include "Markweave.h"
#include "orvane/OsFile.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "platform/LeftBehind.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ConvertOptions {
    std::string out;
    std::string index;
    std::string report;
    std::optional<int> libId;
    std::optional<int64_t> maxWork;
    int jobs = 1;
    // As given, read as decimal numbers once parsing is done (the parser
    // would take 070 for octal and 0x10 for hexadecimal).
    std::string libIdText, maxWorkText, jobsText;
    std::vector<std::string> points, patterns, lines;
    bool verbose = false;
    bool quiet = false;
    bool force = false;
    bool strict = false;
    bool acceptDamaged = false;
    // The input options, to tell their order on the command line (taken
    // when they are made: looking them up by name allocates where no
    // failure can be reported).
    const CLI::Option* optPoints = nullptr;
    const CLI::Option* optPatterns = nullptr;
    const CLI::Option* optLines = nullptr;
    const CLI::Option* optIndex = nullptr;
    const CLI::Option* optReport = nullptr;
    const CLI::Option* optLibId = nullptr;
    const CLI::Option* optMaxWork = nullptr;
    const CLI::Option* optJobs = nullptr;
};

// --jobs when it is not given: the machine's cores, at most kDefaultJobs.
constexpr int kDefaultJobs = 4;
constexpr int kMaxJobs = 8;

int DefaultJobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores < static_cast<unsigned>(kDefaultJobs) ? static_cast<int>(cores) : kDefaultJobs;
}

// The closing line of a usage error (exit 2; nothing is written).
constexpr const char* kNothingSavedUsage = "markweave convert: nothing saved: usage error\n";
// What RunConvertChecked returns for a usage error that still needs its
// closing line (ConvertRun prints its own).
constexpr int kUsageExit = -2;

struct CapturedMessage {
    bool shown = false;
    std::string text;
};

void CaptureMessage(const char* pszUtf8, unsigned int, void* pContext) {
    auto* m = static_cast<CapturedMessage*>(pContext);
    m->shown = true;
    m->text = pszUtf8;
}

// Restores the previous message sink when the scope ends.
class SinkScope {
public:
    explicit SinkScope(CapturedMessage& m) : m_previous(MarkweaveSetMessageSink(&CaptureMessage, &m)) {}
    ~SinkScope() { MarkweaveSetMessageSink(m_previous, nullptr); }

private:
    MW_MESSAGE_SINK m_previous;
};

struct Input {
    MW_INPUT_KIND kind;
    std::string path;
};

const char* FileNoun(MW_INPUT_KIND kind) {
    switch (kind) {
        case MW_INPUT_POINTS: return "point-symbol";
        case MW_INPUT_PATTERNS: return "pattern";
        case MW_INPUT_LINES: return "line-style";
    }
    return "old";
}

std::vector<char> CPath(const std::string& s) {
    std::vector<char> v(s.begin(), s.end());
    v.push_back('\0');
    return v;
}

// One whole run: the checks, the conversions, the save and the outputs.
class ConvertRun {
public:
    ConvertRun(const ConvertOptions& o, std::vector<Input> inputs, std::ostream& err)
        : m_o(o), m_inputs(std::move(inputs)), m_err(err) {
        m_verdict.out = o.out;
        m_verdict.index = o.index;
        m_verdict.libId = o.libId;
        m_verdict.strict = o.strict;
    }

    int Run() {
        if (const int usage = CheckOutputs(); usage != 0) return usage;
        // The report's file is made first: a report that cannot be written
        // fails the run before anything else is written.
        if (!m_o.report.empty() && !OpenReport()) return 1;
        m_verdict.exitCode = Migrate();
        WriteReport();
        CloseLine();
        return m_verdict.exitCode;
    }

    // The one line every run ends with: what was saved, or why nothing was.
    // Everything is written by then: running out of memory here costs the
    // line, never the run's outcome.
    void CloseLine() noexcept {
        try {
            // The run that succeeded says what was made before it committed.
            if (m_verdict.exitCode == 0 && !m_closing.empty())
                m_err.write(m_closing.data(), static_cast<std::streamsize>(m_closing.size()));
            else
                m_err << CloseLineText();
        } catch (...) {
        }
    }
    std::string CloseLineText() const {
        if (!m_verdict.saved) {
            const std::string why = m_verdict.errors.empty() ? std::string("the run failed") : m_verdict.errors.front();
            return "markweave convert: nothing saved: " + why + "\n";
        }
        uint64_t symbols = 0;
        for (const InputRun& in : m_observer.Inputs()) symbols += in.committed;
        std::string where;
        if (m_o.index.empty())
            where = "no index file";
        else
            where = "index " + m_o.index + (m_verdict.indexPlaced ? "" : " not in place") + ", " +
                    (m_o.libId ? "library id " + std::to_string(*m_o.libId) : std::string("no library id"));
        return "markweave convert: saved " + std::to_string(symbols) + (symbols == 1 ? " symbol" : " symbols") + " to " +
               m_o.out + " (" + where + ")\n";
    }

private:
    void Error(const std::string& text) {
        m_err << "markweave convert: " << text << "\n";
        m_verdict.errors.push_back(text);
    }
    // A warning; --quiet keeps it out of the error stream (the report has it).
    // One about what this run did to the outputs (a killed run's files put
    // back) is said always: `always`.
    void Warn(const std::string& text, bool always = false) {
        if (!m_o.quiet || always) m_err << "markweave convert: warning: " << text << "\n";
        m_verdict.warnings.push_back(text);
    }
    int Usage(const std::string& text) {
        m_err << "markweave convert: " << text << "\n" << kNothingSavedUsage;
        return 2;
    }

    // Refusals that need nothing but the command line and the file system:
    // exit 2, and nothing is written, not even the report.
    int CheckOutputs() {
        ConvertFiles files{m_o.out, m_o.index, m_o.report, {}, m_o.force};
        for (const Input& in : m_inputs) files.inputs.push_back({OptionOf(in.kind), in.path});
        ConvertTargets targets;
        if (const std::string why = CheckConvertFiles(files, targets); !why.empty()) return Usage(why);
        m_outTarget = std::move(targets.out);
        m_indexTarget = std::move(targets.index);
        m_reportTarget = std::move(targets.report);
        return 0;
    }

    int Migrate() {
        // What runs killed on this library left is finished or undone
        // before anything else; a journal that a live run holds stops this one.
        const mwcommit::Recovery recovery = mwcommit::RecoverKilledRuns(m_outTarget, m_o.out);
        for (const std::string& w : recovery.warnings) Warn(w, true);
        if (!recovery.failed) {
            Error("cannot create the library " + m_o.out + ": " + recovery.failed.Reason());
            return 1;
        }
        // Every input readable, and the index file free, before anything is written.
        bool ok = true;
        for (size_t i = 0; i < m_inputs.size(); ++i) {
            const std::string why = CheckReadable(m_inputs[i].path);
            if (!why.empty()) {
                Error(m_inputs[i].path + ": cannot open: " + why);
                m_unreadable[i] = why;
                ok = false;
            }
        }
        if (!m_o.index.empty() && mwfs::KeyOf(m_indexTarget).exists) {
            const std::string why = CheckNotHeld(m_indexTarget);
            if (!why.empty()) {
                Error("cannot open the index file " + m_o.index + ": " + why);
                ok = false;
            }
        }
        if (ok && !m_o.index.empty()) {
            // Temporary index files of runs that were killed go; one that a
            // live run holds stops this one.
            const mwfs::Status cleared = mwfs::ClearLeftBehind(m_indexTarget, mwfs::kTempMarker);
            if (!cleared) {
                Error("cannot open the index file " + m_o.index + ": " + cleared.Reason());
                ok = false;
            }
        }
        if (!ok) return 1;

        // Declared before the converter, so that it is removed after the
        // converter has closed it (Windows removes no file that is open).
        mwfs::AtomicFile indexFile("the index file");
        CapturedMessage message;
        SinkScope sink(message);
        std::vector<char> libPath = CPath(m_o.out);
        auto converter = std::make_unique<CMarkweave>(libPath.data());
        if (message.shown) {
            const std::string reason = orvane::ProbeWritable(m_o.out);
            Error("cannot create the library " + m_o.out + ": " + (reason.empty() ? message.text : reason));
            return 1;
        }
        MarkweaveSetObserver(converter.get(), &m_observer);
        if (m_o.maxWork) MarkweaveSetWorkLimit(converter.get(), static_cast<uint64_t>(*m_o.maxWork));
        MarkweaveSetWorkers(converter.get(), m_o.jobs);
        // What is no input of the kind given is refused before anything of it
        // converts; a damaged one only without --accept-damaged.
        MarkweaveSetRefusedVerdicts(converter.get(), RefusedVerdicts(m_o.acceptDamaged));
        // The converter's library now holds its temporary file: no other run
        // writes this library until this one ends. Backups of the earlier
        // library that no journal names any more go (none while a journal
        // that could not be read is kept: one of them may be its backup).
        if (!recovery.kept) mwfs::ClearLeftBehind(m_outTarget, mwfs::kBackupMarker).Ignore();

        try {
            if (!m_o.index.empty() && !OpenIndex(*converter, indexFile)) return 1;
            // The index file is a temporary file until the commit: nobody
            // reads it before, so its lines go out in large blocks.
            MarkweaveSetIndexBuffer(converter.get(), 1);
            for (const Input& in : m_inputs)
                if (!Convert(*converter, in)) ok = false;
            if (!ok) return 1;
            MarkweaveFlushIndex(converter.get());
            if (!WarnHighIds()) return 1;
            if (m_o.libId) converter->SaveNewLibID(static_cast<short>(*m_o.libId));
        } catch (const CFileWriteError& e) {
            // The path is the temporary file's: name the index file the user gave.
            Error(m_o.index + ": write failed: " + e.Reason());
            return 1;
        } catch (const std::bad_alloc&) {
            Error("out of memory");
            return 1;
        }

        // The closing line of the run that succeeds, made while a failure to
        // make it can still fail the run: after the commit nothing allocates.
        m_verdict.indexPlaced = !m_o.index.empty();
        m_verdict.saved = true;
        m_closing = CloseLineText();
        m_verdict.saved = false;
        m_verdict.indexPlaced = false;

        // The library, then the report, then the index file, the last being
        // the point of commit (converter/Commit.h).
        m_verdict.saveTried = true;
        mwcommit::Commit commit(m_outTarget);
        if (!m_o.report.empty()) commit.Add('R', m_reportFile);
        if (!m_o.index.empty()) commit.Add('I', indexFile);
        if (const mwfs::Status begun = commit.Begin(); !begun) {
            Error(m_o.out + ": the library was not saved: " + begun.Reason());
            return 1;
        }
        converter->SaveLibFile();
        const long saved = MarkweaveGetSaveResult(converter.get());
        if (saved != 1) {
            m_verdict.saveError = MarkweaveGetSaveError(converter.get());
            commit.RollBack();
            Error(m_o.out + ": the library was not saved: " + m_verdict.saveError);
            return 1;
        }
        m_verdict.saved = true;
        converter.reset();  // closes the index file

        // The report of the run as it ends once the index file is in place,
        // written before anything after the library goes in: should it
        // fail, the earlier library goes back and both files are as they were.
        if (!m_o.report.empty()) {
            m_verdict.indexPlaced = !m_o.index.empty();
            m_verdict.exitCode = 0;
            const std::string why = FillReport();
            m_verdict.indexPlaced = false;
            if (!why.empty()) {
                m_reportBroken = true;
                if (commit.RollBack()) {
                    Error("cannot write the report " + m_o.report + ": " + why +
                          "; the earlier library was put back, and the library and index file are as they were");
                    m_verdict.saved = false;
                } else {
                    Error("the library was saved, but the report " + m_o.report + " could not be written (" + why +
                          "); the index file was left as it was, and the next run on the library puts the earlier "
                          "one back");
                }
                return 1;
            }
        }

        if (const mwfs::Status placed = commit.Place(); !placed) {
            const bool back = commit.RollBack();
            const std::string why = placed.Reason();
            if (commit.Failed() == 'R') {
                if (back)
                    Error("cannot write the report " + m_o.report + ": " + why +
                          "; the earlier library was put back, and the library and index file are as they were");
                else
                    Error("the library was saved, but the report " + m_o.report + " could not be put in place (" +
                          why + "); the next run on the library puts the earlier one back");
            } else if (back) {
                Error("the index file " + m_o.index + " could not be put in place (" + why +
                      "); the earlier library was put back, and both are as they were");
            } else {
                Error("the library was saved, but the index file " + m_o.index + " could not be put in place (" + why +
                      "); the next run on the library puts the earlier one back");
            }
            m_verdict.saved = !back;
            return 1;
        }
        m_reportFilled = !m_o.report.empty();
        m_verdict.indexPlaced = !m_o.index.empty();
        commit.Finish();
        return 0;
    }

    bool OpenIndex(CMarkweave& converter, mwfs::AtomicFile& indexFile) {
        const mwfs::Status begun = indexFile.Begin(m_indexTarget, mwfs::kTempMarker, false);
        if (!begun) {
            const std::string probe = mwfs::WhyCannotOpenForWriting(m_o.index);
            Error("cannot open the index file " + m_o.index + ": " + (probe.empty() ? begun.Reason() : probe));
            return false;
        }
        indexFile.LetGo();  // the converter opens it
        std::vector<char> p = CPath(indexFile.TempPath());
        if (converter.CreateIndexOfSym(p.data()) != 1) {
            const std::string why = mwfs::WhyCannotOpenForWriting(indexFile.TempPath());
            Error("cannot open the index file " + m_o.index + ": " + (why.empty() ? "it cannot be written" : why));
            return false;
        }
        return true;
    }

    // Converts one input and judges it; false when it fails the run. Its
    // entry in the report is closed when it is done with.
    bool Convert(CMarkweave& converter, const Input& input) {
        InputRun& in = m_observer.Begin(input.kind, input.path);
        const bool ok = ConvertOne(converter, in);
        if (m_stream) m_stream->EndInput(in);
        return ok;
    }

    bool ConvertOne(CMarkweave& converter, InputRun& in) {
        const Input input{in.kind, in.path};
        std::vector<char> p = CPath(input.path);
        short done = 0;
        switch (input.kind) {
            case MW_INPUT_POINTS: done = converter.Markweave(p.data()); break;
            case MW_INPUT_PATTERNS: done = converter.ConvertPattern(p.data()); break;
            case MW_INPUT_LINES: done = converter.ConvertLineSty(p.data()); break;
        }
        if (in.met && in.state == MW_FILE_REFUSED) {
            Error(VerdictRefusalText(in.path, in.verdict, in.verdictText));
            return false;
        }
        if ((done != 1 && in.state != MW_FILE_TOO_LARGE) || !in.met || in.state == MW_FILE_NOT_OPENED) {
            Error(in.path + ": cannot open: " + (in.fileText.empty() ? "the converter could not open it" : in.fileText));
            return false;
        }
        if (in.state == MW_FILE_TOO_LARGE) {
            Error(in.path + ": refused: it " + in.fileText + "; --max-work raises the limit");
            return false;
        }
        if (in.state == MW_FILE_TOO_SHORT) {
            Error(TooShortText(in.path, in.nSize));
            return false;
        }
        if (!m_o.quiet) PrintSummary(m_err, in, m_o.verbose);

        bool ok = true;
        const uint64_t visited = in.Visited();
        if (visited > 0 && in.Damaged() * 2 > visited)
            Warn(in.path + ": " + std::to_string(in.Damaged()) + " of its " + std::to_string(visited) +
                 (in.kind == MW_INPUT_LINES ? " sub-styles and style entries" : " records") +
                 " do not decode; it may not be a " + FileNoun(in.kind) + " file");
        // What the input is was judged before it converted; one that holds
        // nothing converts nothing, and says so. (Records the library
        // refused, or that hold nothing, are no fault of the file.)
        if (in.verdict == MW_VERDICT_EMPTY) Warn(in.path + " " + in.verdictText);
        const uint64_t lost = in.skippedLosing + in.stylesCut.size();
        if (m_o.strict && (lost > 0 || in.refused > 0)) {
            Error(in.path + ": " + std::to_string(lost) + " records skipped and " + std::to_string(in.refused) +
                  " refused, and --strict is given");
            ok = false;
        } else if (in.refused > 0) {
            Warn(in.path + ": the library refused " + std::to_string(in.refused) +
                 " symbols; their index lines stay, naming ids that other symbols hold in the library");
        }
        WarnRepeatedKeys(in);
        return ok;
    }

    // A later input's old keys that repeat an earlier input's: lookups by old
    // index take the first line that matches, so these can never be found.
    void WarnRepeatedKeys(const InputRun& in) {
        if (m_o.index.empty()) return;
        const std::vector<uint64_t> byEarlier = m_keys.Claim(in, m_observer.Inputs().size() - 1);
        for (size_t earlier = 0; earlier < byEarlier.size(); ++earlier) {
            const uint64_t n = byEarlier[earlier];
            if (n == 0) continue;
            Warn(in.path + ": " + std::to_string(n) + " of its old " + (in.kind == MW_INPUT_LINES ? "sub-styles" : "records") +
                 " repeat those of " + m_observer.Inputs()[earlier].path +
                 " in the index file; lookups by old index find only the earlier input's");
        }
    }

    // False when --strict makes them a failure.
    bool WarnHighIds() {
        uint64_t high = 0;
        int32_t first = 0;
        for (const InputRun& in : m_observer.Inputs())
            for (const RecordOutcome& r : in.records)
                if (r.outcome == MW_COMMITTED && r.nNewID > 32767) {
                    if (high++ == 0) first = r.nNewID;
                }
        if (high == 0) return true;
        const std::string text = std::to_string(high) + " symbols have new ids above 32767 (from " +
                                 std::to_string(first) + "); lookups by new id read 16 bits and cannot reach them";
        if (m_o.strict) {
            Error(text + ", and --strict is given");
            return false;
        }
        Warn(text);
        return true;
    }

    // The report's file beside its target (one that a killed run left there
    // goes), into which the report streams as the run goes.
    bool OpenReport() {
        if (const mwfs::Status begun = m_reportFile.Begin(m_reportTarget); !begun) {
            Error("cannot write the report " + m_o.report + ": " + begun.Reason() + "; nothing was written");
            return false;
        }
        MakeStream();
        return true;
    }

    // The end of the report as the verdict stands now: the inputs that did
    // not run (in command-line order) and the outcome, written again from
    // where it began when it was written before. Empty or why it could not
    // be written.
    std::string FillReport() {
        if (!m_reportTail) {
            for (size_t i = m_observer.Inputs().size(); i < m_inputs.size(); ++i) {
                InputRun in;
                in.kind = m_inputs[i].kind;
                in.path = m_inputs[i].path;
                // One that the checks before the run could not open was tried.
                if (const auto it = m_unreadable.find(i); it != m_unreadable.end()) {
                    in.run = true;
                    in.fileText = it->second;
                }
                m_stream->EndInput(in);
            }
            if (!m_stream->Flush()) return "write failed: " + m_reportWhy;
            m_reportTail = m_stream->Written();
        } else {
            if (const mwfs::Status back = m_reportFile.Rewind(*m_reportTail); !back) return "write failed: " + back.Reason();
            m_stream->Rewound(*m_reportTail);
        }
        if (!m_stream->End(m_verdict)) return "write failed: " + m_reportWhy;
        return {};
    }

    // A new stream over the report's file, and every input the run heard
    // (its records as kept) into it; the outcome follows (FillReport).
    std::string RestreamReport() {
        MakeStream();
        for (const InputRun& in : m_observer.Inputs()) {
            for (const RecordOutcome& r : in.records) m_stream->Record(in, r);
            m_stream->EndInput(in);
        }
        m_reportTail.reset();
        return m_stream->Flush() ? std::string() : "write failed: " + m_reportWhy;
    }

    void MakeStream() {
        m_stream = std::make_unique<ReportStream>([this](const std::string& piece) {
            const mwfs::Status wrote = m_reportFile.Write(piece);
            if (!wrote) m_reportWhy = wrote.Reason();
            return wrote.Ok();
        });
        m_stream->Begin(m_verdict);
        m_observer.StreamTo(m_stream.get());
    }

    // A run that did not succeed writes its report now (one that succeeded
    // put it in with the library and the index file).
    void WriteReport() {
        if (m_o.report.empty() || m_reportBroken || m_reportFilled || !m_stream) return;
        std::string why;
        if (!m_reportFile.Begun()) {
            // Its file went with a commit that was rolled back: a new one,
            // the report streamed into it again from what the run heard.
            const mwfs::Status begun = m_reportFile.Begin(m_reportTarget);
            why = begun ? RestreamReport() : begun.Reason();
        }
        if (why.empty()) why = FillReport();
        if (why.empty()) why = m_reportFile.Commit().Reason();
        if (why.empty()) return;
        m_err << "markweave convert: cannot write the report " << m_o.report << ": " << why << "\n";
        if (m_verdict.exitCode == 0) m_verdict.exitCode = 1;
    }

    const ConvertOptions& m_o;
    std::string m_outTarget, m_indexTarget, m_reportTarget;  // links followed
    std::vector<Input> m_inputs;
    std::ostream& m_err;
    RunObserver m_observer;
    RunVerdict m_verdict;
    OldKeyOwners m_keys;               // which input wrote each old key first
    std::map<size_t, std::string> m_unreadable;  // inputs the checks could not open, and why
    mwfs::AtomicFile m_reportFile{"the report"};  // the report's new contents until they go in
    std::unique_ptr<ReportStream> m_stream;       // what writes into it as the run goes
    std::string m_reportWhy;                      // why a write into it failed
    std::optional<uint64_t> m_reportTail;         // where its outcome begins, once written
    bool m_reportFilled = false;       // the report of the run that succeeded is in place
    bool m_reportBroken = false;       // it could not be written; said already
    std::string m_closing;             // the closing line of the run that succeeds
};

int RunConvertChecked(CLI::App& cmd, const ConvertOptions& o, std::ostream& err);

}  // namespace

std::string ConvertUsageClosingLine() { return kNothingSavedUsage; }

namespace {

// Every run ends with one closing line; a usage error's is this one.
int RunConvert(CLI::App& cmd, const ConvertOptions& o, std::ostream& err) {
    const int code = RunConvertChecked(cmd, o, err);
    if (code == kUsageExit) err << kNothingSavedUsage;
    return code == kUsageExit ? 2 : code;
}

int RunConvertChecked(CLI::App& cmd, const ConvertOptions& o, std::ostream& err) {
    // The inputs in the order in which they stand on the command line.
    std::vector<Input> inputs;
    for (auto& [kind, path] : InCommandLineOrder(cmd, {{o.optPoints, MW_INPUT_POINTS, &o.points},
                                                       {o.optPatterns, MW_INPUT_PATTERNS, &o.patterns},
                                                       {o.optLines, MW_INPUT_LINES, &o.lines}}))
        inputs.push_back({kind, std::move(path)});
    // An option given an empty value (an unset shell variable) is a mistake,
    // never the same as leaving the option out.
    for (const auto& [opt, value] : {std::pair{o.optIndex, &o.index}, std::pair{o.optReport, &o.report}})
        if (opt->count() > 0 && value->empty()) {
            err << "markweave convert: " << opt->get_name() << " names no file\n";
            return kUsageExit;
        }
    ConvertOptions opts = o;
    if (o.optLibId->count() > 0) {
        const std::optional<int64_t> v = ParseDecimal(o.libIdText, INT64_MIN, INT64_MAX);
        if (!v) {
            err << "markweave convert: --lib-id '" << o.libIdText << "' is not a decimal number from -32768 to 32767\n";
            return kUsageExit;
        }
        if (*v < -32768 || *v > 32767) {
            err << "markweave convert: --lib-id " << *v << " does not fit in 16 bits\n";
            return kUsageExit;
        }
        opts.libId = static_cast<int>(*v);
    }
    if (const std::string why = ReadMaxWork(o.optMaxWork->count() > 0, o.maxWorkText, opts.maxWork); !why.empty()) {
        err << "markweave convert: " << why << "\n";
        return kUsageExit;
    }
    opts.jobs = DefaultJobs();
    if (o.optJobs->count() > 0) {
        const std::optional<int64_t> v = ParseDecimal(o.jobsText, 1, kMaxJobs);
        if (!v) {
            err << "markweave convert: --jobs '" << o.jobsText << "' is not a decimal number from 1 to " << kMaxJobs
                << "\n";
            return kUsageExit;
        }
        opts.jobs = static_cast<int>(*v);
    }
    if (opts.libId && opts.index.empty()) {
        err << "markweave convert: --lib-id needs --index (the library id is written to the index file)\n";
        return kUsageExit;
    }
    // A library of nothing is never what was meant.
    if (inputs.empty()) {
        err << "markweave convert: no inputs: give at least one --points, --patterns or --lines; nothing was "
               "written\n";
        return kUsageExit;
    }
    ConvertRun run(opts, std::move(inputs), err);
    return run.Run();
}

}  // namespace

void AddConvertCommand(CLI::App& app, std::ostream& /*out*/, std::ostream& err, CommandAction& action) {
    auto o = std::make_shared<ConvertOptions>();
    CLI::App* cmd = AddCommand(app, "convert", "Convert old libraries into a new symbol library");
    cmd->footer(
        "Before anything of an input converts, its structure is judged: an input that is no old library\n"
        "file (the new library, an index file, text), an old file of another kind (line styles given as\n"
        "--points, a pattern file given as --points, ...), or one most of whose records do not decode\n"
        "(without --accept-damaged) fails the run, named for what it looks like; an\n"
        "input that holds nothing to convert is warned about.\n"
        "Every run ends with one line: \"saved N symbols to LIB (...)\" or \"nothing saved: REASON\".\n"
        "Exit status: 0 converted and saved; 1 failed (an input cannot be read, is too short, is refused for\n"
        "what it is, or declares more work than the limit (--max-work); with --strict, a record was skipped\n"
        "or refused, or a new id is above 32767; the library could not be saved; a write failed): nothing is\n"
        "saved and earlier files stay as they were; 2 usage error, also without inputs, or when an output is\n"
        "an input or another output, or exists without --force.\n"
        "Warnings (the run still succeeds): an input that holds nothing to convert, or most of whose records\n"
        "do not decode, the library refusing a symbol, old keys that repeat an earlier input's (lookups by\n"
        "old index cannot find them), new ids above 32767 (lookups by new id cannot reach them).");
    cmd->add_option("-o,--out", o->out, "The new symbol library to write")->required()->type_name("PATH");
    o->optIndex = cmd->add_option("--index", o->index, "The symbol index file to write")->type_name("PATH");
    o->optLibId =
        cmd->add_option("--lib-id", o->libIdText, "Library id written as the index file's trailer (-32768 to 32767)")
            ->type_name("ID");
    o->optPoints = cmd->add_option("--points", o->points, "An old point-symbol file (repeatable; inputs convert in command-line order)")
        ->type_name("PATH")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    o->optPatterns = cmd->add_option("--patterns", o->patterns, "An old fill-pattern file (repeatable)")
        ->type_name("PATH")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    o->optLines = cmd->add_option("--lines", o->lines, "An old line-style file (repeatable)")
        ->type_name("PATH")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    o->optMaxWork = cmd->add_option("--max-work", o->maxWorkText,
                    "The most work units one input may declare (default: 16 per byte of the input + 1048576; "
                    "docs/choices.md)")->type_name("INT");
    o->optJobs = cmd->add_option("--jobs", o->jobsText,
                                 "Threads that read and build the records (1 to 8; default: the machine's cores, at "
                                 "most 4); the output is the same for every number")
                     ->type_name("INT");
    o->optReport = cmd->add_option("--report", o->report, "Also write the run as JSON to this file (docs/report.md)")
                         ->type_name("PATH");
    cmd->add_flag("--force", o->force, "Replace an existing --out, --index or --report");
    cmd->add_flag("--strict", o->strict,
                  "Fail when any record that held something is skipped or refused, or a new id is above 32767");
    cmd->add_flag("-v,--verbose", o->verbose, "Also name every record that was skipped, and why");
    cmd->add_flag("--accept-damaged", o->acceptDamaged,
                  "Convert an input most of whose records do not decode: what converts, converts; the rest is "
                  "reported");
    cmd->add_flag("-q,--quiet", o->quiet, "Print errors and the closing line only");
    cmd->callback([cmd, o, &err, &action] { action = [cmd, o, &err] { return RunConvert(*cmd, *o, err); }; });
}
