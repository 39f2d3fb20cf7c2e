// Composing the text of the symbol index file: index lines (each ended by
// CR LF) and the trailer (no line end). Numbers as "%d" formats a 32-bit
// signed integer; 16-bit values are sign-extended first.
#pragma once

#include <cstdint>
#include <string>

// Writes v as "%d" formats it, followed by a zero; returns where the zero
// is. `out` needs room for 12 characters.
char* FormatDecimal(char* out, int32_t v);

// Line kinds.
constexpr int16_t kIndexKindPoint = 1;
constexpr int16_t kIndexKindPattern = 2;
constexpr int16_t kIndexKindLineStyle = 3;

// "<kind> <old index> <new id>\r\n", for kinds 1 and 2.
std::string ComposeIndexLine(int16_t nKind, int16_t nOldIndex, int32_t lNewID);
// The same into `out` (its room kept for the next line).
void ComposeIndexLine(std::string& out, int16_t nKind, int16_t nOldIndex, int32_t lNewID);

// "3 <style> <sub-style> <new id>\r\n".
std::string ComposeLineStyleIndexLine(int16_t nStyle, int16_t nSub, int32_t lNewID);
void ComposeLineStyleIndexLine(std::string& out, int16_t nStyle, int16_t nSub, int32_t lNewID);

// "LibID: <id>", without a line end.
std::string ComposeTrailer(int16_t nLibID);
