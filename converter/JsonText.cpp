// JSON text (JsonText.h).
#include "converter/JsonText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace mwjson {
namespace {

// Turns strings, doubles and lists into JSON text by appending to plain std::string buffers.
// AppendString is the base: Quoted wraps it, and Object::Raw passes keys through it as they are
// stored. Values reach Raw and Array already encoded, so Compact, Lines and Array only join pieces
// with punctuation, and text not encoded beforehand would come out as broken JSON. Nothing is
// shared between calls except an Object's item list, which keeps insertion order.
constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The bytes a UTF-8 sequence led by `lead` has in all, and the range its
// second byte must lie in (overlong forms, surrogates and code points past
// U+10FFFF are no UTF-8); 0 for a byte that leads nothing.
int SequenceOf(unsigned char lead, unsigned char& low, unsigned char& high) {
    low = 0x80;
    high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // E0 A0 80 is U+0800, the first code point that needs three bytes; a smaller second byte
        // would be an overlong form.
        if (lead == 0xE0) low = 0xA0;
        // ED 9F BF is U+D7FF, the last code point before the surrogates.
        if (lead == 0xED) high = 0x9F;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // The four-byte range runs from F0 90 80 80 (U+10000) to F4 8F BF BF (U+10FFFF), hence the
        // two narrowed bounds.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
        return 4;
    }
    return 0;
}

// Pads to at least two digits: 5 gives "+05", -7 gives "-07", 300 gives "+300".
void AppendExponent(std::string& out, int e) {
    out += e < 0 ? '-' : '+';
    const int k = e < 0 ? -e : e;
    if (k < 10) out += '0';
    out += std::to_string(k);
}

}  // namespace

void AppendString(std::string& out, std::string_view s) {
    out += '"';
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20) {
                        static const char kHex[] = "0123456789abcdef";
                        out += "\\u00";
                        out += kHex[c >> 4];
                        out += kHex[c & 15];
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        unsigned char low = 0, high = 0;
        const int n = SequenceOf(c, low, high);
        if (n == 0) {  // a byte that leads nothing: replaced, and passed
            out += kReplacement;
            ++i;
            continue;
        }
        // The sequence as far as it is well-formed; a byte that breaks it
        // is read again as the start of what follows.
        size_t j = i + 1;
        bool whole = true;
        for (int k = 1; k < n; ++k, ++j) {
            if (j >= s.size()) {
                whole = false;
                break;
            }
            const auto b = static_cast<unsigned char>(s[j]);
            // Only the second byte has a range that depends on the lead; later ones take any
            // continuation byte.
            const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
            if (b < lo || b > hi) {
                whole = false;
                break;
            }
        }
        // A broken sequence yields one replacement for all the bytes accepted so far: E2 82 41
        // gives U+FFFD and then "A". Since j starts at i + 1, the loop moves on even when the
        // second byte already fails.
        if (whole)
            out.append(s.data() + i, static_cast<size_t>(n));
        else
            out += kReplacement;
        i = j;
    }
    out += '"';
}

std::string Quoted(std::string_view s) {
    std::string out;
    AppendString(out, s);
    return out;
}

std::string Number(double v) {
    // JSON has no literal for infinity or NaN.
    if (!std::isfinite(v)) return "null";
    if (v == 0.0) return std::signbit(v) ? "-0.0" : "0.0";
    char buf[64];
    // Without a precision, to_chars gives the fewest digits that read back as the same double; the
    // longest such text is 24 characters, well within the buffer.
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    if (r.ec != std::errc()) return "null";
    // d.ddde±XX: the digits and the place of the decimal point.
    std::string text(buf, r.ptr);
    std::string out;
    if (text[0] == '-') {
        out += '-';
        text.erase(0, 1);
    }
    const size_t e = text.find('e');
    std::string digits = text.substr(0, e);
    if (digits.size() > 1) digits.erase(1, 1);  // the point
    const int exponent = std::atoi(text.c_str() + e + 1);
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // digits before the point
    // A whole number, zero-filled up to the point: 100 arrives as "1e+02", so k = 1 and n = 3 give
    // "100.0". From 1e15 on, n exceeds 15 and the exponent form is used.
    if (k <= n && n <= 15) {
        out += digits;
        out.append(static_cast<size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 15) {
        // The point falls inside the digits: 1.5 has digits "15" and n = 1.
        out += digits.substr(0, static_cast<size_t>(n));
        out += '.';
        out += digits.substr(static_cast<size_t>(n));
    } else if (-4 < n && n <= 0) {
        // Small fractions: 0.00012 has digits "12" and n = -3, so three zeros follow the point.
        // 0.00001 has n = -4 and becomes "1e-05".
        out += "0.";
        out.append(static_cast<size_t>(-n), '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        AppendExponent(out, n - 1);
    }
    return out;
}

Object& Object::Strings(std::string_view key, const std::vector<std::string>& values) {
    std::vector<std::string> quoted;
    quoted.reserve(values.size());
    for (const std::string& v : values) quoted.push_back(Quoted(v));
    return Raw(key, Array(quoted));
}

// Appends without looking for the key, so a key given twice appears twice in the output.
Object& Object::Raw(std::string_view key, std::string value) {
    m_items.emplace_back(Quoted(key), std::move(value));
    return *this;
}

std::string Object::Compact() const {
    std::string out = "{";
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0) out += ',';
        out += m_items[i].first;
        out += ':';
        out += m_items[i].second;
    }
    out += '}';
    return out;
}

// Writes no braces; the caller supplies them. An empty object gives an empty string, with no comma
// even when `more` is set.
std::string Object::Lines(const std::string& pad, bool more) const {
    std::string out;
    for (size_t i = 0; i < m_items.size(); ++i) {
        out += pad;
        out += m_items[i].first;
        out += ": ";
        out += m_items[i].second;
        out += (i + 1 < m_items.size() || more) ? ",\n" : "\n";
    }
    return out;
}

std::string Array(const std::vector<std::string>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        out += values[i];
    }
    out += ']';
    return out;
}

}  // namespace mwjson
