// The report's JSON writer (converter/JsonText.h) writes what a well-kept
// JSON library writes for the same values: the report's bytes stay as they
// were when a library wrote them. Strings of every kind of byte (control
// characters, quotes, UTF-8 of every length, bytes that are no UTF-8) and
// numbers of the forms the report holds are compared with nlohmann-json's
// output.
#include "converter/JsonText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string Library(const std::string& s) {
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TEST(JsonTextTest, StringsAsALibraryWritesThem) {
    const std::vector<std::string> table = {
        "",
        "plain",
        "quote \" backslash \\ slash /",
        std::string("\0\x01\x1f\x7f", 4),
        "\b\f\n\r\t",
        "caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80",  // two, three and four bytes
        "\xC3",                      // cut short at the end
        "\xE4\xB8",                  // cut short at the end
        "\xE4\xB8x",                 // broken by an ASCII byte
        "\xC3\xC3\xA9",              // a lead byte broken by another lead
        "\x80\xBF",                  // continuation bytes alone
        "\xC0\xAF \xC1\xBF",         // overlong forms
        "\xE0\x80\xAF \xF0\x80\x80\xAF",  // overlong longer forms
        "\xED\xA0\x80",              // a surrogate
        "\xF4\x90\x80\x80 \xF5\x80", // past U+10FFFF
        "\xFE\xFF",
        "/tmp/r\xE9sum\xE9.sym",     // a Latin-1 name
    };
    for (const std::string& s : table) EXPECT_EQ(mwjson::Quoted(s), Library(s)) << s;
    // Short strings of random bytes, mostly from the high half.
    uint32_t x = 2027;
    for (int n = 0; n < 20000; ++n) {
        std::string s(static_cast<size_t>(n % 9), '\0');
        for (char& c : s) {
            x = x * 1103515245u + 12345u;
            const uint32_t r = x >> 16;
            c = static_cast<char>((r & 3) == 0 ? r >> 8 & 0x7F : 0x80 | (r >> 8 & 0x7F));
        }
        ASSERT_EQ(mwjson::Quoted(s), Library(s)) << n;
    }
}

TEST(JsonTextTest, NumbersAsALibraryWritesThem) {
    const std::vector<double> table = {0.0, -0.0, 1.0, -1.0, 1.5, 100.0, 0.1, 0.001, 1e-4, 1e-5, 3e-4, 123.456,
                                       1e15, 1e16, 1e17, 1e20, 1.25e21, 123456789012345678.0, 32767.5, -2.5e-7,
                                       5e-324, std::numeric_limits<double>::max(), std::numeric_limits<double>::min()};
    for (const double v : table) EXPECT_EQ(mwjson::Number(v), nlohmann::json(v).dump()) << v;
    EXPECT_EQ(mwjson::Number(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(mwjson::Number(std::numeric_limits<double>::quiet_NaN()), "null");
    uint64_t bits = 88172645463325252ull;
    for (int n = 0; n < 20000; ++n) {
        bits ^= bits << 13;
        bits ^= bits >> 7;
        bits ^= bits << 17;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (v != v || v == std::numeric_limits<double>::infinity() || v == -std::numeric_limits<double>::infinity())
            continue;
        // Any double reads back as itself; the library's digits are not
        // always the shortest (17 where 16 do), so the text may differ there.
        ASSERT_EQ(std::strtod(mwjson::Number(v).c_str(), nullptr), v) << n;
        // Numbers as the report holds them (a few digits) are its bytes.
        const double small = static_cast<double>(static_cast<int64_t>(bits % 2000001) - 1000000) / 64.0;
        ASSERT_EQ(mwjson::Number(small), nlohmann::json(small).dump()) << small;
    }
}

TEST(JsonTextTest, ObjectsCompactAndOneKeyALine) {
    mwjson::Object o;
    o.Str("a", "x").Int("b", -3).UInt("c", 18446744073709551615ull).Bool("d", true).Null("e").Strings("f", {"g", "h"});
    o.Raw("i", mwjson::Object().Int("j", 1).Compact()).Raw("k", mwjson::Array({}));
    nlohmann::ordered_json j;
    j["a"] = "x";
    j["b"] = -3;
    j["c"] = 18446744073709551615ull;
    j["d"] = true;
    j["e"] = nullptr;
    j["f"] = {"g", "h"};
    j["i"] = {{"j", 1}};
    j["k"] = nlohmann::json::array();
    EXPECT_EQ(o.Compact(), j.dump());
    EXPECT_EQ(mwjson::Object().Int("a", 1).Str("b", "c").Lines("  ", false), "  \"a\": 1,\n  \"b\": \"c\"\n");
    EXPECT_EQ(mwjson::Object().Int("a", 1).Lines("", true), "\"a\": 1,\n");
}

}  // namespace
