// The subcommands of the markweave tool, each adding itself to the app.
#pragma once

#include <CLI/CLI.hpp>

#include "MarkweaveObserver.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// A whole decimal number within [lo, hi]: an optional sign, then digits only
// (a leading 0 is no octal, 0x no hexadecimal, no blanks); nullopt for
// anything else, an empty text and a number outside the range included.
std::optional<int64_t> ParseDecimal(const std::string& text, int64_t lo, int64_t hi);

// A --max-work option as given (`text`; `given` when it stood on the command
// line) into `value`: a decimal number of 1 or more. Empty, or the usage
// error's text.
std::string ReadMaxWork(bool given, const std::string& text, std::optional<int64_t>& value);

// The old files of a migration as render and export take them beside its
// index file: --points, --patterns and --lines, each repeatable.
void AddOldFileOptions(CLI::App& cmd, std::vector<std::string>& points, std::vector<std::string>& patterns,
                       std::vector<std::string>& lines);

// One repeatable option of old files: the option, the kind of its files, and
// the files it took.
struct OldFileOption {
    const CLI::Option* option;
    MW_INPUT_KIND kind;
    const std::vector<std::string>* files;
};
// The files of `options` in the order in which they stand on the command
// line (the order of the ids, as convert takes them).
std::vector<std::pair<MW_INPUT_KIND, std::string>> InCommandLineOrder(const CLI::App& cmd,
                                                                      std::initializer_list<OldFileOption> options);

// What a subcommand runs once parsing succeeded; returns the exit code.
using CommandAction = std::function<int()>;

// "markweave 0.1.0": what --version prints, at the top and in every command.
std::string VersionText();

// A new command of the tool with what every command has: -h/--help and
// -V/--version. Its options name the type of their values (PATH, DIR, INT,
// ID, MM: ->type_name), never the parser's TEXT.
CLI::App* AddCommand(CLI::App& app, const char* name, const char* description);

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
