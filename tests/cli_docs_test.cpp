// The man pages and the shell completion written from the command line's
// definition: that they name everything the parser takes (walked here
// apart from the writers), that groff reads the pages without a warning,
// and that bash completes commands, options and files from the script as
// it is installed. The shells and groff run where they are (not on Windows).
#include "MarkweaveVersion.h"
#include "support/TestSupport.h"
#include "tools/markweave/CliDocs.h"
#include "tools/markweave/Commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace {

using clidocs::ValueKind;

std::unique_ptr<CLI::App> MarkweaveApp() {
    static std::ostringstream out, err;
    static CommandAction action;
    return MakeMarkweaveApp(out, err, action);
}

// Every name the parser takes in `app` (a command, with its option groups):
// options as "-o"/"--out", positionals by name. Hidden ones left out.
std::set<std::string> NamesTaken(const CLI::App& app) {
    std::set<std::string> names;
    for (const CLI::Option* o : app.get_options()) {
        if (o->get_group().empty()) continue;
        for (const std::string& s : o->get_snames()) names.insert("-" + s);
        for (const std::string& l : o->get_lnames()) names.insert("--" + l);
        if (!o->nonpositional()) names.insert(o->get_name(true, false));
    }
    for (const CLI::App* sub : app.get_subcommands({}))
        if (sub->get_name().empty())
            for (const std::string& n : NamesTaken(*sub)) names.insert(n);
    return names;
}

std::vector<const CLI::App*> Commands(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App* c) { return !c->get_name().empty() && !c->get_group().empty(); });
}

std::map<std::string, std::string> PagesByName(const clidocs::CommandDoc& doc) {
    std::map<std::string, std::string> pages;
    for (const clidocs::ManPage& p : clidocs::ManPages(doc, "9.8.7")) pages[p.fileName] = p.text;
    return pages;
}

struct Ran {
    int code = -1;
    std::string output;  // standard output and error together
};

#if !defined(_WIN32)
std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char ch : s) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return q + "'";
}

Ran Shell(const std::string& command) {
    Ran r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}
bool Have(const std::string& program) { return Shell("command -v " + program + " >/dev/null").code == 0; }
#endif

// A page as groff renders it in plain text: one long line a paragraph,
// no hyphenation, no bold or underline.
std::string Rendered(const mwtest::TempDir& dir, const std::string& name, const std::string& page) {
#if defined(_WIN32)
    (void)dir, (void)name, (void)page;
    return {};
#else
    const std::string path = dir.File(name);
    mwtest::WriteText(path, page);
    return Shell("groff -man -Tutf8 -rLL=1000n -rHY=0 -P-cbou " + Quoted(path)).output;
#endif
}

// ---- Man pages ----

// One page for the program and one for each command, no more: a command
// added to the definition gets its page, one taken away loses it.
TEST(CliDocsManTest, OnePageForTheProgramAndEachCommand) {
    const auto app = MarkweaveApp();
    std::set<std::string> expected{"markweave.1"};
    for (const CLI::App* c : Commands(*app)) expected.insert("markweave-" + c->get_name() + ".1");
    std::set<std::string> got;
    for (const auto& [name, text] : PagesByName(clidocs::Describe(*app))) got.insert(name);
    EXPECT_EQ(got, expected);
    EXPECT_GE(expected.size(), 7u);  // convert, dump, lookup, inspect, render, export
}

// Each command's page names every option and positional the parser takes
// for it, in its source (escaped) and as rendered; the program's page names
// every command.
TEST(CliDocsManTest, EveryPageNamesEverythingItsCommandTakes) {
    const auto app = MarkweaveApp();
    const auto pages = PagesByName(clidocs::Describe(*app));
    mwtest::TempDir dir;
#if !defined(_WIN32)
    const bool groff = Have("groff");
#else
    const bool groff = false;
#endif
    auto check = [&](const std::string& page, const std::set<std::string>& names) {
        ASSERT_TRUE(pages.count(page)) << page;
        const std::string& text = pages.at(page);
        const std::string shown = groff ? Rendered(dir, page, text) : "";
        for (const std::string& n : names) {
            EXPECT_NE(text.find(clidocs::RoffText(n)), std::string::npos) << page << " does not name " << n;
            if (groff) {
                EXPECT_NE(shown.find(n), std::string::npos) << page << " as rendered does not name " << n;
            }
        }
        for (const char* section : {".SH NAME\n", ".SH SYNOPSIS\n", ".SH DESCRIPTION\n", ".SH OPTIONS\n", ".SH EXIT STATUS\n"})
            EXPECT_NE(text.find(section), std::string::npos) << page << " has no " << section;
    };
    std::set<std::string> commands;
    for (const CLI::App* c : Commands(*app)) {
        check("markweave-" + c->get_name() + ".1", NamesTaken(*c));
        commands.insert(c->get_name());
    }
    std::set<std::string> top = NamesTaken(*app);
    top.insert(commands.begin(), commands.end());
    check("markweave.1", top);
}

// A command's page says what its exit codes mean, from its own footer, and
// the program's where it has none: every page lists 0, 1 and 2.
TEST(CliDocsManTest, EveryPageListsTheExitCodes) {
    const auto pages = PagesByName(clidocs::Describe(*MarkweaveApp()));
    for (const auto& [name, text] : pages) {
        const size_t at = text.find(".SH EXIT STATUS\n");
        ASSERT_NE(at, std::string::npos) << name;
        const std::string section = text.substr(at, text.find(".SH ", at + 1) - at);
        for (const char* code : {"\\fB0\\fR", "\\fB1\\fR", "\\fB2\\fR"})
            EXPECT_NE(section.find(std::string(".TP\n") + code + "\n"), std::string::npos) << name << ": " << section;
    }
    // convert's own, not the program's.
    EXPECT_NE(pages.at("markweave-convert.1").find("earlier files stay as they were"), std::string::npos);
}

TEST(CliDocsManTest, PagesRenderWithoutWarnings) {
#if defined(_WIN32)
    GTEST_SKIP() << "no groff here";
#else
    if (!Have("groff")) GTEST_SKIP() << "no groff here (Debian: groff-base)";
    mwtest::TempDir dir;
    for (const auto& [name, text] : PagesByName(clidocs::Describe(*MarkweaveApp()))) {
        const std::string path = dir.File(name);
        mwtest::WriteText(path, text);
        const Ran r = Shell("groff -man -Tutf8 -ww -z " + Quoted(path));
        EXPECT_EQ(r.code, 0) << name;
        EXPECT_EQ(r.output, "") << name;
        if (Have("man")) {
            const Ran m = Shell("MANWIDTH=80 man --warnings -l " + Quoted(path) + " >/dev/null");
            EXPECT_EQ(m.code, 0) << name;
            EXPECT_EQ(m.output, "") << name;
        }
    }
#endif
}

struct RoffCase {
    const char* text;
    const char* roff;
};

TEST(CliDocsManTest, RoffTextEscapesWhatRoffWouldRead) {
    const RoffCase cases[] = {
        {"--out", "\\-\\-out"},
        {"a\\fBb", "a\\efBb"},                   // no font change, no escape at all
        {".so /etc/passwd", "\\&.so /etc/passwd"},  // no request at a line's start
        {"'br", "\\&'br"},
        {"x\n.TH y", "x\n\\&.TH y"},
        {"a.b 'c'", "a.b 'c'"},                // only at a line's start
        {"caf\xC3\xA9", "caf\\[u00E9]"},
        {"\xE2\x82\xAC 5", "\\[u20AC] 5"},
        {"\xF0\x9F\x98\x80", "\\[u1F600]"},
        {"\xFF!", "\\[uFFFD]!"},                // no UTF-8
        {"\xC3", "\\[uFFFD]"},                  // cut short
        {"\xE0\x80\xAF", "\\[uFFFD]\\[uFFFD]\\[uFFFD]"},  // overlong
    };
    for (const RoffCase& c : cases) EXPECT_EQ(clidocs::RoffText(c.text), c.roff) << c.text;
}

// ---- A definition of every kind, apart from the tool's ----

// A small command line with what the tool's may come to hold: short and
// long names, typed values, a hidden option, an option group of which one
// is given, a command alias, text that roff would read as requests.
struct Sample {
    std::string out, dir, name, one, two, hiddenValue, file;
    int count = 0;
    bool quiet = false, loud = false;
    std::vector<std::string> inputs;
    CLI::App app{"tool: does things."};

    Sample() {
        app.name("tool");
        app.set_version_flag("-V,--version", "tool 1");
        app.footer("Exit status: 0 fine; 1 bad (a file; or two); 2 usage.");
        CLI::App* sub = app.add_subcommand("sub", "Make a thing");
        sub->alias("s");
        sub->footer("The first paragraph runs\nover two lines.\n.so /etc/passwd \\fB is text.\n\nA third\\ one");
        sub->add_option("-o,--out", out, "Where it goes")->type_name("PATH")->required();
        sub->add_option("--dir", dir, "A folder")->type_name("DIR");
        sub->add_option("-n,--count", count, "How many");
        sub->add_option("--name", name, "Untyped text");
        sub->add_option("--in", inputs, "Inputs")->check(CLI::ExistingFile)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        sub->add_option("--secret", hiddenValue, "Never shown")->group("");
        CLI::Option* q = sub->add_flag("-q,--quiet", quiet, "Say less");
        sub->add_flag("--loud", loud, "Say more")->excludes(q);
        auto* g = sub->add_option_group("PICK", "One way");
        g->add_option("--one", one, "The first way");
        g->add_option("--two", two, "The second way");
        g->require_option(1);
        sub->add_option("FILE", file, "The file")->required();
        app.add_subcommand("gone", "Hidden command")->group("");
    }
};

TEST(CliDocsDescribeTest, NamesKindsAndGroupsAsDefined) {
    Sample s;
    const clidocs::CommandDoc top = clidocs::Describe(s.app);
    ASSERT_EQ(top.commands.size(), 1u);  // the hidden one left out
    const clidocs::CommandDoc& sub = top.commands.front();
    EXPECT_EQ(sub.Name(), "tool sub");
    EXPECT_EQ(sub.aliases, std::vector<std::string>{"s"});
    std::map<std::string, const clidocs::OptionDoc*> byName;
    for (const clidocs::OptionDoc* o : sub.Options())
        for (const std::string& n : o->names) byName[n] = o;
    EXPECT_EQ(byName.count("--secret"), 0u);
    ASSERT_EQ(byName.count("-o"), 1u);
    EXPECT_EQ(byName["-o"], byName["--out"]);
    struct Expect {
        const char* name;
        ValueKind kind;
        const char* valueName;
        bool required, repeatable;
    };
    for (const Expect& e : {Expect{"--out", ValueKind::File, "PATH", true, false},
                            Expect{"--dir", ValueKind::Folder, "DIR", false, false},
                            Expect{"--count", ValueKind::Other, "INT", false, false},
                            Expect{"--name", ValueKind::File, "TEXT", false, false},
                            Expect{"--in", ValueKind::File, "TEXT", false, true},
                            Expect{"--quiet", ValueKind::Flag, "", false, false}}) {
        ASSERT_EQ(byName.count(e.name), 1u) << e.name;
        const clidocs::OptionDoc& o = *byName[e.name];
        EXPECT_EQ(o.kind, e.kind) << e.name;
        EXPECT_EQ(o.valueName, e.valueName) << e.name;
        EXPECT_EQ(o.required, e.required) << e.name;
        EXPECT_EQ(o.repeatable, e.repeatable) << e.name;
    }
    EXPECT_TRUE(byName["--help"]->standsAlone);
    ASSERT_EQ(sub.groups.size(), 2u);
    EXPECT_EQ(sub.groups[1].title, "PICK");
    EXPECT_EQ(sub.groups[1].requireMin, 1u);
    EXPECT_EQ(sub.groups[1].requireMax, 1u);
    ASSERT_EQ(sub.groups[1].options.size(), 2u);  // the group's copy of --help is not shown twice
    ASSERT_EQ(sub.positionals.size(), 1u);
    EXPECT_EQ(sub.positionals[0].names, std::vector<std::string>{"FILE"});
    ASSERT_EQ(top.Options().size(), 2u);  // -h/--help, -V/--version
}

TEST(CliDocsDescribeTest, KindOfValue) {
    const std::pair<const char*, ValueKind> cases[] = {
        {"PATH", ValueKind::File},       {"FILE", ValueKind::File},        {"TEXT:FILE", ValueKind::File},
        {"TEXT", ValueKind::File},       {"", ValueKind::File},            {"DIR", ValueKind::Folder},
        {"TEXT:DIR", ValueKind::Folder}, {"INT", ValueKind::Other},        {"INT:INT in [1 - 8]", ValueKind::Other},
        {"ID", ValueKind::Other},        {"FLOAT", ValueKind::Other},      {"PATH(existing)", ValueKind::File},
    };
    for (const auto& [type, kind] : cases) EXPECT_EQ(clidocs::KindOfValue(type), kind) << type;
}

TEST(CliDocsManTest, FooterBecomesParagraphsAndExitCodes) {
    Sample s;
    const auto pages = PagesByName(clidocs::Describe(s.app));
    const std::string& sub = pages.at("tool-sub.1");
    EXPECT_NE(sub.find(".PP\nThe first paragraph runs over two lines.\n"), std::string::npos) << sub;
    EXPECT_NE(sub.find("\n\\&.so /etc/passwd \\efB is text.\n"), std::string::npos) << sub;
    EXPECT_NE(sub.find(".PP\nA third\\e one\n"), std::string::npos) << sub;
    // No exit status of its own: the program's, split at its codes only.
    EXPECT_NE(sub.find(".SH EXIT STATUS\n.TP\n\\fB0\\fR\nFine.\n.TP\n\\fB1\\fR\nBad (a file; or two).\n.TP\n\\fB2\\fR\nUsage.\n"),
              std::string::npos) << sub;
    // Required bare, the group as a choice, the positional last; hidden
    // nowhere.
    EXPECT_NE(sub.find("\\%\\fB\\-\\-out\\fR\\ \\fIPATH\\fR\n"), std::string::npos) << sub;
    EXPECT_NE(sub.find("{\\fB\\-\\-one\\fR\\ \\fITEXT\\fR | \\fB\\-\\-two\\fR\\ \\fITEXT\\fR}\n"), std::string::npos) << sub;
    EXPECT_NE(sub.find("\\%\\fIFILE\\fR\n.YS\n"), std::string::npos) << sub;
    EXPECT_EQ(sub.find("secret"), std::string::npos);
    EXPECT_EQ(pages.count("tool-gone.1"), 0u);
    EXPECT_NE(pages.at("tool.1").find("\\fBsub\\fR, \\fBs\\fR\n"), std::string::npos);

#if !defined(_WIN32)
    if (!Have("groff")) GTEST_SKIP() << "no groff here";
    mwtest::TempDir dir;
    mwtest::WriteText(dir.File("tool-sub.1"), sub);
    const Ran r = Shell("groff -man -Tutf8 -ww -z " + Quoted(dir.File("tool-sub.1")));
    EXPECT_EQ(r.output, "");
    // The line that looks like a request is text.
    EXPECT_NE(Rendered(dir, "tool-sub.1", sub).find(".so /etc/passwd \\fB is text."), std::string::npos);
#endif
}

// ---- Completion ----

#if !defined(_WIN32)
// Runs each case (the words of a command line, the last the one being
// completed) through the completion that `script` registers for `program`,
// in a folder that holds the files alpha.sym and beta.txt and the folder
// alps/; one line of the words offered (sorted) for each.
std::vector<std::string> BashCompletes(const std::string& script, const std::string& program,
                                       const std::vector<std::vector<std::string>>& cases, std::string& log) {
    mwtest::TempDir dir;
    mwtest::WriteText(dir.File("completion"), script);
    mwtest::MakeFolder(dir.File("files"));
    mwtest::MakeFolder(dir.File("files/alps"));
    mwtest::WriteText(dir.File("files/alpha.sym"), "");
    mwtest::WriteText(dir.File("files/beta.txt"), "");
    std::string driver = "source " + Quoted(dir.File("completion")) + " || exit 9\n"
                         "spec=$(complete -p " + program + ") || exit 8\n"
                         "fn=${spec#*-F }; fn=${fn%% *}\n"
                         "cd " + Quoted(dir.File("files")) + " || exit 7\n"
                         "t() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(( $# - 1 )); COMPREPLY=(); \"$fn\";"
                         " printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort | tr '\\n' ' '; echo '|'; }\n";
    for (const auto& words : cases) {
        driver += "t";
        for (const std::string& w : words) driver += " " + Quoted(w);
        driver += "\n";
    }
    mwtest::WriteText(dir.File("driver"), driver);
    const Ran r = Shell("bash --norc --noprofile " + Quoted(dir.File("driver")));
    log = r.output;
    std::vector<std::string> lines;
    std::stringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '|' || line.back() == ' ')) line.pop_back();
        lines.push_back(line);
    }
    return lines;
}
#endif

struct CompletionCase {
    std::vector<std::string> words;
    std::string offered;    // sorted, one space between
    bool among = false;     // offered among others
};

#if !defined(_WIN32)
void ExpectCompletions(const std::vector<CompletionCase>& table, const std::vector<std::string>& got,
                       const std::string& log) {
    ASSERT_EQ(got.size(), table.size()) << log;
    for (size_t i = 0; i < table.size(); ++i) {
        std::string line;
        for (const std::string& w : table[i].words) line += "[" + w + "]";
        if (table[i].among) {
            EXPECT_NE((" " + got[i] + " ").find(" " + table[i].offered + " "), std::string::npos) << line << ": " << got[i];
        } else {
            EXPECT_EQ(got[i], table[i].offered) << line;
        }
    }
}
#endif

TEST(CliDocsBashTest, CompletesTheToolsCommandsAndOptions) {
#if defined(_WIN32)
    GTEST_SKIP() << "no bash here";
#else
    if (!Have("bash")) GTEST_SKIP() << "no bash here";
    const auto app = MarkweaveApp();
    const clidocs::CommandDoc doc = clidocs::Describe(*app);
    std::vector<CompletionCase> table = {
        {{"markweave", "con"}, "convert"},
        {{"markweave", "convert", "--po"}, "--points"},
        {{"markweave", "convert", "--out", "x.lib", "--po"}, "--points"},
        {{"markweave", "convert", "--points", "al"}, "alpha.sym alps"},
        {{"markweave", "convert", "--points", "=", "al"}, "alpha.sym alps"},
        {{"markweave", "dump", "b"}, "beta.txt"},
        {{"markweave", "zzz"}, ""},
    };
    std::set<std::string> commands;
    for (const CLI::App* c : Commands(*app)) commands.insert(c->get_name());
    std::string all;
    for (const std::string& c : commands) all += (all.empty() ? "" : " ") + c;
    table.push_back({{"markweave", ""}, all});
    // Every name of every command, from its full spelling; and the value of
    // each option that takes one: files where it is a path, nothing where it
    // is a number or an id.
    for (const CLI::App* c : Commands(*app)) {
        for (const std::string& n : NamesTaken(*c))
            if (n[0] == '-') table.push_back({{"markweave", c->get_name(), n}, n, true});
        for (const CLI::Option* o : c->get_options()) {
            if (!o->nonpositional() || o->get_items_expected_max() == 0 || o->get_group().empty()) continue;
            const ValueKind kind = clidocs::KindOfValue(o->get_option_text() + ":" + o->get_type_name());
            const std::string name = o->get_lnames().empty() ? "-" + o->get_snames().front() : "--" + o->get_lnames().front();
            table.push_back({{"markweave", c->get_name(), name, "al"},
                             kind == ValueKind::File ? "alpha.sym alps" : kind == ValueKind::Folder ? "alps" : ""});
        }
    }
    std::vector<std::vector<std::string>> words;
    for (const CompletionCase& c : table) words.push_back(c.words);
    std::string log;
    const std::vector<std::string> got = BashCompletes(clidocs::BashCompletion(doc), "markweave", words, log);
    ExpectCompletions(table, got, log);
#endif
}

// The kinds of values as completion offers them, with an alias, a group,
// a hidden option and short names.
TEST(CliDocsBashTest, CompletesByTheKindOfEachValue) {
#if defined(_WIN32)
    GTEST_SKIP() << "no bash here";
#else
    if (!Have("bash")) GTEST_SKIP() << "no bash here";
    Sample s;
    const std::vector<CompletionCase> table = {
        {{"tool", ""}, "sub"},
        {{"tool", "-"}, "--help --version -V -h"},
        {{"tool", "sub", "-o", "al"}, "alpha.sym alps"},
        {{"tool", "s", "--out", "al"}, "alpha.sym alps"},   // the alias
        {{"tool", "sub", "--dir", "al"}, "alps"},
        {{"tool", "sub", "--dir", "=", ""}, "alps"},
        {{"tool", "sub", "--dir", "="}, "alps"},
        {{"tool", "sub", "-n", ""}, ""},
        {{"tool", "sub", "--count", "al"}, ""},
        {{"tool", "sub", "--in", "b"}, "beta.txt"},
        {{"tool", "sub", "--se"}, ""},                       // hidden
        {{"tool", "sub", "--t"}, "--two"},                   // in its group
        {{"tool", "sub", "-q", "--count", "3", "al"}, "alpha.sym alps"},  // the positional
        {{"tool", "sub", "x.sym", "-"},
         "--count --dir --help --in --loud --name --one --out --quiet --two -h -n -o -q"},
    };
    std::vector<std::vector<std::string>> words;
    for (const CompletionCase& c : table) words.push_back(c.words);
    std::string log;
    const std::vector<std::string> got = BashCompletes(clidocs::BashCompletion(clidocs::Describe(s.app)), "tool", words, log);
    ExpectCompletions(table, got, log);
#endif
}

#if !defined(_WIN32)
// Completes each line (the words typed so far, the cursor at its end) in an
// interactive zsh run on a terminal of its own (zpty), with `script` in
// $fpath as compinit finds completion functions; the words that the
// completion offered (every compadd, sorted), one line a case. In a folder
// that holds alpha.sym, beta.txt and the folder alps/. (Where no folder
// fits, zsh offers files for a folder too, as for rmdir: a folder's value is
// checked in the script.)
std::vector<std::string> ZshCompletes(const std::string& script, const std::string& function,
                                      const std::vector<std::string>& lines, std::string& log) {
    mwtest::TempDir dir;
    mwtest::MakeFolder(dir.File("functions"));
    mwtest::WriteText(dir.File("functions/" + function), script);
    mwtest::MakeFolder(dir.File("files"));
    mwtest::MakeFolder(dir.File("files/alps"));
    mwtest::WriteText(dir.File("files/alpha.sym"), "");
    mwtest::WriteText(dir.File("files/beta.txt"), "");
    // compadd is wrapped to print what it adds; the line is then cleared.
    mwtest::WriteText(dir.File("driver.zsh"), R"(zmodload zsh/zpty || exit 3
fdir=$1; shift
zpty z zsh -f -i || { print '<NOPTY>'; exit 4; }
zpty -w z "PS1= PROMPT= RPROMPT=; fpath=($fdir \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z 'compadd () {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return $?; fi
  typeset -a __hits
  builtin compadd -A __hits "$@"
  local r=$?
  (( $#__hits )) && print -r -- "<HIT>${(j: :)__hits}</HIT>" > /dev/tty
  return r
}'
zpty -w z "zstyle ':completion:*' menu no; zstyle ':completion:*' list-prompt ''"
for typed in "$@"; do
  zpty -w z "print '<READY>'"
  while zpty -r z out; do [[ $out == *'<READY>'* && $out != *print* ]] && break; done
  zpty -w -n z "$typed"$'\t'
  zpty -w z $'\C-u'
  zpty -w z "print '<DONE>'"
  hits=()
  while zpty -r z out; do
    [[ $out == *'<DONE>'* && $out != *print* ]] && break
    if [[ $out == *'<HIT>'* ]]; then o=${out#*<HIT>}; hits+=(${(s: :)${o%%</HIT>*}}); fi
  done
  print -r -- "<CASE>${(j: :)hits}"
done
zpty -d z
)");
    std::string command = "cd " + Quoted(dir.File("files")) + " && LC_ALL=C timeout 60 zsh -f " +
                          Quoted(dir.File("driver.zsh")) + " " + Quoted(dir.File("functions"));
    for (const std::string& l : lines) command += " " + Quoted(l);
    const Ran r = Shell(command);
    log = r.output;
    std::vector<std::string> got;
    std::stringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.rfind("<CASE>", 0) != 0) continue;
        std::set<std::string> words;
        std::stringstream ws(line.substr(6));
        std::string w;
        while (ws >> w) words.insert(w);
        std::string offered;
        for (const std::string& word : words) offered += (offered.empty() ? "" : " ") + word;
        got.push_back(offered);
    }
    return got;
}
#endif

TEST(CliDocsZshTest, EveryOptionHasASpec) {
    const auto app = MarkweaveApp();
    const std::string script = clidocs::ZshCompletion(clidocs::Describe(*app));
    EXPECT_EQ(script.rfind("#compdef markweave\n", 0), 0u);
    for (const CLI::App* c : Commands(*app)) {
        const size_t fn = script.find("\n_markweave_" + c->get_name() + "() {\n");
        ASSERT_NE(fn, std::string::npos) << c->get_name();
        const std::string body = script.substr(fn, script.find("\n}\n", fn) - fn);
        for (const std::string& n : NamesTaken(*c)) {
            // "--points=[", "-o+[", "--force[" for an option, "1:LIB:" for a
            // positional.
            bool found = false;
            for (const std::string& spec : n[0] == '-' ? std::vector<std::string>{n + "[", n + "=[", n + "+["}
                                                      : std::vector<std::string>{":" + n + ":"})
                found = found || body.find(spec) != std::string::npos;
            EXPECT_TRUE(found) << c->get_name() << " " << n;
        }
        EXPECT_NE(script.find("'" + c->get_name() + ":"), std::string::npos) << c->get_name();
    }
}

struct ZshCase {
    std::string typed;
    std::string offered;  // sorted, one space between
};

TEST(CliDocsZshTest, CompletesInZsh) {
#if defined(_WIN32)
    GTEST_SKIP() << "no zsh here";
#else
    if (!Have("zsh") || !Have("timeout")) GTEST_SKIP() << "no zsh here (Debian: zsh)";
    const auto app = MarkweaveApp();
    const std::string tool = clidocs::ZshCompletion(clidocs::Describe(*app));
    {
        mwtest::TempDir dir;
        mwtest::WriteText(dir.File("_markweave"), tool);
        const Ran r = Shell("zsh -n " + Quoted(dir.File("_markweave")));
        EXPECT_EQ(r.code, 0) << r.output;
        EXPECT_EQ(r.output, "");
    }
    std::set<std::string> commands;
    for (const CLI::App* c : Commands(*app)) commands.insert(c->get_name());
    std::string all;
    for (const std::string& c : commands) all += (all.empty() ? "" : " ") + c;
    Sample s;
    const std::string sample = clidocs::ZshCompletion(clidocs::Describe(s.app));
    EXPECT_NE(sample.find("'(--dir)--dir=[A folder]:DIR:_files -/'"), std::string::npos) << sample;
    EXPECT_NE(sample.find("'(-n --count)-n+[How many]:INT: '"), std::string::npos) << sample;
    const std::vector<std::pair<std::string, std::vector<ZshCase>>> runs = {
        {"_markweave", {{"markweave con", "convert"},
                        {"markweave ", all},
                        {"markweave convert --po", "--points"},
                        {"markweave convert --points al", "alpha.sym alps"},
                        {"markweave convert --points=al", "alpha.sym alps"},
                        {"markweave dump b", "beta.txt"}}},
        {"_tool", {{"tool s", "sub"},
                   {"tool s --out al", "alpha.sym alps"},   // the alias
                   {"tool sub -oal", "alpha.sym alps"},
                   {"tool sub --count ", ""},
                   {"tool sub --se", ""},                     // hidden
                   {"tool sub --one x --t", ""},              // one of its group given
                   {"tool sub --t", "--two"},
                   {"tool sub -q --lo", ""},                  // excluded
                   {"tool sub --lo", "--loud"}}},
    };
    for (const auto& [function, cases] : runs) {
        std::vector<std::string> typed;
        for (const ZshCase& c : cases) typed.push_back(c.typed);
        std::string log;
        const std::vector<std::string> got =
            ZshCompletes(function == "_tool" ? sample : tool, function, typed, log);
        if (got.empty() && log.find("<NOPTY>") != std::string::npos) GTEST_SKIP() << "no terminals here (zpty)";
        ASSERT_EQ(got.size(), cases.size()) << log;
        for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(got[i], cases[i].offered) << "[" << cases[i].typed << "]";
    }
#endif
}

// What the build wrote is what the definition gives now: the build's
// generator ran on this very definition.
TEST(CliDocsBuildTest, BuiltFilesAreTheDefinitions) {
#if !defined(MW_CLI_DOCS_MAN1)
    GTEST_SKIP() << "this build writes no man pages (cross build)";
#else
    const clidocs::CommandDoc doc = clidocs::Describe(*MarkweaveApp());
    EXPECT_EQ(mwtest::ReadText(MW_CLI_DOCS_BASH), clidocs::BashCompletion(doc));
    EXPECT_EQ(mwtest::ReadText(MW_CLI_DOCS_ZSH), clidocs::ZshCompletion(doc));
    for (const clidocs::ManPage& p : clidocs::ManPages(doc, MARKWEAVE_VERSION_STRING))
        EXPECT_EQ(mwtest::ReadText(std::string(MW_CLI_DOCS_MAN1) + "/" + p.fileName), p.text) << p.fileName;
#endif
}

}  // namespace
