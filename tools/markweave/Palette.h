// Colour numbers to RGB for drawings. The default palette is documented in
// docs/gallery.md; a palette file replaces it: one colour number and its RGB
// a line ("12 #1f78b4" or "12 31 120 180"), '#' at the start of a line for a
// comment, blank lines allowed.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct Palette {
    std::map<int32_t, uint32_t> colours;  // number -> 0xRRGGBB

    // The colour of a number; numbers not in the palette are magenta.
    uint32_t Of(int32_t number) const;

    static Palette Default();
};

constexpr uint32_t kUnknownColour = 0xFF00FF;
constexpr uint32_t kBackground = 0xFFFFFF;

// "#rrggbb".
std::string CssColour(uint32_t rgb);

// Reads a palette file. False with error naming the line ("line 3: ...") for
// a bad file, or why it cannot be read.
bool LoadPalette(const std::string& path, Palette& out, std::string& error);

// Parses palette text (the file's contents).
bool ParsePalette(const std::string& text, Palette& out, std::string& error);
