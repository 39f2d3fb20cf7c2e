// Text that must be UTF-8 (JSON, the gallery page) from bytes that need not
// be: file names and symbol names are whatever the file system or the old
// file holds.
#pragma once

#include <cstddef>
#include <string>

// The length of the well-formed UTF-8 sequence that begins at s[i] (no
// overlong forms, no surrogates, nothing above U+10FFFF), or 0 when none
// does. i < s.size().
size_t Utf8SequenceAt(const std::string& s, size_t i);

// True when all of s is well-formed UTF-8.
bool IsUtf8(const std::string& s);

// s with U+FFFD for each byte that begins no well-formed sequence (so a cut
// sequence of two bytes becomes two of them).
std::string Utf8Replaced(const std::string& s);
