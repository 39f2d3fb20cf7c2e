// The subcommands of the markweave tool, each adding itself to the app.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <ostream>

// What a subcommand runs once parsing succeeded; returns the exit code.
using CommandAction = std::function<int()>;

void AddConvertCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action);
void AddDumpCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action);
void AddInspectCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action);
void AddRenderCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action);
void AddLookupCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action);
