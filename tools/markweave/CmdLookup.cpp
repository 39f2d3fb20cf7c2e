// markweave lookup (not built yet).
#include "tools/markweave/Commands.h"

void AddLookupCommand(CLI::App& app, std::ostream&, std::ostream& err, CommandAction& action) {
    CLI::App* cmd = app.add_subcommand("lookup", "Answer one id question from a symbol index file");
    cmd->allow_extras();
    cmd->callback([&err, &action] {
        action = [&err] {
            err << "markweave lookup: not available in this build yet\n";
            return 2;
        };
    });
}
