// The conventions every command of the tool keeps, as one table: -V and -h
// (help that names its values' types and shows its usage once), a refused
// command line (the command named, the nearest option, the closing line,
// exit 2, nothing written), -q and -v where the command has them (refused
// where not), -o for the main output under each of its spellings, status on
// standard error and data alone on standard output. The definition itself is
// walked too, so that a command or option added later keeps them.
#include "MarkweaveVersion.h"
#include "subgraph/SubgraphReader.h"
#include "support/SubgraphWriter.h"
#include "support/TestSupport.h"
#include "tools/markweave/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace mwtest;

namespace {

struct CommandRow {
    const char* name;
    // A run that succeeds without its main output option; LIB, IDX and OLD
    // stand for the fixture's files.
    std::vector<std::string> run;
    // The main output's spellings; the run writes the file they name (OUT).
    std::vector<std::string> out;
    // The data on standard output of a run without -o ("" for none: the
    // command's output is a file, and -o is part of every run).
    const char* data;
    // On standard error after a plain run ("" for nothing).
    const char* status;
    // -q exists: standard error of the run with it (OUT, OLD substituted);
    // nullptr: -q is refused.
    const char* quiet;
    // -v exists: what it adds to standard error ("" for nothing more);
    // nullptr: -v is refused.
    const char* verbose;
    // A misspelt option and the one the command suggests for it.
    const char* misspelt;
    const char* meant;
    // What a usage error ends with after its message.
    const char* closing;
};

const CommandRow kCommands[] = {
    {"convert", {"convert", "--points", "OLD"}, {"-o", "--out"}, "",
     "OLD: 1 point-symbol record visited, 1 symbol committed with new id 1, 0 skipped\n"
     "OLD:   elements skipped: 1 of an ignored kind (the records convert without them; --verbose "
     "names them)\nmarkweave convert: saved 1 symbol to OUT (no index file)\n",
     "markweave convert: saved 1 symbol to OUT (no index file)\n",
     "OLD: point symbol 1: elements that yield no item: element 1 (type 42, unknown-type)\n", "--pionts", "--points",
     "markweave convert: nothing saved: usage error\n"},
    {"dump", {"dump", "LIB"}, {"-o", "--out"}, "{\"symbols\": [\n  {\"wKind\":257,", "", nullptr, nullptr, "--froce",
     "--force", ""},
    {"inspect", {"inspect", "--points", "OLD"}, {"-o", "--out"}, "{\"inspect\":\"points\",", "", nullptr, nullptr,
     "--sumary", "--summary", ""},
    {"lookup", {"lookup", "IDX", "new", "point", "1"}, {"-o", "--out"}, "1\n", "", "", nullptr, "--bacth", "--batch",
     ""},
    {"render", {"render", "LIB"}, {"-o", "--out"}, "", "markweave render: wrote the gallery of 1 symbols to OUT\n", "",
     "", "--pallete", "--palette", ""},
    {"export", {"export", "LIB"}, {"-o", "--out", "--qgis"}, "",
     "markweave export: wrote 1 symbols to the QGIS style file OUT\n", "", "", "--mm-per-symbl", "--mm-per-symbol", ""},
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class CliConventionsTest : public ::testing::TestWithParam<CommandRow> {
protected:
    void SetUp() override {
        // One point symbol, converted without its element of an unknown type.
        WriteSubgraphFile(old, SgFileOf(false, {SgRecordOf({{subgraph::SG_POLYLINE, 0, 1, 0, 1}, {42, 1, 0, 0, 1}},
                                                           {2, 1}, {0, 0, 4, 4, 9, 9})}));
        ASSERT_EQ(RunCli({"convert", "-q", "--out", lib, "--index", idx, "--points", old}).code, 0);
    }

    // The row's run with the fixture's files; with the main output `spelling`
    // when given (convert, render and export always have one).
    std::vector<std::string> Args(const std::string& spelling = "") const {
        std::vector<std::string> args;
        for (const std::string& a : GetParam().run) args.push_back(a == "LIB" ? lib : a == "IDX" ? idx : a == "OLD" ? old : a);
        const std::string given = spelling.empty() && *GetParam().data == '\0' ? GetParam().out.front() : spelling;
        if (!given.empty()) args.insert(args.end(), {given, out});
        return args;
    }
    std::string Expand(const char* text) const { return Replaced(Replaced(text, "OUT", out), "OLD", old); }

    TempDir dir;
    const std::string old = dir.File("old.sym"), lib = dir.File("new.lib"), idx = dir.File("new.idx");
    const std::string out = dir.File("out.file");
};

TEST_P(CliConventionsTest, VersionAndHelpWhereverTheyStand) {
    const std::string version = std::string("markweave ") + MARKWEAVE_VERSION_STRING + "\n";
    for (const char* flag : {"-V", "--version", "-h", "--help"}) {
        // Alone after the command, and after a whole run's options: either
        // way nothing else happens (no "--out is required", nothing written).
        for (std::vector<std::string> args : {std::vector<std::string>{GetParam().name}, Args()}) {
            args.push_back(flag);
            const CliResult r = RunCli(args);
            EXPECT_EQ(r.code, 0) << flag << ": " << r.err;
            EXPECT_EQ(r.err, "") << flag;
            EXPECT_FALSE(Exists(out)) << flag;
            if (flag[1] == 'V' || flag[2] == 'v') {
                EXPECT_EQ(r.out, version) << flag;
                continue;
            }
            const std::string usage = std::string("Usage: markweave ") + GetParam().name + " ";
            EXPECT_NE(r.out.find(usage), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("sage:", r.out.find(usage) + usage.size()), std::string::npos)
                << "the usage once:\n" << r.out;
            EXPECT_EQ(r.out.find(" TEXT"), std::string::npos) << "values are typed:\n" << r.out;
            for (const char* listed : {"-h,--help", "-V,--version"}) EXPECT_NE(r.out.find(listed), std::string::npos);
        }
    }
}

TEST_P(CliConventionsTest, ARefusedCommandLineNamesTheCommandAndTheNearestOption) {
    const std::string name = std::string("markweave ") + GetParam().name;
    struct Wrong {
        std::string option, says;
    };
    for (const Wrong& w : {Wrong{GetParam().misspelt, std::string("; did you mean ") + GetParam().meant + "?"},
                           Wrong{"--zzzzzz", ""}, Wrong{"--zzzzzz=1", ""},
                           Wrong{"--" + std::string(100000, 'p'), ""}}) {
        std::vector<std::string> args = Args();
        // Before the run's options and after them: the unknown option is what
        // is said, never what the parser found missing after it.
        for (const bool first : {true, false}) {
            std::vector<std::string> wrong = args;
            wrong.insert(first ? wrong.begin() + 1 : wrong.end(), w.option);
            const CliResult r = RunCli(wrong);
            EXPECT_EQ(r.code, 2) << r.err;
            EXPECT_EQ(r.out, "");
            const std::string spelled = w.option.substr(0, w.option.find('='));
            EXPECT_EQ(r.err, name + ": unknown option " + spelled + w.says + " (see " + name + " --help)\n" +
                                 GetParam().closing);
            EXPECT_FALSE(Exists(out));
        }
    }
    // What the parser refuses for other reasons is said the same way.
    const CliResult missing = RunCli({GetParam().name});
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.err.rfind(name + ": ", 0), 0u) << missing.err;
    EXPECT_NE(missing.err.find(" (see " + name + " --help)\n" + GetParam().closing), std::string::npos) << missing.err;
}

TEST_P(CliConventionsTest, StatusOnStandardErrorDataOnStandardOutputQuietAndVerbose) {
    const CommandRow& row = GetParam();
    const CliResult plain = RunCli(Args());
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_EQ(plain.out.rfind(row.data, 0), 0u) << plain.out;
    if (*row.data == '\0') {
        EXPECT_EQ(plain.out, "");
    }
    EXPECT_EQ(plain.err, Expand(row.status));

    struct Flag {
        std::vector<const char*> spellings;
        const char* expected;  // nullptr: refused
        bool adds;
    };
    for (const Flag& f : {Flag{{"-q", "--quiet"}, row.quiet, false}, Flag{{"-v", "--verbose"}, row.verbose, true}})
        for (const char* spelling : f.spellings) {
            std::filesystem::remove(PathOf(out));
            std::vector<std::string> args = Args();
            args.insert(args.begin() + 1, spelling);
            const CliResult r = RunCli(args);
            if (f.expected == nullptr) {
                EXPECT_EQ(r.code, 2) << spelling;
                EXPECT_EQ(r.err.rfind(std::string("markweave ") + row.name + ": unknown option " + spelling, 0), 0u)
                    << r.err;
                continue;
            }
            ASSERT_EQ(r.code, 0) << spelling << ": " << r.err;
            EXPECT_EQ(r.out, plain.out) << spelling << ": the data is the same";
            EXPECT_EQ(r.err, Expand(f.expected) + (f.adds ? plain.err : std::string())) << spelling;
        }
}

TEST_P(CliConventionsTest, EverySpellingOfTheMainOutputWritesIt) {
    const CommandRow& row = GetParam();
    const CliResult plain = RunCli(Args(row.out.front()));
    ASSERT_EQ(plain.code, 0) << plain.err;
    const std::string written = ReadText(out);
    ASSERT_FALSE(written.empty());
    if (*row.data != '\0') {
        // Data that -o takes off standard output is the same data.
        const CliResult toStdout = RunCli(Args());
        EXPECT_EQ(written, toStdout.out);
        EXPECT_EQ(plain.out, "");
    }
    for (const std::string& spelling : row.out) {
        // An existing output is replaced only with --force.
        const CliResult kept = RunCli(Args(spelling));
        EXPECT_EQ(kept.code, 2) << spelling << ": " << kept.err;
        EXPECT_NE(kept.err.find("already exists; give --force"), std::string::npos) << kept.err;
        std::filesystem::remove(PathOf(out));
        const CliResult r = RunCli(Args(spelling));
        ASSERT_EQ(r.code, 0) << spelling << ": " << r.err;
        EXPECT_EQ(ReadText(out), written) << spelling;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, CliConventionsTest, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<CommandRow>& i) { return std::string(i.param.name); });

// The table covers every command there is; each has -h and -V; no value is
// left as the parser's TEXT; -o names each command's main output. What a
// man page or a completion is made from says the same.
TEST(CliDefinitionTest, EveryCommandIsInTheTableAndKeepsTheConventions) {
    std::ostringstream out, err;
    CommandAction action;
    const std::unique_ptr<CLI::App> app = MakeMarkweaveApp(out, err, action);
    const auto commands = app->get_subcommands([](const CLI::App* c) { return !c->get_name().empty(); });
    ASSERT_EQ(commands.size(), std::size(kCommands));
    for (const CLI::App* c : commands) {
        bool inTable = false;
        for (const CommandRow& row : kCommands) inTable = inTable || c->get_name() == row.name;
        EXPECT_TRUE(inTable) << c->get_name();
        std::vector<const CLI::Option*> options = c->get_options();
        for (const CLI::App* group : c->get_subcommands([](const CLI::App* g) { return g->get_name().empty(); }))
            for (const CLI::Option* o : group->get_options()) options.push_back(o);
        bool help = false, version = false, output = false;
        for (const CLI::Option* o : options) {
            help = help || o->get_name(false, true) == "-h,--help";
            version = version || o->get_name(false, true) == "-V,--version";
            output = output || o->check_sname("o");
            if (o->get_type_size() != 0) {
                EXPECT_NE(o->get_type_name(), "TEXT") << c->get_name() << " " << o->get_name(false, true);
            }
        }
        EXPECT_TRUE(help && version && output) << c->get_name();
    }
}

// The tool with no arguments lists its commands, one line each, and exits as
// for a usage error; the version and help stand at the top too.
TEST(CliDefinitionTest, NoArgumentsListsTheCommands) {
    const CliResult r = RunCli({});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    const size_t list = r.err.find("Commands:\n");
    ASSERT_NE(list, std::string::npos) << r.err;
    for (const CommandRow& row : kCommands)
        EXPECT_NE(r.err.find(std::string("\n  ") + row.name + " ", list), std::string::npos) << row.name << "\n" << r.err;
    const CliResult help = RunCli({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out, r.err) << "the same text as --help, on standard error";
    for (const char* v : {"-V", "--version"}) {
        const CliResult version = RunCli({v});
        EXPECT_EQ(version.code, 0);
        EXPECT_EQ(version.out, std::string("markweave ") + MARKWEAVE_VERSION_STRING + "\n");
    }
}

}  // namespace
