// The man pages and the shell completion of a command line, written from its
// CLI11 definition: the app that the tool parses with is walked once into a
// plain description (Describe), and each writer works from that alone. What
// a page or a completion offers is therefore what the parser takes.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace clidocs {

// What the value of an option is, so that completion offers the right words:
// a file (any path), a folder, or something else (a number, an id, a word),
// for which no words are offered.
enum class ValueKind { Flag, File, Folder, Other };

struct OptionDoc {
    // "-o", "--out" (short names first), or a positional's name ("LIB").
    std::vector<std::string> names;
    bool positional = false;
    // The name of its value as help shows it ("PATH", "INT"); empty for a flag.
    std::string valueName;
    ValueKind kind = ValueKind::Flag;
    bool required = false;
    // May stand more than once, or take more than one value.
    bool repeatable = false;
    // --help, --version: answered alone, whatever else stands beside it.
    bool standsAlone = false;
    // The names of the options that it cannot stand beside (->excludes).
    std::vector<std::string> excludes;
    std::string description;
};

// Options shown together: the command's own (no title), or an option group
// of the definition with its title and how many of its options must be given.
struct GroupDoc {
    std::string title;
    std::string description;
    size_t requireMin = 0;
    size_t requireMax = 0;  // 0: no upper bound
    std::vector<OptionDoc> options;
};

struct CommandDoc {
    // The words that call it: {"markweave"}, {"markweave", "convert"}.
    std::vector<std::string> path;
    std::vector<std::string> aliases;
    std::string description;
    std::string footer;
    // The first group holds the command's own options, the rest its groups.
    std::vector<GroupDoc> groups;
    std::vector<OptionDoc> positionals;
    std::vector<CommandDoc> commands;

    // Every named option of every group, in order.
    std::vector<const OptionDoc*> Options() const;
    // "markweave convert"; "markweave-convert" with `sep` '-'.
    std::string Name(char sep = ' ') const;
};

// The command line as defined: hidden options and commands (an empty group)
// left out, option groups as groups.
CommandDoc Describe(const CLI::App& app);

// The value kind that a value name and the definition's validators imply:
// PATH and FILE (alone or as a validator's word) a file, DIR and FOLDER a
// folder, TEXT (what a value is named when the definition names it not) a
// file too, as a shell completes a word that it knows nothing of; anything
// else (INT, ID, NUMBER ...) Other.
ValueKind KindOfValue(const std::string& typeName);

struct ManPage {
    std::string fileName;  // "markweave.1", "markweave-convert.1"
    std::string text;      // roff, man macros
};

// One page for the program and one for each command (and each command of a
// command): NAME, SYNOPSIS, DESCRIPTION, OPTIONS, EXIT STATUS, SEE ALSO.
// The description is the command's own and its footer, whose lines are
// joined into paragraphs: a line that ends a sentence (., ! or ?, with any
// closing quote or bracket) ends its paragraph, and so does an empty one.
// A paragraph that begins "Exit status:" is the page's EXIT STATUS; a
// command without one has the program's.
std::vector<ManPage> ManPages(const CommandDoc& top, const std::string& version);

// `text` as roff text: backslashes, hyphens and a leading control character
// escaped, characters beyond ASCII as \[uXXXX].
std::string RoffText(const std::string& text);

// A bash completion script (for bash-completion's folder, or to source):
// completes the commands, each command's options, and files or folders for
// the values and positionals of that kind. It needs bash alone.
std::string BashCompletion(const CommandDoc& top);

// A zsh completion function (#compdef, for a folder of $fpath).
std::string ZshCompletion(const CommandDoc& top);

}  // namespace clidocs
