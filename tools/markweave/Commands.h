// The subcommands of the markweave tool, each adding itself to the app.
#pragma once

#include "tools/markweave/CommandOptions.h"

#include <memory>
#include <ostream>
#include <string>

// The line that ends every usage error of `cmd` after the error itself (a
// refused command line included), or empty: convert's "nothing saved".
std::string UsageClosingLine(const CLI::App& cmd);
std::string ConvertUsageClosingLine();

void AddConvertCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action);
void AddDumpCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action);
void AddInspectCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action);
void AddRenderCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action);
void AddExportCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action);
void AddLookupCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action);

// The whole command line: every command with its options, each setting
// `action` to what it runs once parsing succeeded. The tool parses with it;
// the man pages and the shell completion are written from it.
std::unique_ptr<CLI::App> MakeMarkweaveApp(std::ostream& out, std::ostream& err, CommandAction& action);
