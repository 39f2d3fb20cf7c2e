// The options that several commands share: the old files keep their
// command-line order across the three kinds, --max-work reads as a decimal
// number of 1 or more, and every command that takes an option of the same
// name takes it alike (the same value type, the same repeatability).
#include "tools/markweave/Commands.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::vector<std::string> Reversed(std::vector<std::string> args) { return {args.rbegin(), args.rend()}; }

}  // namespace

TEST(ToolOptionsTest, OldFilesInTheOrderOfTheCommandLineAcrossTheirKinds) {
    CLI::App cmd("test");
    OldFileOptions files;
    AddOldFileOptions(cmd, files, kMigrationPointsHelp);
    cmd.parse(Reversed({"--lines", "a.lin", "--points", "b.sym", "--lines=c.lin", "--patterns", "d.pat", "--points",
                        "e.sym"}));
    const std::vector<std::pair<MW_INPUT_KIND, std::string>> want = {{MW_INPUT_LINES, "a.lin"},
                                                                     {MW_INPUT_POINTS, "b.sym"},
                                                                     {MW_INPUT_LINES, "c.lin"},
                                                                     {MW_INPUT_PATTERNS, "d.pat"},
                                                                     {MW_INPUT_POINTS, "e.sym"}};
    EXPECT_EQ(files.InCommandLineOrder(cmd), want);
}

TEST(ToolOptionsTest, MaxWorkIsADecimalNumberOfOneOrMore) {
    // given, expected value (nullopt: a usage error), or not given at all
    const std::vector<std::tuple<std::string, std::optional<int64_t>>> cases = {
        {"1", 1},
        {"070", 70},  // no octal
        {"+5", 5},
        {"9223372036854775807", INT64_MAX},
        {"0", std::nullopt},
        {"-3", std::nullopt},
        {"0x10", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {" 5", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        CLI::App cmd("test");
        MaxWorkOption maxWork;
        AddMaxWorkOption(cmd, maxWork, "help");
        cmd.parse(Reversed({"--max-work", text}));
        const std::string why = maxWork.Read();
        EXPECT_EQ(why.empty(), value.has_value()) << text << ": " << why;
        EXPECT_EQ(maxWork.value, value) << text;
        if (value) {
            EXPECT_EQ(maxWork.Limit(), static_cast<uint64_t>(*value));
        }
    }
    CLI::App cmd("test");
    MaxWorkOption maxWork;
    AddMaxWorkOption(cmd, maxWork, "help");
    cmd.parse(std::vector<std::string>{});
    EXPECT_EQ(maxWork.Read(), "");
    EXPECT_EQ(maxWork.Limit(), 0u);  // the default of each file's size
}

TEST(ToolOptionsTest, AnOptionOfOneNameIsTakenAlikeByEveryCommand) {
    std::ostringstream out, err;
    CommandAction action;
    const std::unique_ptr<CLI::App> app = MakeMarkweaveApp(out, err, action);
    // By name: the first command's type, count of values and policy, and
    // which command that was. inspect's one old file ("one of") is a group of
    // its own and not among them.
    struct Seen {
        std::string command, type;
        int expected;
        CLI::MultiOptionPolicy policy;
    };
    std::map<std::string, Seen> seen;
    for (const CLI::App* c : app->get_subcommands([](const CLI::App* s) { return !s->get_name().empty(); }))
        for (const CLI::Option* o : c->get_options()) {
            if (o->get_lnames().empty()) continue;
            const std::string name = o->get_name(false, true);
            const Seen now{c->get_name(), o->get_type_name(), o->get_expected_min(), o->get_multi_option_policy()};
            const auto [it, first] = seen.emplace(name, now);
            if (first) continue;
            EXPECT_EQ(now.type, it->second.type) << name << ": " << now.command << " and " << it->second.command;
            EXPECT_EQ(now.expected, it->second.expected) << name << ": " << now.command << " and " << it->second.command;
            EXPECT_EQ(now.policy, it->second.policy) << name << ": " << now.command << " and " << it->second.command;
        }
    // The old files are among them: convert's, render's and export's.
    EXPECT_EQ(seen.count("--points"), 1u);
    EXPECT_EQ(seen.at("--points").policy, CLI::MultiOptionPolicy::TakeAll);
}
