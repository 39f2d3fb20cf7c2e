#include "tools/markweave/CliDocs.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

namespace clidocs {

// ---- The definition, walked ----

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The words of a type name as CLI11 joins them ("TEXT:FILE", "INT:INT in
// [1 - 8]"): the first word of each part, upper case.
std::vector<std::string> TypeWords(const std::string& typeName) {
    std::vector<std::string> words;
    std::stringstream parts(typeName);
    std::string part;
    while (std::getline(parts, part, ':')) {
        size_t b = part.find_first_not_of(" \t");
        if (b == std::string::npos) continue;
        size_t e = b;
        while (e < part.size() && (std::isalnum(static_cast<unsigned char>(part[e])) || part[e] == '_')) ++e;
        if (e > b) words.push_back(Upper(part.substr(b, e - b)));
    }
    return words;
}

bool StandsAlone(const CLI::Option* o, const CLI::App& cmd) {
    return o == cmd.get_help_ptr() || o == cmd.get_help_all_ptr() || o == cmd.get_version_ptr();
}

OptionDoc DescribeOption(const CLI::Option& o, const CLI::App& cmd) {
    OptionDoc d;
    if (o.nonpositional()) {
        for (const std::string& s : o.get_snames()) d.names.push_back("-" + s);
        for (const std::string& l : o.get_lnames()) d.names.push_back("--" + l);
    } else {
        d.positional = true;
        d.names.push_back(o.get_name(true, false));
    }
    if (o.get_items_expected_max() > 0) {  // a flag takes none
        // A name given to the value's text (option_text) is what help shows;
        // else the type's name, before any validator's words.
        const std::string shown = o.get_option_text();
        const std::string typeName = o.get_type_name();
        const std::vector<std::string> shownWords = TypeWords(shown);
        const std::vector<std::string> typeWords = TypeWords(typeName);
        d.valueName = !shownWords.empty() ? shownWords.front() : !typeWords.empty() ? typeWords.front() : "VALUE";
        d.kind = KindOfValue(shown.empty() ? typeName : shown + ":" + typeName);
    }
    d.required = o.get_required();
    d.repeatable = o.get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll ||
                   o.get_multi_option_policy() == CLI::MultiOptionPolicy::Join || o.get_expected_max() > 1;
    d.standsAlone = StandsAlone(&o, cmd);
    for (const CLI::Option* x : o.get_excludes()) {
        for (const std::string& n : x->get_snames()) d.excludes.push_back("-" + n);
        for (const std::string& n : x->get_lnames()) d.excludes.push_back("--" + n);
    }
    d.description = o.get_description();
    return d;
}

// The options of `app` (a command or one of its option groups) into
// `groups`: those of a titled group (->group("...")) each under its title.
// `owner` is the command whose help and version flags they are.
void AddOptions(const CLI::App& app, const CLI::App& owner, bool isGroup, std::vector<GroupDoc>& groups,
                std::vector<OptionDoc>& positionals) {
    for (const CLI::Option* o : app.get_options()) {
        if (o->get_group().empty()) continue;  // hidden
        // An option group carries a copy of the command's help flag; the
        // command's own is the one shown.
        if (isGroup && (o == app.get_help_ptr() || o == app.get_help_all_ptr())) continue;
        OptionDoc d = DescribeOption(*o, owner);
        if (d.positional) {
            positionals.push_back(std::move(d));
            continue;
        }
        GroupDoc* into = &groups.front();
        if (!isGroup && o->get_group() != "Options" && o->get_group() != "OPTIONS") {
            auto it = std::find_if(groups.begin(), groups.end(), [&](const GroupDoc& g) { return g.title == o->get_group(); });
            if (it == groups.end()) {
                groups.push_back(GroupDoc{o->get_group(), "", 0, 0, {}});
                it = groups.end() - 1;
            }
            into = &*it;
        } else if (isGroup) {
            into = &groups.back();
        }
        into->options.push_back(std::move(d));
    }
}

CommandDoc DescribeCommand(const CLI::App& app, std::vector<std::string> path) {
    CommandDoc c;
    c.path = std::move(path);
    c.aliases = app.get_aliases();
    c.description = app.get_description();
    c.footer = app.get_footer();
    c.groups.push_back(GroupDoc{});
    AddOptions(app, app, false, c.groups, c.positionals);
    for (const CLI::App* sub : app.get_subcommands({})) {
        if (sub->get_name().empty()) {
            // An option group: a nameless subcommand whose group is its title.
            if (sub->get_group().empty()) continue;
            c.groups.push_back(GroupDoc{sub->get_group(), sub->get_description(), sub->get_require_option_min(),
                                        sub->get_require_option_max(), {}});
            AddOptions(*sub, app, true, c.groups, c.positionals);
            continue;
        }
        if (sub->get_group().empty()) continue;  // hidden
        std::vector<std::string> subPath = c.path;
        subPath.push_back(sub->get_name());
        c.commands.push_back(DescribeCommand(*sub, std::move(subPath)));
    }
    return c;
}

}  // namespace

std::vector<const OptionDoc*> CommandDoc::Options() const {
    std::vector<const OptionDoc*> all;
    for (const GroupDoc& g : groups)
        for (const OptionDoc& o : g.options) all.push_back(&o);
    return all;
}

std::string CommandDoc::Name(char sep) const {
    std::string name;
    for (const std::string& word : path) name += (name.empty() ? "" : std::string(1, sep)) + word;
    return name;
}

CommandDoc Describe(const CLI::App& app) { return DescribeCommand(app, {app.get_name()}); }

ValueKind KindOfValue(const std::string& typeName) {
    const std::vector<std::string> words = TypeWords(typeName);
    auto has = [&](std::initializer_list<const char*> names) {
        return std::any_of(words.begin(), words.end(), [&](const std::string& w) {
            return std::any_of(names.begin(), names.end(), [&](const char* n) { return w == n; });
        });
    };
    if (has({"DIR", "DIRECTORY", "FOLDER"})) return ValueKind::Folder;
    if (has({"PATH", "FILE", "FILENAME"})) return ValueKind::File;
    if (words.empty() || (words.size() == 1 && words.front() == "TEXT")) return ValueKind::File;
    return ValueKind::Other;
}

// ---- Text ----

namespace {

// The paragraphs of a footer: its lines joined (blanks collapsed), a
// paragraph ending after a line that ends a sentence, or at an empty line.
std::vector<std::string> Paragraphs(const std::string& text) {
    std::vector<std::string> out;
    std::string para;
    auto flush = [&] {
        if (!para.empty()) out.push_back(para);
        para.clear();
    };
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::string words;
        std::stringstream ws(line);
        std::string w;
        while (ws >> w) words += (words.empty() ? "" : " ") + w;
        if (words.empty()) {
            flush();
            continue;
        }
        para += (para.empty() ? "" : " ") + words;
        size_t end = words.size();
        while (end > 0 && std::string_view("\"')]").find(words[end - 1]) != std::string_view::npos) --end;
        if (end > 0 && std::string_view(".!?").find(words[end - 1]) != std::string_view::npos) flush();
    }
    flush();
    return out;
}

// "Exit status: 0 saved; 1 failed (...; ...); 2 usage error." as its codes
// and what each means, split at the semicolons outside brackets that a
// number follows; empty when the text does not read so.
std::vector<std::pair<std::string, std::string>> ExitCodes(const std::string& text) {
    std::vector<std::string> items;
    std::string item;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '(' || ch == '[') ++depth;
        if ((ch == ')' || ch == ']') && depth > 0) --depth;
        if (ch == ';' && depth == 0) {
            size_t j = i + 1;
            while (j < text.size() && text[j] == ' ') ++j;
            size_t k = j;
            while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
            if (k > j && k < text.size() && text[k] == ' ') {
                items.push_back(item);
                item.clear();
                i = j - 1;
                continue;
            }
        }
        item.push_back(ch);
    }
    items.push_back(item);
    std::vector<std::pair<std::string, std::string>> codes;
    for (std::string& it : items) {
        size_t b = it.find_first_not_of(' ');
        if (b == std::string::npos) return {};
        size_t k = b;
        while (k < it.size() && std::isdigit(static_cast<unsigned char>(it[k]))) ++k;
        if (k == b || k >= it.size() || it[k] != ' ') return {};
        std::string meaning = it.substr(k + 1);
        while (!meaning.empty() && (meaning.back() == ' ' || meaning.back() == '.')) meaning.pop_back();
        codes.emplace_back(it.substr(b, k - b), meaning);
    }
    return codes;
}

constexpr std::string_view kExitStatus = "Exit status:";

bool IsExitStatus(const std::string& para) { return para.rfind(kExitStatus, 0) == 0; }

std::string ExitStatusOf(const std::string& footer) {
    for (const std::string& p : Paragraphs(footer))
        if (IsExitStatus(p)) return p.substr(kExitStatus.size());
    return {};
}

std::string Capitalized(std::string s) {
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

// A description as a sentence: with a closing stop.
std::string Sentence(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    if (s.empty()) return s;
    if (std::string_view(".!?").find(s.back()) == std::string_view::npos) s.push_back('.');
    return s;
}

// A program's description without a leading "NAME: ".
std::string WithoutOwnName(const std::string& description, const std::string& name) {
    const std::string prefix = name + ":";
    if (description.rfind(prefix, 0) != 0) return description;
    size_t b = description.find_first_not_of(' ', prefix.size());
    return b == std::string::npos ? std::string() : description.substr(b);
}

// A man page's NAME line says what a command does in a few words: the
// description's first sentence, without its stop, lower case first.
std::string Summary(const std::string& description) {
    std::string s = description;
    size_t stop = s.find(". ");
    if (stop != std::string::npos) s.resize(stop);
    while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

std::string RoffText(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto ch = static_cast<unsigned char>(text[i]);
        if (lineStart && (ch == '.' || ch == '\'')) out += "\\&";
        lineStart = ch == '\n';
        if (ch == '\\') {
            out += "\\e";
        } else if (ch == '-') {
            out += "\\-";
        } else if (ch < 0x80) {
            out.push_back(static_cast<char>(ch));
        } else {
            // One UTF-8 sequence as its code point; a byte that begins none,
            // or a sequence cut short, as U+FFFD.
            size_t n = ch >= 0xF0 && ch < 0xF5 ? 4 : ch >= 0xE0 ? 3 : ch >= 0xC2 && ch < 0xE0 ? 2 : 0;
            uint32_t cp = n == 4 ? ch & 0x07u : n == 3 ? ch & 0x0Fu : ch & 0x1Fu;
            bool ok = n != 0 && i + n <= text.size();
            for (size_t k = 1; ok && k < n; ++k) {
                const auto c = static_cast<unsigned char>(text[i + k]);
                ok = (c & 0xC0) == 0x80;
                cp = (cp << 6) | (c & 0x3Fu);
            }
            ok = ok && cp <= 0x10FFFF && !(cp >= 0xD800 && cp < 0xE000) &&
                 !(n == 3 && cp < 0x800) && !(n == 4 && cp < 0x10000);
            if (!ok) {
                cp = 0xFFFD;
                n = 1;
            }
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\[u%04X]", static_cast<unsigned>(cp));
            out += buf;
            i += n - 1;
        }
    }
    return out;
}

// ---- Man pages ----

namespace {

std::string Bold(const std::string& s) { return "\\fB" + RoffText(s) + "\\fR"; }
std::string Italic(const std::string& s) { return "\\fI" + RoffText(s) + "\\fR"; }

// An option as its synopsis shows it: its first long name (else its first
// name) and its value, kept on one line.
std::string SynopsisWord(const OptionDoc& o) {
    if (o.positional) return Italic(o.names.front());
    auto longName = std::find_if(o.names.begin(), o.names.end(), [](const std::string& n) { return n.rfind("--", 0) == 0; });
    std::string s = Bold(longName != o.names.end() ? *longName : o.names.front());
    if (o.kind != ValueKind::Flag) s += "\\ " + Italic(o.valueName);
    return s;
}

std::string SynopsisItem(const OptionDoc& o) {
    std::string s = SynopsisWord(o);
    if (!o.required) s = "[" + s + "]";
    if (o.repeatable) s += "...\\&";  // no sentence ends here
    return "\\%" + s;
}

// The synopsis of a command: its options (required ones bare, a group of
// which one is given as a choice), then its positionals or its commands.
std::string Synopsis(const CommandDoc& c) {
    std::string s = ".SY \"" + RoffText(c.Name()) + "\"\n";
    for (size_t gi = 0; gi < c.groups.size(); ++gi) {
        const GroupDoc& g = c.groups[gi];
        if (gi > 0 && g.requireMax == 1 && g.options.size() > 1) {
            std::string choice = g.requireMin == 1 ? "{" : "[";
            for (size_t i = 0; i < g.options.size(); ++i) choice += (i ? " | " : "") + SynopsisWord(g.options[i]);
            s += choice + (g.requireMin == 1 ? "}" : "]") + "\n";
            continue;
        }
        for (const OptionDoc& o : g.options) s += SynopsisItem(o) + "\n";
    }
    if (!c.commands.empty()) {
        s += Italic("COMMAND") + " [" + Italic("ARGS") + "]\n";
    } else {
        for (const OptionDoc& p : c.positionals) s += SynopsisItem(p) + "\n";
    }
    return s + ".YS\n";
}

std::string OptionTag(const OptionDoc& o) {
    if (o.positional) return Italic(o.names.front()) + (o.repeatable ? "...\\&" : "");
    std::string tag;
    for (const std::string& n : o.names) tag += (tag.empty() ? "" : ", ") + Bold(n);
    if (o.kind != ValueKind::Flag) tag += " " + Italic(o.valueName);
    return tag;
}

std::string OptionEntry(const OptionDoc& o) {
    std::string text = Sentence(o.description);
    if (o.required) text += " Required.";
    std::string lower = o.description;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (o.repeatable && lower.find("repeat") == std::string::npos && !o.positional) text += " May be given more than once.";
    return ".TP\n" + OptionTag(o) + "\n" + RoffText(text) + "\n";
}

std::string Requirement(const GroupDoc& g) {
    if (g.requireMin == 0 && g.requireMax == 0) return {};
    if (g.requireMin == g.requireMax) return g.requireMin == 1 ? "exactly one is given" : "exactly " + std::to_string(g.requireMin) + " are given";
    if (g.requireMax == 0) return "at least " + std::to_string(g.requireMin) + " given";
    if (g.requireMin == 0) return "at most " + std::to_string(g.requireMax) + " given";
    return "from " + std::to_string(g.requireMin) + " to " + std::to_string(g.requireMax) + " given";
}

std::string OptionsSection(const CommandDoc& c) {
    std::string s;
    for (const OptionDoc& p : c.positionals) s += OptionEntry(p);
    for (const OptionDoc& o : c.groups.front().options) s += OptionEntry(o);
    for (size_t gi = 1; gi < c.groups.size(); ++gi) {
        const GroupDoc& g = c.groups[gi];
        if (g.options.empty()) continue;
        s += ".SS " + RoffText(g.title) + "\n";
        // "The old file, one of (exactly one is given):"
        std::string intro = g.description;
        while (!intro.empty() && std::string_view(" .:").find(intro.back()) != std::string_view::npos) intro.pop_back();
        const std::string req = Requirement(g);
        if (!req.empty()) intro += intro.empty() ? "Of these options " + req : " (" + req + ")";
        if (!intro.empty()) s += RoffText(Capitalized(intro) + ":") + "\n";
        for (const OptionDoc& o : g.options) s += OptionEntry(o);
    }
    return s.empty() ? s : ".SH OPTIONS\n" + s;
}

std::string ExitSection(const std::string& exitText) {
    if (exitText.empty()) return {};
    std::string s = ".SH EXIT STATUS\n";
    const auto codes = ExitCodes(exitText);
    if (codes.empty()) return s + RoffText(Sentence(exitText.substr(exitText.find_first_not_of(' ')))) + "\n";
    for (const auto& [code, meaning] : codes) s += ".TP\n" + Bold(code) + "\n" + RoffText(Capitalized(Sentence(meaning))) + "\n";
    return s;
}

std::string Header(const CommandDoc& c, const std::string& version) {
    return ".\\\" Written from the command line's definition when the tool was built: do not edit.\n"
           ".TH \"" + RoffText(Upper(c.Name('-'))) + "\" 1 \"\" \"" + RoffText(c.path.front() + " " + version) +
           "\" \"User Commands\"\n"
           ".SH NAME\n" + RoffText(c.Name('-')) + " \\- " + RoffText(Summary(WithoutOwnName(c.description, c.path.front()))) + "\n";
}

std::string Description(const CommandDoc& c) {
    std::string s = ".SH DESCRIPTION\n";
    std::string first = WithoutOwnName(c.description, c.path.front());
    if (first != c.description) {
        s += Bold(c.path.front()) + " " + RoffText(first) + "\n";
    } else {
        s += RoffText(Sentence(first)) + "\n";
    }
    for (const std::string& p : Paragraphs(c.footer)) {
        if (IsExitStatus(p)) continue;
        s += ".PP\n" + RoffText(p) + "\n";
    }
    return s;
}

std::string SeeAlso(const std::vector<std::string>& pages) {
    std::string s = ".SH SEE ALSO\n";
    for (size_t i = 0; i < pages.size(); ++i) s += "\\%" + Bold(pages[i]) + "(1)" + (i + 1 < pages.size() ? ",\n" : "\n");
    return s;
}

void AddPages(const CommandDoc& c, const std::string& version, const std::string& programExit,
              std::vector<ManPage>& pages) {
    std::string exitText = ExitStatusOf(c.footer);
    if (exitText.empty()) exitText = programExit;
    std::string text = Header(c, version) + ".SH SYNOPSIS\n" + Synopsis(c) + Description(c) + OptionsSection(c);
    if (!c.commands.empty()) {
        text += ".SH COMMANDS\n";
        for (const CommandDoc& sub : c.commands) {
            std::string tag = Bold(sub.path.back());
            for (const std::string& a : sub.aliases) tag += ", " + Bold(a);
            text += ".TP\n" + tag + "\n" + RoffText(Sentence(sub.description)) + " See \\%" + Bold(sub.Name('-')) + "(1).\n";
        }
    }
    text += ExitSection(exitText);
    std::vector<std::string> see;
    if (c.path.size() > 1) {
        std::string parent;
        for (size_t i = 0; i + 1 < c.path.size(); ++i) parent += (i ? "-" : "") + c.path[i];
        see.push_back(parent);
    }
    for (const CommandDoc& sub : c.commands) see.push_back(sub.Name('-'));
    if (!see.empty()) text += SeeAlso(see);
    pages.push_back(ManPage{c.Name('-') + ".1", text});
    for (const CommandDoc& sub : c.commands) AddPages(sub, version, programExit, pages);
}

}  // namespace

std::vector<ManPage> ManPages(const CommandDoc& top, const std::string& version) {
    std::vector<ManPage> pages;
    AddPages(top, version, ExitStatusOf(top.footer), pages);
    return pages;
}

// ---- Shell completion ----

namespace {

// `s` in single quotes, for any POSIX shell.
std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char ch : s) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return q + "'";
}

char KindLetter(ValueKind k) { return k == ValueKind::File ? 'f' : k == ValueKind::Folder ? 'd' : 'o'; }

void Walk(const CommandDoc& c, const std::function<void(const CommandDoc&)>& f) {
    f(c);
    for (const CommandDoc& sub : c.commands) Walk(sub, f);
}

std::string Joined(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

}  // namespace

std::string BashCompletion(const CommandDoc& top) {
    const std::string prog = top.path.front();
    std::string fn = "_";
    for (char ch : prog) fn += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    std::string subs, kinds, opts, cmds, pos;
    Walk(top, [&](const CommandDoc& c) {
        const std::string name = c.Name();
        for (const CommandDoc& sub : c.commands) {
            std::string pattern = Quoted(name + " " + sub.path.back());
            for (const std::string& a : sub.aliases) pattern += "|" + Quoted(name + " " + a);
            subs += "        " + pattern + ") echo " + Quoted(sub.Name()) + " ;;\n";
        }
        std::vector<std::string> names;
        for (const OptionDoc* o : c.Options()) {
            names.insert(names.end(), o->names.begin(), o->names.end());
            if (o->kind == ValueKind::Flag) continue;
            std::string pattern;
            for (const std::string& n : o->names) pattern += (pattern.empty() ? "" : "|") + Quoted(name + " " + n);
            kinds += "        " + pattern + ") echo " + KindLetter(o->kind) + " ;;\n";
        }
        if (!names.empty()) opts += "        " + Quoted(name) + ") echo " + Quoted(Joined(names)) + " ;;\n";
        std::vector<std::string> subNames;
        for (const CommandDoc& sub : c.commands) subNames.push_back(sub.path.back());
        if (!subNames.empty()) cmds += "        " + Quoted(name) + ") echo " + Quoted(Joined(subNames)) + " ;;\n";
        for (size_t i = 0; i < c.positionals.size() && c.commands.empty(); ++i) {
            const OptionDoc& p = c.positionals[i];
            const std::string pattern = p.repeatable && i + 1 == c.positionals.size()
                                            ? Quoted(name + " ") + "*"
                                            : Quoted(name + " " + std::to_string(i));
            pos += "        " + pattern + ") echo " + KindLetter(p.kind) + " ;;\n";
        }
    });
    auto table = [&](const std::string& what, const std::string& name, const std::string& args, const std::string& cases) {
        return "# " + what + "\n" + fn + "_" + name + "()\n{\n    case " + args + " in\n" + cases + "    esac\n}\n\n";
    };
    std::string s = "# bash completion for " + prog +
                    "                                -*- shell-script -*-\n"
                    "# Written from the tool's command-line definition when it was built: do not edit.\n"
                    "# A command is named by its words (\"" + prog + " convert\"); each table below answers for one.\n\n";
    s += table("The command that a word calls from command $1.", "sub", "\"$1 $2\"", subs);
    s += table("What option $2 of command $1 takes: f a file, d a folder, o another value; nothing for a flag.",
               "kind", "\"$1 $2\"", kinds);
    s += table("The options of command $1.", "opts", "$1", opts);
    s += table("The commands of command $1.", "cmds", "$1", cmds);
    s += table("What positional $2 (from 0) of command $1 is, as for options.", "pos", "\"$1 $2\"", pos);
    s += "# Files (f) or folders (d) that begin with $cur.\n" + fn + "_files()\n{\n"
         "    compopt -o filenames 2>/dev/null\n"
         "    local IFS=$'\\n'\n"
         "    COMPREPLY=($(compgen -\"$1\" -- \"$cur\"))\n"
         "}\n\n";
    s += fn + "()\n{\n"
         "    local cur=${COMP_WORDS[COMP_CWORD]} prev= cmd=" + Quoted(prog) + " npos=0 i=1 w next kind words\n"
         "    (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "    # --opt=value comes as the words --opt, = and value.\n"
         "    if [[ $cur == \"=\" ]]; then\n"
         "        cur=\n"
         "    elif [[ $prev == \"=\" ]] && (( COMP_CWORD > 1 )); then\n"
         "        prev=${COMP_WORDS[COMP_CWORD-2]}\n"
         "    fi\n"
         "    COMPREPLY=()\n"
         "    # The command, and how many positionals stand after it.\n"
         "    while (( i < COMP_CWORD )); do\n"
         "        w=${COMP_WORDS[i]}\n"
         "        if [[ $w == -* ]]; then\n"
         "            if [[ -n $(" + fn + "_kind \"$cmd\" \"$w\") ]]; then\n"
         "                i=$((i + 1))\n"
         "                [[ ${COMP_WORDS[i]} == \"=\" ]] && i=$((i + 1))\n"
         "            fi\n"
         "        elif next=$(" + fn + "_sub \"$cmd\" \"$w\") && [[ -n $next ]]; then\n"
         "            cmd=$next\n"
         "            npos=0\n"
         "        else\n"
         "            npos=$((npos + 1))\n"
         "        fi\n"
         "        i=$((i + 1))\n"
         "    done\n"
         "    kind=$(" + fn + "_kind \"$cmd\" \"$prev\")\n"
         "    if [[ -n $kind && $prev == -* ]]; then\n"
         "        [[ $kind != o ]] && " + fn + "_files \"$kind\"\n"
         "        return 0\n"
         "    fi\n"
         "    if [[ $cur == -* ]]; then\n"
         "        COMPREPLY=($(compgen -W \"$(" + fn + "_opts \"$cmd\")\" -- \"$cur\"))\n"
         "        return 0\n"
         "    fi\n"
         "    words=$(" + fn + "_cmds \"$cmd\")\n"
         "    if [[ -n $words ]]; then\n"
         "        COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
         "        return 0\n"
         "    fi\n"
         "    kind=$(" + fn + "_pos \"$cmd\" \"$npos\")\n"
         "    case $kind in\n"
         "        f|d) " + fn + "_files \"$kind\" ;;\n"
         "        o) ;;\n"
         "        *) COMPREPLY=($(compgen -W \"$(" + fn + "_opts \"$cmd\")\" -- \"$cur\")) ;;\n"
         "    esac\n"
         "    return 0\n"
         "}\n\n"
         "complete -F " + fn + " " + prog + "\n";
    return s;
}

namespace {

// Text inside an _arguments spec's brackets or a _describe entry.
std::string ZshDescription(const std::string& text) {
    std::string s;
    for (char ch : text) {
        if (ch == '\n') ch = ' ';
        if (ch == '[' || ch == ']' || ch == ':' || ch == '\\') s.push_back('\\');
        s.push_back(ch);
    }
    return s;
}

// A _describe entry's name (a colon ends it) and description.
std::string ZshName(const std::string& name) {
    std::string s;
    for (char ch : name) {
        if (ch == ':' || ch == '\\') s.push_back('\\');
        s.push_back(ch);
    }
    return s;
}
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

std::string ZshAction(ValueKind k) {
    return k == ValueKind::File ? "_files" : k == ValueKind::Folder ? "_files -/" : " ";
}

std::string ZshFunctionName(const CommandDoc& c) {
    std::string fn = "_";
    const std::string name = c.Name('_');
    for (char ch : name) fn += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return fn;
}

// The _arguments specs of one option: one per name, each excluding the
// others (and, in a group of which one is given, the group's others, and
// the options that it excludes).
std::vector<std::string> ZshSpecs(const OptionDoc& o, const std::vector<std::string>& mates) {
    std::vector<std::string> excluded;
    if (o.standsAlone) {
        excluded = {"-", "*"};
    } else {
        if (!o.repeatable) excluded = o.names;
        for (const std::vector<std::string>* more : {&mates, &o.excludes})
            for (const std::string& m : *more)
                if (std::find(excluded.begin(), excluded.end(), m) == excluded.end()) excluded.push_back(m);
    }
    std::string tail = "[" + ZshDescription(o.description) + "]";
    if (o.kind != ValueKind::Flag) tail += ":" + ZshDescription(o.valueName) + ":" + ZshAction(o.kind);
    std::vector<std::string> specs;
    for (const std::string& n : o.names) {
        std::string spec = excluded.empty() ? "" : "(" + Joined(excluded) + ")";
        if (o.repeatable && !o.standsAlone) spec += "*";
        // The value as the next word or in the same one, as the parser
        // takes it: --out=PATH, -oPATH.
        const char* joined = o.kind == ValueKind::Flag ? "" : n.rfind("--", 0) == 0 ? "=" : "+";
        specs.push_back(Quoted(spec + n + joined + tail));
    }
    return specs;
}

std::string ZshFunction(const CommandDoc& c) {
    std::vector<std::string> specs;
    for (size_t gi = 0; gi < c.groups.size(); ++gi) {
        const GroupDoc& g = c.groups[gi];
        std::vector<std::string> mates;
        if (gi > 0 && g.requireMax == 1)
            for (const OptionDoc& o : g.options) mates.insert(mates.end(), o.names.begin(), o.names.end());
        for (const OptionDoc& o : g.options)
            for (std::string& spec : ZshSpecs(o, mates)) specs.push_back(std::move(spec));
    }
    const bool hasCommands = !c.commands.empty();
    if (hasCommands) {
        specs.push_back(Quoted("1: :->command"));
        specs.push_back(Quoted("*:: :->arg"));
    } else {
        for (size_t i = 0; i < c.positionals.size(); ++i) {
            const OptionDoc& p = c.positionals[i];
            const std::string n = p.repeatable && i + 1 == c.positionals.size() ? "*" : std::to_string(i + 1);
            specs.push_back(Quoted(n + ":" + ZshDescription(p.names.front()) + ":" + ZshAction(p.kind)));
        }
    }
    std::string s = ZshFunctionName(c) + "() {\n";
    if (hasCommands) s += "  local curcontext=\"$curcontext\" state state_descr line ret=1\n  typeset -A opt_args\n";
    s += "  _arguments" + std::string(hasCommands ? " -C" : "") + " -s -S";
    for (const std::string& spec : specs) s += " \\\n    " + spec;
    if (!hasCommands) return s + "\n}\n\n";
    s += " && ret=0\n"
         "  case $state in\n"
         "    command)\n"
         "      local -a commands\n"
         "      commands=(\n";
    for (const CommandDoc& sub : c.commands)
        s += "        " + Quoted(ZshName(sub.path.back()) + ":" + OneLine(sub.description)) + "\n";
    s += "      )\n"
         "      _describe -t commands " + Quoted(c.Name() + " command") + " commands && ret=0\n"
         "      ;;\n"
         "    arg)\n"
         "      curcontext=\"${curcontext%:*:*}:" + c.Name('-') + "-$words[1]:\"\n"
         "      case $words[1] in\n";
    for (const CommandDoc& sub : c.commands) {
        std::string pattern = Quoted(sub.path.back());
        for (const std::string& a : sub.aliases) pattern += "|" + Quoted(a);
        s += "        (" + pattern + ") " + ZshFunctionName(sub) + " && ret=0 ;;\n";
    }
    s += "      esac\n"
         "      ;;\n"
         "  esac\n"
         "  return ret\n"
         "}\n\n";
    return s;
}

}  // namespace

std::string ZshCompletion(const CommandDoc& top) {
    std::string s = "#compdef " + top.path.front() + "\n"
                    "# zsh completion for " + top.path.front() +
                    ", written from the tool's command-line definition when it was built: do not edit.\n\n";
    // The program's own function last: the file is autoloaded as it, and
    // calls it once everything is defined.
    std::string own;
    Walk(top, [&](const CommandDoc& c) {
        if (&c == &top) {
            own = ZshFunction(c);
        } else {
            s += ZshFunction(c);
        }
    });
    return s + own + ZshFunctionName(top) + " \"$@\"\n";
}

}  // namespace clidocs
