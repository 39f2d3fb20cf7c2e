// Writes symbol index files for the lookup tests, with the oddities that the
// reading rules must take: runs of spaces, leading spaces, tabs inside
// fields, signs, leading zeros and junk after the digits, numbers beyond 16
// and 32 bits, too few fields, empty value fields, lines longer than one
// piece, CR LF and LF line ends, duplicate keys, and trailers of every shape.
#pragma once

#include <cstdint>
#include <string>

namespace mwtest {

// The text of a random index file of about nLines lines, reproducible from
// seed (the same text on every platform).
std::string RandomIndexText(uint32_t seed, int nLines);

}  // namespace mwtest
