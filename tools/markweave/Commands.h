// The subcommands of the markweave tool, each adding itself to the app.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

// A whole decimal number within [lo, hi]: an optional sign, then digits only
// (a leading 0 is no octal, 0x no hexadecimal, no blanks); nullopt for
// anything else, an empty text and a number outside the range included.
std::optional<int64_t> ParseDecimal(const std::string& text, int64_t lo, int64_t hi);

// A --max-work option as given (`text`; `given` when it stood on the command
// line) into `value`: a decimal number of 1 or more. Empty, or the usage
// error's text.
std::string ReadMaxWork(bool given, const std::string& text, std::optional<int64_t>& value);

// What a subcommand runs once parsing succeeded; returns the exit code.
using CommandAction = std::function<int()>;

void AddConvertCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action);
void AddDumpCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action);
void AddInspectCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action);
void AddRenderCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action);
void AddExportCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action);
void AddLookupCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action);
