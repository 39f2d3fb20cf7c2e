#include "tools/markweave/Cli.h"

#include "tools/markweave/Commands.h"

#include <new>
#include <string>
#include <vector>

#ifndef MARKWEAVE_VERSION
#  define MARKWEAVE_VERSION "0.0.0"
#endif

namespace {

int RunCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{"markweave: migrates old symbol libraries (point symbols, fill patterns, line styles) into one "
                 "new-format symbol library and answers id lookups from its symbol index file."};
    app.name("markweave");
    app.set_version_flag("--version", std::string("markweave ") + MARKWEAVE_VERSION);
    app.require_subcommand(1);
    // A path that begins with '/' is a path, on Windows too (Wine hands such
    // paths on, and root-relative Windows paths look so): never an option.
    app.allow_windows_style_options(false);

    CommandAction action;
    AddConvertCommand(app, out, err, action);
    AddDumpCommand(app, out, err, action);
    AddLookupCommand(app, out, err, action);
    AddInspectCommand(app, out, err, action);
    AddRenderCommand(app, out, err, action);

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
