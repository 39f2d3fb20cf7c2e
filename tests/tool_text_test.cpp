// The tool's text module: the two escapers differ only where HTML and XML
// do, numbers never show the locale, a trailing zero or "-0", and a tag's
// attribute values are escaped while its plain ones are not.
#include "tools/markweave/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

TEST(ToolTextTest, HtmlAndXmlEscapeAlikeSaveTheApostropheAndWhatXmlCannotHold) {
    // input, HtmlText, XmlText
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"a&b<c>\"d", "a&amp;b&lt;c&gt;&quot;d", "a&amp;b&lt;c&gt;&quot;d"},
        {"it's", "it's", "it&apos;s"},
        {"x\x01y\tz\n", "x\x01y\tz\n", "x\xEF\xBF\xBDy\tz\n"},
        {"\xEF\xBF\xBE.", "\xEF\xBF\xBE.", "\xEF\xBF\xBD."},
        // A cut sequence: one U+FFFD for each byte that begins none.
        {"\xC3(\xE2\x82", "\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
        {"", "", ""},
    };
    for (const auto& [in, html, xml] : cases) {
        EXPECT_EQ(HtmlText(in), html) << in;
        EXPECT_EQ(XmlText(in), xml) << in;
    }
}

TEST(ToolTextTest, DecimalsRoundedWithoutTrailingZerosOrNegativeZero) {
    // value, Num (2 decimals), Decimal (6)
    const std::vector<std::tuple<double, std::string, std::string>> cases = {
        {0.0, "0", "0"},          {-0.0, "0", "0"},          {-0.001, "0", "-0.001"},
        {-0.0000001, "0", "0"},   {2.5, "2.5", "2.5"},       {1.25, "1.25", "1.25"},
        {1234.5678, "1234.57", "1234.5678"}, {-12.0, "-12", "-12"}, {1e-7, "0", "0"},
    };
    for (const auto& [v, num, decimal] : cases) {
        EXPECT_EQ(Num(v), num) << v;
        EXPECT_EQ(Decimal(v), decimal) << v;
    }
}

TEST(ToolTextTest, HexOfEveryByte) {
    EXPECT_EQ(Hex(std::string("\x00\x0F\xA0\xFF", 4)), "000fa0ff");
    EXPECT_EQ(Hex(""), "");
}

TEST(ToolTextTest, TagsEscapeAttributeValuesInTheOrderGiven) {
    EXPECT_EQ(XmlTag("prop").Plain("k", "name").Attr("v", "a<b & \"c\"").Empty(),
              "<prop k=\"name\" v=\"a&lt;b &amp; &quot;c&quot;\"/>");
    EXPECT_EQ(XmlTag("symbol").Attr("name", "\xFF").Plain("alpha", "1").Open(), "<symbol name=\"\xEF\xBF\xBD\" alpha=\"1\">");
    EXPECT_EQ(XmlTag("g").Open(), "<g>");
}
