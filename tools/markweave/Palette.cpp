// The drawing palette: a documented default and palette files.
#include "tools/markweave/Palette.h"

#include "platform/Files.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <vector>

namespace {

// Colour 0 (no colour: byColorFlag 1) is black, as the line styles'
// uncoloured elements; 1 to 15 are distinct map colours.
constexpr uint32_t kDefault[16] = {
    0x000000, 0xD7191C, 0x2B83BA, 0x1A9641, 0x7B3294, 0xF28E2B, 0x8C510A, 0xE7298A,
    0x808080, 0x35978F, 0x08306B, 0x9ACD32, 0xBF9B30, 0x74ADD1, 0x404040, 0xF0D000,
};

// At most 12 characters reach stoll, so it cannot overflow, and "-2147483648" with its 11 still
// fits. The digits are checked first because stoll alone would take leading blanks and ignore
// trailing text. `v` is also set when the number is out of range, so it counts only after true.
bool ParseInt(const std::string& s, long long lo, long long hi, long long& v) {
    if (s.empty()) return false;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size() || s.size() > 12) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
    v = std::stoll(s);
    return v >= lo && v <= hi;
}

bool ParseHex(const std::string& s, uint32_t& rgb) {
    if (s.size() != 7 || s[0] != '#') return false;
    rgb = 0;
    for (size_t k = 1; k < 7; ++k) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[k])));
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return false;
        // Each digit moves the earlier ones up four bits: "1f" gives 1, then 1 * 16 + 15 = 31.
        // After a bad digit `rgb` holds a partial value.
        rgb = rgb * 16 + static_cast<uint32_t>(d);
    }
    return true;
}

}  // namespace

uint32_t Palette::Of(int32_t number) const {
    const auto it = colours.find(number);
    return it == colours.end() ? kUnknownColour : it->second;
}

Palette Palette::Default() {
    Palette p;
    // Only 0 to 15 are filled, so number 16 is drawn in kUnknownColour.
    for (int32_t i = 0; i < 16; ++i) p.colours[i] = kDefault[i];
    return p;
}

std::string CssColour(uint32_t rgb) {
    // Exactly '#', six digits and the closing zero. The mask below keeps a larger value from
    // needing more digits.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
    return buf;
}

// Fills a palette of its own and moves it to `out` at the end, so a bad file leaves the caller's
// palette as it was.
bool ParsePalette(const std::string& text, Palette& out, std::string& error) {
    Palette p;
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        // getline leaves the return of a CRLF line in place.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        // Words read with >> are never empty, so their first character can be looked at.
        if (w.empty() || w[0][0] == '#') continue;
        // A comment may follow the colour: a word that begins with '#' after
        // the second (the second may be #rrggbb itself).
        for (size_t k = 2; k < w.size(); ++k)
            if (w[k][0] == '#') {
                // "12 #1f78b4 # river" shrinks to two words and "12 31 120 180 # river" to four,
                // so the count below tells the two forms apart.
                w.resize(k);
                break;
            }
        const std::string where = "line " + std::to_string(n) + ": ";
        long long number = 0;
        // The bounds are those of int32_t, so the cast to the map's key loses nothing.
        if (!ParseInt(w[0], INT32_MIN, INT32_MAX, number)) {
            error = where + "'" + w[0] + "' is not a colour number (a whole number)";
            return false;
        }
        uint32_t rgb = 0;
        if (w.size() == 2) {
            if (!ParseHex(w[1], rgb)) {
                error = where + "'" + w[1] + "' is not an RGB colour (#rrggbb)";
                return false;
            }
        } else if (w.size() == 4) {
            for (size_t k = 1; k < 4; ++k) {
                long long c = 0;
                if (!ParseInt(w[k], 0, 255, c)) {
                    error = where + "'" + w[k] + "' is not a colour component from 0 to 255";
                    return false;
                }
                // 31 120 180 gives 31, then 8056, then 2062516, which is 0x1F78B4, the same value
                // as "#1f78b4".
                rgb = rgb * 256 + static_cast<uint32_t>(c);
            }
        } else {
            error = where + "wanted a colour number and its RGB (\"12 #1f78b4\" or \"12 31 120 180\")";
            return false;
        }
        // emplace keeps the first colour and reports the repeat. Numbers are compared, not their
        // spelling: "5" and "+5" are the same colour.
        if (!p.colours.emplace(static_cast<int32_t>(number), rgb).second) {
            error = where + "colour " + w[0] + " is given twice";
            return false;
        }
    }
    // Text of comments and blank lines alone ends here, or each number would be drawn as unknown.
    if (p.colours.empty()) {
        error = "no colour in the file";
        return false;
    }
    out = std::move(p);
    return true;
}

bool LoadPalette(const std::string& path, Palette& out, std::string& error) {
    mwfs::Result<mwfs::File> f = mwfs::OpenForReading(path, mwfs::Hold::Shared);
    if (!f) {
        error = "cannot open: " + f.Reason();
        return false;
    }
    // The text is gathered whole before parsing, since a line may run over the end of one read.
    std::string text;
    char buf[4096];
    for (;;) {
        const mwfs::Result<size_t> got = f->Read(buf, sizeof buf);
        if (!got) {
            error = "cannot read: " + got.Reason();
            return false;
        }
        if (*got == 0) break;
        text.append(buf, *got);
        // Checked after each piece, so a file that never ends is given up at most one buffer past
        // 16 MiB; exactly 16 MiB still passes.
        if (text.size() > (1u << 24)) {
            error = "larger than a palette can be (16 MiB)";
            return false;
        }
    }
    return ParsePalette(text, out, error);
}
