// The markweave command line: the one definition of every command
// (MakeMarkweaveApp), what all commands share (-h, -V, the help's words),
// and the parse, whose refusals name the command, the nearest option and
// the command's closing line.
#include "tools/markweave/Cli.h"

#include "tools/markweave/Commands.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// The edit distance of a and b, a swap of two neighbours counting as one
// edit ("--pionts" is one from "--points").
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The candidate nearest to `word`, when it is near enough to be what was
// meant (at most 2 edits, and fewer than half the word); empty otherwise,
// and for a word longer than any name (the table grows with it).
std::string Nearest(const std::string& word, const std::vector<std::string>& candidates) {
    if (word.size() > 64) return {};
    std::string best;
    size_t bestDistance = SIZE_MAX;
    for (const std::string& c : candidates) {
        const size_t d = EditDistance(word, c);
        if (d < bestDistance) bestDistance = d, best = c;
    }
    if (best.empty() || bestDistance > 2 || 2 * bestDistance >= word.size()) return {};
    return best;
}

// Every spelling of every option of `cmd` ("--points", "-o"), those of its
// option groups included.
void OptionSpellings(const CLI::App& cmd, std::vector<std::string>& names) {
    for (const CLI::Option* opt : cmd.get_options()) {
        for (const std::string& l : opt->get_lnames()) names.push_back("--" + l);
        for (const std::string& s : opt->get_snames()) names.push_back("-" + s);
    }
    for (const CLI::App* group : cmd.get_subcommands([](const CLI::App* c) { return c->get_name().empty(); }))
        OptionSpellings(*group, names);
}

// A word that the parser took for an option: one that begins with '-' and
// is no negative number (nor "-" alone).
bool LooksLikeOption(const std::string& w) {
    if (w.size() < 2 || w[0] != '-') return false;
    return !(w[1] >= '0' && w[1] <= '9') && w[1] != '.';
}

std::string CommandNames(const CLI::App& app) {
    std::string names;
    for (const CLI::App* c : app.get_subcommands([](const CLI::App* s) { return !s->get_name().empty(); }))
        names += (names.empty() ? "" : ", ") + c->get_name();
    return names;
}

// What a command line the parser refused says, on standard error: the
// command's name, what is wrong (an unknown option with the nearest one
// that exists), where the options are listed, and the command's closing
// line. Always exit 2.
int ParseFailure(const CLI::App& app, const CLI::App* cmd, const CLI::ParseError& e, std::ostream& err) {
    const std::string name = cmd ? "markweave " + cmd->get_name() : std::string("markweave");
    std::string what = e.what();
    // An option the command does not have is said first, whatever else the
    // parser found wrong after it ("--out is required" after "--ot").
    std::vector<std::string> left = cmd ? cmd->remaining() : std::vector<std::string>{};
    for (const std::string& w : app.remaining()) left.push_back(w);
    const auto unknown = std::find_if(left.begin(), left.end(), LooksLikeOption);
    if (unknown != left.end()) {
        const std::string spelled = unknown->substr(0, unknown->find('='));
        what = "unknown option " + spelled;
        std::vector<std::string> names;
        OptionSpellings(cmd ? *cmd : app, names);
        if (const std::string near = Nearest(spelled, names); !near.empty()) what += "; did you mean " + near + "?";
    } else if (!left.empty() && dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
        what = std::string(left.size() == 1 ? "unexpected argument" : "unexpected arguments");
        for (const std::string& w : left) what += " '" + w + "'";
    }
    // The parser's sentences begin in upper case; ours, after the name, not.
    if (what.size() > 1 && what[0] >= 'A' && what[0] <= 'Z' && what[1] >= 'a' && what[1] <= 'z') what[0] += 'a' - 'A';
    err << name << ": " << what << " (see " << name << " --help)\n";
    if (cmd) err << UsageClosingLine(*cmd);
    return 2;
}

int RunCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CommandAction action;
    const std::unique_ptr<CLI::App> made = MakeMarkweaveApp(out, err, action);
    CLI::App& app = *made;

    // No arguments: what the tool does and its commands, one line each; a
    // usage error all the same.
    if (argc <= 1) {
        err << app.help();
        return 2;
    }
    // A first word that names no command is named as such (the parser would
    // only say that a command is required), with the nearest command.
    const CLI::App* cmd = nullptr;
    if (argv[1][0] != '-') {
        const auto named = app.get_subcommands([&](const CLI::App* c) { return c->check_name(argv[1]); });
        if (named.empty()) {
            std::vector<std::string> names;
            for (const CLI::App* c : app.get_subcommands([](const CLI::App* s) { return !s->get_name().empty(); }))
                names.push_back(c->get_name());
            const std::string near = Nearest(argv[1], names);
            err << "markweave: unknown command '" << argv[1] << "'" << (near.empty() ? "" : "; did you mean " + near + "?")
                << " (commands: " << CommandNames(app) << "; see markweave --help)\n";
            return 2;
        }
        cmd = named.front();
    }
    try {
        std::vector<std::string> args;
        for (int i = argc - 1; i >= 1; --i) args.emplace_back(argv[i]);
        app.parse(args);
    } catch (const CLI::Success& e) {
        // --help, --version
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        return ParseFailure(app, cmd, e, err);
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
    // The words of the help, shared by every command: typed values (PATH,
    // INT, ...) are named on each option.
    auto format = std::make_shared<CLI::Formatter>();
    format->label("SUBCOMMAND", "COMMAND");
    format->column_width(32);
    app->formatter(format);
    app->set_help_flag("-h,--help", "Print this help and exit");
    app->set_version_flag("-V,--version", VersionText(), "Print the version and exit");
    app->require_subcommand(1);
    // Each command takes it as its own footer until it sets one.
    app->footer("markweave COMMAND --help lists a command's options.\n"
                "Exit status: 0 success; 1 failure (lookup: not found); 2 usage error.\n"
                "Messages, warnings and the closing lines go to standard error; standard output carries data only\n"
                "(dump's and inspect's JSON, lookup's answers).");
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

std::string UsageClosingLine(const CLI::App& cmd) {
    if (cmd.get_name() == "convert") return ConvertUsageClosingLine();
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
