#include "support/IndexFileWriter.h"

#include <random>
#include <string>
#include <vector>

namespace mwtest {

namespace {

class Gen {
public:
    explicit Gen(uint32_t seed) : m_rng(seed) {}
    // 0 .. n-1; plain modulo, so that every platform draws the same.
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(m_rng() % n); }
    bool OneIn(uint32_t n) { return Below(n) == 0; }

    // A value that makes keys collide often: small numbers, the same ones
    // 65536 away, the 16-bit edges, and numbers past 32 bits.
    long long Value() {
        static const long long kEdges[] = {0, 32767, 32768, -32768, 65535, 65536, 2147483647, -2147483648LL,
                                           99999999999LL, -99999999999LL};
        switch (Below(8)) {
        case 0: return kEdges[Below(sizeof kEdges / sizeof kEdges[0])];
        case 1: return static_cast<long long>(Below(12)) + 65536LL * (static_cast<long long>(Below(5)) - 2);
        case 2: return -static_cast<long long>(Below(4));
        default: return static_cast<long long>(Below(12));
        }
    }

    // A kind field: mostly 1, 2 and 3, sometimes another number that cuts
    // (or does not cut) to one of them.
    long long Kind() {
        if (OneIn(8)) return Value();
        if (OneIn(10)) return 1 + Below(3) + 65536;
        return 1 + Below(3);
    }

    // A number as a field: signs, leading zeros, white space the conversion
    // skips, junk after the digits.
    std::string Number(long long v) {
        std::string s;
        if (OneIn(20)) s += '\t';
        if (v >= 0 && OneIn(12)) s += '+';
        if (v < 0) s += '-';
        if (OneIn(12)) s += "00";
        s += std::to_string(v < 0 ? -v : v);
        if (OneIn(15)) s += Below(2) ? "x" : "\t7";
        if (OneIn(40)) s = "junk";
        return s;
    }

    std::string Spaces() { return std::string(OneIn(4) ? 1 + Below(3) : 1, ' '); }

    std::string LineEnd() {
        if (OneIn(25)) return "\r \r\n";  // a lone CR is an ordinary character
        return Below(2) ? "\r\n" : "\n";
    }

    std::string Line() {
        std::string s;
        if (OneIn(6)) s += std::string(1 + Below(2), ' ');
        const uint32_t shape = Below(20);
        std::vector<std::string> fields;
        if (shape < 8) {  // kind, old index, new id
            fields = {Number(Kind()), Number(Value()), Number(Value())};
        } else if (shape < 15) {  // 3, style, sub-style, new id
            fields = {Number(OneIn(6) ? Kind() : 3), Number(Value()), Number(Value()), Number(Value())};
        } else if (shape == 15) {  // too few fields, or an empty value field
            fields = {Number(Kind()), Number(Value())};
            if (Below(2)) fields.push_back("");
        } else if (shape == 16) {
            fields = {"hello", "world", Number(Value())};
        } else if (shape == 17) {  // longer than a piece: the rest is a line of its own
            s += std::string(200 + Below(100), Below(2) ? ' ' : 'x');
            fields = {Number(Kind()), Number(Value()), Number(Value())};
        } else {
            fields = {Number(Kind()), Number(Value()), Number(Value()), Number(Value()), "tail"};
        }
        for (size_t i = 0; i < fields.size(); ++i) s += (i ? Spaces() : "") + fields[i];
        return s + LineEnd();
    }

    std::string Trailer() {
        switch (Below(7)) {
        case 0: return "";
        case 1: return "LibID:7";
        case 2: return "LibID: -5";
        case 3: return "LibID: 70000\r\n";
        case 4: return "LibID: 7LibID: 8";
        default: return "LibID: " + Number(Value());
        }
    }

private:
    std::mt19937 m_rng;
};

}  // namespace

std::string RandomIndexText(uint32_t seed, int nLines) {
    Gen g(seed);
    std::string text;
    for (int i = 0; i < nLines; ++i) text += g.Line();
    return text + g.Trailer();
}

}  // namespace mwtest
