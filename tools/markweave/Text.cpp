// Escaping, decimals and the XML tag writer.
#include "tools/markweave/Text.h"

#include "tools/markweave/Utf8.h"

#include <cstdint>
#include <cstdio>

namespace {

// What the two escapers share: U+FFFD for what may not stand in the text
// (a byte that begins no well-formed sequence always; `xml`: also the
// characters XML does not allow), and the markup characters as entities
// (`xml`: the apostrophe too).
std::string Escaped(const std::string& s, bool xml) {
    std::string o;
    o.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        // n covers the whole sequence, so when it is 3 the reads of s[i + 1] and s[i + 2] below
        // stay inside the string.
        const size_t n = Utf8SequenceAt(s, i);
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Not XML characters: controls other than tab, newline and return,
        // and U+FFFE, U+FFFF.
        const bool control = xml && n == 1 && c < 0x20 && c != '\t' && c != '\n' && c != '\r';
        // U+FFFE is EF BF BE and U+FFFF is EF BF BF, so only the last byte needs a range test.
        const bool nonchar = xml && n == 3 && c == 0xEF && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
                             static_cast<unsigned char>(s[i + 2]) >= 0xBE;
        if (n == 0 || control || nonchar) {
            o += "\xEF\xBF\xBD";
            // A malformed byte is skipped alone, so the loop moves on and the next byte gets its
            // own test; a well-formed but disallowed character is skipped whole and leaves one
            // U+FFFD, not three.
            i += n == 0 ? 1 : n;
            continue;
        }
        // The first byte decides: a multi-byte sequence never begins with an ASCII byte, so it
        // reaches the default and is copied whole.
        switch (s[i]) {
            case '&': o += "&amp;"; break;
            case '<': o += "&lt;"; break;
            case '>': o += "&gt;"; break;
            case '"': o += "&quot;"; break;
            case '\'':
                if (xml) {
                    o += "&apos;";
                    break;
                }
                [[fallthrough]];
            default: o.append(s, i, n);
        }
        i += n;
    }
    return o;
}

}  // namespace

std::string HtmlText(const std::string& s) { return Escaped(s, false); }

std::string XmlText(const std::string& s) { return Escaped(s, true); }

std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The point goes only after the zeros: with two decimals, 3 goes from "3.00" to "3." to "3",
    // while 2.5 stops at "2.5".
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A small negative value rounds to this: -0.001 with two decimals prints "-0.00", stripped to
    // "-0".
    if (s == "-0") s = "0";
    return s;
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes.size());
    for (const char ch : bytes) {
        // Plain char may be signed; a negative value would index outside the digits.
        const auto b = static_cast<unsigned char>(ch);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xF]);
    }
    return out;
}

std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form 24 bits, read from the top as four 6-bit indexes: "Man" gives 19, 22,
        // 5, 46, so "TWFu".
        const uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                           static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One or two bytes remain, placed at the top with zero bits below; "M" becomes "TQ==" and
        // "Ma" becomes "TWE=".
        uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

// The tag stays unclosed in m_text, so attributes can still be appended; Open and Empty add the
// ending to a copy.
XmlTag::XmlTag(const char* name) : m_text(std::string("<") + name) {}

XmlTag& XmlTag::Attr(const char* name, const std::string& value) { return Plain(name, XmlText(value)); }

// The value is not escaped here, so a double quote in it would end the attribute early; Attr
// escapes before calling this.
XmlTag& XmlTag::Plain(const char* name, const std::string& value) {
    m_text += ' ';
    m_text += name;
    m_text += "=\"";
    m_text += value;
    m_text += '"';
    return *this;
}
