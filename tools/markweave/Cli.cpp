#include "tools/markweave/Cli.h"

#include "tools/markweave/Commands.h"

#include "MarkweaveVersion.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

int RunCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CommandAction action;
    const std::unique_ptr<CLI::App> made = MakeMarkweaveApp(out, err, action);
    CLI::App& app = *made;

    // A first word that names no command is named as such (the parser would
    // only say that a command is required).
    if (argc > 1 && argv[1][0] != '-' && app.get_subcommands([&](const CLI::App* c) { return c->check_name(argv[1]); }).empty()) {
        err << "markweave: unknown subcommand '" << argv[1] << "' (convert, dump, inspect, render, export, lookup; --help)\n";
        return 2;
    }
    try {
        std::vector<std::string> args;
        for (int i = argc - 1; i >= 1; --i) args.emplace_back(argv[i]);
        app.parse(args);
    } catch (const CLI::Success& e) {
        // --help, --version
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e, out, err);
        return code == 0 ? 0 : 2;
    }
    if (!action) return 2;
    return action();
}

}  // namespace

std::unique_ptr<CLI::App> MakeMarkweaveApp(std::ostream& out, std::ostream& err, CommandAction& action) {
    auto app = std::make_unique<CLI::App>(
        "markweave: migrates old symbol libraries (point symbols, fill patterns, line styles) into one "
        "new-format symbol library and answers id lookups from its symbol index file.");
    app->name("markweave");
    app->set_version_flag("--version", std::string("markweave ") + mw_version());
    app->require_subcommand(1);
    // Each command takes it as its own footer until it sets one.
    app->footer("Exit status: 0 success; 1 failure (lookup: not found); 2 usage error.");
    // A path that begins with '/' is a path, on Windows too (Wine hands such
    // paths on, and root-relative Windows paths look so): never an option.
    app->allow_windows_style_options(false);

    AddConvertCommand(*app, out, err, action);
    AddDumpCommand(*app, out, err, action);
    AddLookupCommand(*app, out, err, action);
    AddInspectCommand(*app, out, err, action);
    AddRenderCommand(*app, out, err, action);
    AddExportCommand(*app, out, err, action);
    return app;
}

std::optional<int64_t> ParseDecimal(const std::string& text, int64_t lo, int64_t hi) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    // The magnitude, stopped before it passes what any int64_t can take.
    const uint64_t most = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX);
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(text[i] - '0');
        if (v > (most - digit) / 10) return std::nullopt;
        v = v * 10 + digit;
    }
    const int64_t value = negative ? (v == uint64_t{1} << 63 ? INT64_MIN : -static_cast<int64_t>(v))
                                   : static_cast<int64_t>(v);
    if (value < lo || value > hi) return std::nullopt;
    return value;
}

void AddOldFileOptions(CLI::App& cmd, std::vector<std::string>& points, std::vector<std::string>& patterns,
                       std::vector<std::string>& lines) {
    cmd.add_option("--points", points, "An old point-symbol file of the migration (repeatable, in order)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    cmd.add_option("--patterns", patterns, "An old fill-pattern file (repeatable)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    cmd.add_option("--lines", lines, "An old line-style file (repeatable)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

std::vector<std::pair<MW_INPUT_KIND, std::string>> InCommandLineOrder(const CLI::App& cmd,
                                                                      std::initializer_list<OldFileOption> options) {
    std::vector<std::pair<MW_INPUT_KIND, std::string>> inputs;
    std::vector<size_t> next(options.size(), 0);
    for (const CLI::Option* opt : cmd.parse_order()) {
        size_t k = 0;
        for (const OldFileOption& o : options) {
            if (opt == o.option && next[k] < o.files->size()) inputs.emplace_back(o.kind, (*o.files)[next[k]++]);
            ++k;
        }
    }
    return inputs;
}

std::string ReadMaxWork(bool given, const std::string& text, std::optional<int64_t>& value) {
    if (!given) return {};
    const std::optional<int64_t> v = ParseDecimal(text, INT64_MIN, INT64_MAX);
    if (!v) return "--max-work '" + text + "' is not a decimal number within 64 bits";
    if (*v < 1) return "--max-work " + std::to_string(*v) + " must be 1 or more";
    value = *v;
    return {};
}

int RunMarkweave(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    try {
        return RunCommand(argc, argv, out, err);
    } catch (const std::bad_alloc&) {
        // Anywhere, the command line's parsing included. Outputs are only
        // ever put in place whole, so nothing earlier is lost.
        err << "markweave: out of memory\n";
        return 1;
    }
}
