// markweave convert: its options, read into the settings of a migration
// (converter/Migration.h), which does the whole run: the refusals before
// anything is written, the conversions, the report and the commit. The
// command says what the migration tells as it goes (the summaries:
// ConvertSummary.h) and the closing line; --dry-run prints its plan.
#include "MarkweaveObserver.h"
#include "converter/Migration.h"
#include "tools/markweave/Commands.h"
#include "tools/markweave/ConvertSummary.h"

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
    MaxWorkOption maxWork;
    int jobs = 1;
    // As given, read as decimal numbers once parsing is done (the parser
    // would take 070 for octal and 0x10 for hexadecimal).
    std::string libIdText, jobsText;
    OldFileOptions inputs;
    bool verbose = false;
    bool quiet = false;
    bool force = false;
    bool strict = false;
    bool acceptDamaged = false;
    bool dryRun = false;
    // Options whose presence counts (taken when they are made: looking them
    // up by name allocates where no failure can be reported).
    const CLI::Option* optIndex = nullptr;
    const CLI::Option* optReport = nullptr;
    const CLI::Option* optLibId = nullptr;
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
// closing line (a migration's usage error gets it in RunMigration).
constexpr int kUsageExit = -2;

// What the migration tells, said on the error stream as it comes.
class ConvertSay final : public mwmig::MigrationObserver {
public:
    ConvertSay(const ConvertOptions& o, std::ostream& err) : m_o(o), m_err(err) {}

    void OnError(const std::string& text) override { m_err << "markweave convert: " << text << "\n"; }
    // --quiet keeps a warning out of the error stream (the report has it),
    // but not one about what this run did to the outputs.
    void OnWarning(const std::string& text, bool always) override {
        if (!m_o.quiet || always) m_err << "markweave convert: warning: " << text << "\n";
    }
    void OnInputDone(const InputRun& in) override {
        if (!m_o.quiet) PrintSummary(m_err, in, m_o.verbose);
        m_symbols += in.committed;
    }
    // The closing line of the run that succeeds, made while a failure to
    // make it can still fail the run: after the commit nothing allocates.
    void OnCommitting() override { m_closing = SavedText(m_symbols, !m_o.index.empty()); }

    std::string SavedText(uint64_t symbols, bool indexPlaced) const {
        std::string where;
        if (m_o.index.empty())
            where = "no index file";
        else
            where = "index " + m_o.index + (indexPlaced ? "" : " not in place") + ", " +
                    (m_o.libId ? "library id " + std::to_string(*m_o.libId) : std::string("no library id"));
        return "markweave convert: saved " + std::to_string(symbols) + (symbols == 1 ? " symbol" : " symbols") + " to " +
               m_o.out + " (" + where + ")\n";
    }

    // The one line every run ends with: what was saved, or why nothing was.
    // Everything is written by then: running out of memory here costs the
    // line, never the run's outcome.
    void CloseLine(const mwmig::MigrationResult& r) noexcept {
        try {
            if (r.exitCode == 0 && !m_closing.empty()) {
                m_err.write(m_closing.data(), static_cast<std::streamsize>(m_closing.size()));
            } else if (!r.saved) {
                const std::string why = r.errors.empty() ? std::string("the run failed") : r.errors.front();
                m_err << "markweave convert: nothing saved: " + why + "\n";
            } else {
                m_err << SavedText(r.symbols, r.indexPlaced);
            }
        } catch (...) {
        }
    }

private:
    const ConvertOptions& m_o;
    std::ostream& m_err;
    uint64_t m_symbols = 0;
    std::string m_closing;
};

mwmig::MigrationSettings SettingsOf(const ConvertOptions& o, std::vector<mwmig::MigrationInput> inputs) {
    mwmig::MigrationSettings s;
    s.inputs = std::move(inputs);
    s.library = o.out;
    s.index = o.index;
    s.report = o.report;
    s.libId = o.libId;
    if (o.maxWork.value) s.workLimit = static_cast<uint64_t>(*o.maxWork.value);
    s.workers = o.jobs;
    s.refusedVerdicts = RefusedVerdicts(o.acceptDamaged);
    s.strict = o.strict;
    s.force = o.force;
    return s;
}

// One whole run through the migration; its words on the error stream.
int RunMigration(const ConvertOptions& o, std::vector<mwmig::MigrationInput> inputs, std::ostream& out,
                 std::ostream& err) {
    mwmig::Migration migration(SettingsOf(o, std::move(inputs)));
    ConvertSay say(o, err);
    migration.SetObserver(&say);
    if (o.dryRun) {
        const mwmig::MigrationPlan plan = migration.Plan();
        if (plan.exitCode == 2) {
            err << kNothingSavedUsage;
            return 2;
        }
        for (const std::string& line : mwmig::PlanLines(migration.Settings(), plan)) out << line << "\n";
        err << "markweave convert: dry run: nothing written\n";
        return plan.exitCode;
    }
    const mwmig::MigrationResult r = migration.Run();
    if (r.exitCode == 2) {
        err << kNothingSavedUsage;
        return 2;
    }
    say.CloseLine(r);
    return r.exitCode;
}

int RunConvertChecked(CLI::App& cmd, const ConvertOptions& o, std::ostream& out, std::ostream& err);

}  // namespace

std::string ConvertUsageClosingLine() { return kNothingSavedUsage; }

namespace {

// Every run ends with one closing line; a usage error's is this one.
int RunConvert(CLI::App& cmd, const ConvertOptions& o, std::ostream& out, std::ostream& err) {
    const int code = RunConvertChecked(cmd, o, out, err);
    if (code == kUsageExit) err << kNothingSavedUsage;
    return code == kUsageExit ? 2 : code;
}

int RunConvertChecked(CLI::App& cmd, const ConvertOptions& o, std::ostream& out, std::ostream& err) {
    // The inputs in the order in which they stand on the command line.
    std::vector<mwmig::MigrationInput> inputs;
    for (auto& [kind, path] : o.inputs.InCommandLineOrder(cmd))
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
    if (const std::string why = opts.maxWork.Read(); !why.empty()) {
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
    return RunMigration(opts, std::move(inputs), out, err);
}

}  // namespace

void AddConvertCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action) {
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
    AddOldFileOptions(*cmd, o->inputs, "An old point-symbol file (repeatable; inputs convert in command-line order)");
    AddMaxWorkOption(*cmd, o->maxWork,
                     "The most work units one input may declare (default: 16 per byte of the input + 1048576; "
                     "docs/choices.md)");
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
    cmd->add_flag("--dry-run", o->dryRun,
                  "Print the plan (each input's verdict, what converts and is skipped, the new ids it takes, the "
                  "hazards) and write nothing; exit status as the run's would be");
    SetAction(*cmd, action, [cmd, o, &out, &err] { return RunConvert(*cmd, *o, out, err); });
}
