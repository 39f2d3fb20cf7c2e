#include "symindex/IndexLine.h"

#include <cstdio>

void ComposeIndexLine(std::string& out, int16_t nKind, int16_t nOldIndex, int32_t lNewID) {
    char buf[48];
    int n = std::snprintf(buf, sizeof buf, "%d %d %d\r\n", static_cast<int>(nKind), static_cast<int>(nOldIndex),
                          static_cast<int>(lNewID));
    out.assign(buf, static_cast<size_t>(n));
}

std::string ComposeIndexLine(int16_t nKind, int16_t nOldIndex, int32_t lNewID) {
    std::string line;
    ComposeIndexLine(line, nKind, nOldIndex, lNewID);
    return line;
}

void ComposeLineStyleIndexLine(std::string& out, int16_t nStyle, int16_t nSub, int32_t lNewID) {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%d %d %d %d\r\n", static_cast<int>(kIndexKindLineStyle),
                          static_cast<int>(nStyle), static_cast<int>(nSub), static_cast<int>(lNewID));
    out.assign(buf, static_cast<size_t>(n));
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
