// The options and the wiring that the commands share.
#include "tools/markweave/CommandOptions.h"

#include "MarkweaveVersion.h"

// Declares options on CLI11 commands and turns a parsed command line into the action to run. The
// Add functions bind options to variables owned by the caller, which must outlive the parse that
// fills them. During the parse, the callback set by SetAction runs the optional check and then
// stores the action. Putting the old files back into command-line order and reading the work limit
// as a number are separate steps, to be called once parsing is done.
std::string VersionText() { return std::string("markweave ") + mw_version(); }

CLI::App* AddCommand(CLI::App& app, const char* name, const char* description) {
    CLI::App* cmd = app.add_subcommand(name, description);
    cmd->group("Commands");
    cmd->set_help_flag("-h,--help", "Print this help and exit");
    cmd->set_version_flag("-V,--version", VersionText(), "Print the version and exit");
    return cmd;
}

void SetAction(CLI::App& cmd, CommandAction& action, CommandAction run, std::function<void()> check) {
    // The callback runs later, during the parse, so it owns `run` and `check` but refers to the
    // caller's `action`, which must still exist then. A check that throws leaves `action` as it
    // was.
    cmd.callback([&action, run = std::move(run), check = std::move(check)] {
        if (check) check();
        action = run;
    });
}

int UsageError(std::ostream& err, const CLI::App& cmd, const std::string& why) {
    err << "markweave " << cmd.get_name() << ": " << why << "\n";
    return 2;
}

std::optional<int64_t> ParseDecimal(const std::string& text, int64_t lo, int64_t hi) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Empty text or a lone sign has no digits; without this test the loop would not run and the
    // result would be 0.
    if (i == text.size()) return std::nullopt;
    // The magnitude, stopped before it passes what any int64_t can take.
    const uint64_t most = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX);
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(text[i] - '0');
        // Tests v * 10 + digit against the limit without computing a product that could overflow.
        // For a positive number, v = 922337203685477580 may still take a 7 but not an 8; for a
        // negative one the 8 passes too.
        if (v > (most - digit) / 10) return std::nullopt;
        v = v * 10 + digit;
    }
    // INT64_MIN has no positive counterpart in int64_t, so a magnitude of 2^63 cannot go through
    // the plain negation.
    const int64_t value = negative ? (v == uint64_t{1} << 63 ? INT64_MIN : -static_cast<int64_t>(v))
                                   : static_cast<int64_t>(v);
    if (value < lo || value > hi) return std::nullopt;
    return value;
}

void AddLibraryArgument(CLI::App& cmd, std::string& path) {
    cmd.add_option("LIB", path, "The symbol library file")->required()->type_name("PATH");
}

void AddIndexOption(CLI::App& cmd, std::string& path) {
    cmd.add_option("--index", path, "The symbol index file of the migration")->type_name("PATH");
}

void AddPaletteOption(CLI::App& cmd, std::string& path) {
    cmd.add_option("--palette", path, "Colour numbers and their RGB, one a line (replaces the default)")
        ->type_name("PATH");
}

void AddDataOutputOptions(CLI::App& cmd, std::string& path, bool& force, const char* outHelp) {
    cmd.add_option("-o,--out", path, outHelp)->type_name("PATH");
    cmd.add_flag("--force", force, "Replace an existing -o file");
}

void AddOldFileOptions(CLI::App& cmd, OldFileOptions& files, const char* pointsHelp) {
    const auto repeatable = [&cmd](const char* name, std::vector<std::string>& into, const char* help) {
        // One value for each occurrence, so that `--points a LIB` leaves LIB to the positional
        // argument, while repeated occurrences add up in the vector.
        return cmd.add_option(name, into, help)
            ->type_name("PATH")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    };
    files.optPoints = repeatable("--points", files.points, pointsHelp);
    files.optPatterns = repeatable("--patterns", files.patterns, "An old fill-pattern file (repeatable)");
    files.optLines = repeatable("--lines", files.lines, "An old line-style file (repeatable)");
}

// parse_order() names an option once for each time it was given, and `next` walks that kind's
// files in step: `--lines a --points b --lines c` gives lines a, points b, lines c. Options are
// matched by pointer, so `cmd` must be the command they were added to.
std::vector<std::pair<MW_INPUT_KIND, std::string>> OldFileOptions::InCommandLineOrder(const CLI::App& cmd) const {
    struct Kind {
        const CLI::Option* option;
        MW_INPUT_KIND kind;
        const std::vector<std::string>* files;
        size_t next;
    };
    Kind kinds[] = {{optPoints, MW_INPUT_POINTS, &points, 0},
                    {optPatterns, MW_INPUT_PATTERNS, &patterns, 0},
                    {optLines, MW_INPUT_LINES, &lines, 0}};
    std::vector<std::pair<MW_INPUT_KIND, std::string>> inputs;
    for (const CLI::Option* opt : cmd.parse_order())
        for (Kind& k : kinds)
            if (opt == k.option && k.next < k.files->size()) inputs.emplace_back(k.kind, (*k.files)[k.next++]);
    return inputs;
}

void AddMaxWorkOption(CLI::App& cmd, MaxWorkOption& maxWork, const char* help) {
    maxWork.option = cmd.add_option("--max-work", maxWork.text, help)->type_name("INT");
}

std::string MaxWorkOption::Read() {
    if (option == nullptr || option->count() == 0) return {};
    // The full 64-bit range is accepted here, so that 0 or -5 gets the message about 1 or more and
    // `12k` the one about decimal numbers.
    const std::optional<int64_t> v = ParseDecimal(text, INT64_MIN, INT64_MAX);
    if (!v) return "--max-work '" + text + "' is not a decimal number within 64 bits";
    if (*v < 1) return "--max-work " + std::to_string(*v) + " must be 1 or more";
    value = *v;
    return {};
}
