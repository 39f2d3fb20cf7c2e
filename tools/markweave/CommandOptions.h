// What the commands of the tool share on their command lines: a command
// with -h and -V, the options that several commands take alike (the
// library, the migration's index file and old files, the palette, the work
// limit), the reading of decimal numbers, and the wiring of what a command
// runs once parsing succeeded. Each command declares its options through
// these, so that the same option is spelled, typed and read the same way
// everywhere.
#pragma once

#include <CLI/CLI.hpp>

#include "MarkweaveObserver.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// What a subcommand runs once parsing succeeded; returns the exit code.
using CommandAction = std::function<int()>;

// "markweave 0.1.0": what --version prints, at the top and in every command.
std::string VersionText();

// A new command of the tool with what every command has: -h/--help and
// -V/--version. Its options name the type of their values (PATH, DIR, INT,
// ID, MM: ->type_name), never the parser's TEXT.
CLI::App* AddCommand(CLI::App& app, const char* name, const char* description);

// `run` becomes what `cmd` runs once the whole command line parsed. `check`,
// when given, runs first, at the parse, and may throw the parser's errors
// (a refused command line, exit 2).
void SetAction(CLI::App& cmd, CommandAction& action, CommandAction run, std::function<void()> check = {});

// "markweave NAME: why" on `err`, for a usage error of `cmd`; returns 2.
int UsageError(std::ostream& err, const CLI::App& cmd, const std::string& why);

// A whole decimal number within [lo, hi]: an optional sign, then digits only
// (a leading 0 is no octal, 0x no hexadecimal, no blanks); nullopt for
// anything else, an empty text and a number outside the range included.
std::optional<int64_t> ParseDecimal(const std::string& text, int64_t lo, int64_t hi);

// LIB: the symbol library that a command reads.
void AddLibraryArgument(CLI::App& cmd, std::string& path);
// --index: the migration's symbol index file, read beside the library.
void AddIndexOption(CLI::App& cmd, std::string& path);
// --palette: the colours a drawing uses.
void AddPaletteOption(CLI::App& cmd, std::string& path);

// -o/--out and --force of the commands whose data goes to standard output
// (dump, inspect, lookup; DataOutput in Outputs.h): `outHelp` says what -o
// writes.
void AddDataOutputOptions(CLI::App& cmd, std::string& path, bool& force, const char* outHelp);
constexpr const char* kJsonOutHelp = "Write the JSON to this file instead of standard output";

// The old files of a migration: --points, --patterns and --lines, each
// repeatable, as convert converts them and as render and export take them
// beside the index file.
struct OldFileOptions {
    std::vector<std::string> points, patterns, lines;
    // The options themselves, to tell their order on the command line (taken
    // when they are made: looking them up by name allocates where no
    // failure can be reported).
    const CLI::Option* optPoints = nullptr;
    const CLI::Option* optPatterns = nullptr;
    const CLI::Option* optLines = nullptr;

    // The files in the order in which they stand on the command line (the
    // order of the ids, as convert takes them).
    std::vector<std::pair<MW_INPUT_KIND, std::string>> InCommandLineOrder(const CLI::App& cmd) const;
};
// `pointsHelp`: what --points says (the first of the three, which tells the
// order).
void AddOldFileOptions(CLI::App& cmd, OldFileOptions& files, const char* pointsHelp);
constexpr const char* kMigrationPointsHelp = "An old point-symbol file of the migration (repeatable, in order)";

// --max-work: the most work units an old file may declare (and, for the
// commands that draw, the library's drawing may need).
struct MaxWorkOption {
    std::string text;  // as given, read as a decimal number once parsing is done
    const CLI::Option* option = nullptr;
    std::optional<int64_t> value;

    // Reads the option when it was given: a decimal number of 1 or more.
    // Empty, or the usage error's text.
    std::string Read();
    // The limit for an old file: the value, or 0 for the default of its size.
    uint64_t Limit() const { return value ? static_cast<uint64_t>(*value) : 0; }
};
void AddMaxWorkOption(CLI::App& cmd, MaxWorkOption& maxWork, const char* help);
constexpr const char* kDrawingMaxWorkHelp =
    "The most work units one old file may declare, and the library's drawing may need, as for convert (default: 16 "
    "per byte of the file + 1048576; docs/choices.md)";
