/*
 * Builds index lines and the trailer as text. The line composers chain Field calls through a local
 * buffer, each starting where the previous one left its terminating zero, then copy the finished
 * bytes into the caller's string; the versions that return a string wrap these.
 */
#include "symindex/IndexLine.h"

#include <cstdio>

char* FormatDecimal(char* out, int32_t v) {
    uint32_t m = static_cast<uint32_t>(v);
    if (v < 0) {
        *out++ = '-';
        // Negating in unsigned arithmetic keeps the lowest value defined: -2147483648 becomes
        // 2147483648, which the ten digits hold.
        m = 0u - m;
    }
    char digits[10];
    int n = 0;
    // Digits come out lowest first, and the body runs once even for 0, giving "0".
    do {
        digits[n++] = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m != 0);
    while (n > 0) *out++ = digits[--n];
    *out = '\0';
    return out;
}

namespace {
// Appends " <v>" (or "<v>" when first) to buf at p.
char* Field(char* p, int32_t v, bool first = false) {
    if (!first) *p++ = ' ';
    return FormatDecimal(p, v);
}
}  // namespace

void ComposeIndexLine(std::string& out, int16_t nKind, int16_t nOldIndex, int32_t lNewID) {
    char buf[48];
    char* p = Field(Field(Field(buf, nKind, true), nOldIndex), lNewID);
    *p++ = '\r';
    *p++ = '\n';
    // The length is passed because CR has overwritten the last zero: 1, 5, 70 gives 8 characters.
    out.assign(buf, static_cast<size_t>(p - buf));
}

std::string ComposeIndexLine(int16_t nKind, int16_t nOldIndex, int32_t lNewID) {
    std::string line;
    ComposeIndexLine(line, nKind, nOldIndex, lNewID);
    return line;
}

void ComposeLineStyleIndexLine(std::string& out, int16_t nStyle, int16_t nSub, int32_t lNewID) {
    char buf[64];
    char* p = Field(Field(Field(Field(buf, kIndexKindLineStyle, true), nStyle), nSub), lNewID);
    *p++ = '\r';
    *p++ = '\n';
    out.assign(buf, static_cast<size_t>(p - buf));
}

std::string ComposeLineStyleIndexLine(int16_t nStyle, int16_t nSub, int32_t lNewID) {
    std::string line;
    ComposeLineStyleIndexLine(line, nStyle, nSub, lNewID);
    return line;
}

std::string ComposeTrailer(int16_t nLibID) {
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "LibID: %d", static_cast<int>(nLibID));
    return std::string(buf, static_cast<size_t>(n));
}
