// What an old-file reader's look over a whole file found, before anything is
// converted: whether the file's table of entries fits in it at all, and of
// the entries it looked at (records, or sub-styles of a line-style file), how
// many hold nothing (unused, without elements, styles without sub-styles),
// how many do not decode (offsets past the file, counts past the data,
// values out of range), and how many decode into elements that all are of
// kinds that yield nothing. A record the library would refuse is none of
// these: refusals are not the file's fault.
//
// Also the looks of files that are no old library file at all: the new
// symbol library by its magic, a symbol index file by its lines, text.
#pragma once

#include "oldfile/ByteReader.h"

#include <cstdint>
#include <functional>
#include <string>

struct StructureCheck {
    bool fits = true;          // the table of entries lies in the file
    std::string whyNot;        // when it does not: why, after the file's name ("its slot count ...")
    uint32_t looked = 0;       // entries looked at
    uint32_t empty = 0;        // of them, holding nothing
    uint32_t damaged = 0;      // of them, not decoding
    uint32_t junk = 0;         // of them, decoding into nothing but elements of unknown kinds
    int32_t firstDamaged = -1; // the first damaged entry (record, or style * 65536 + sub-style)
    bool partial = false;      // the look stopped at its budget: the figures cover the first entries

    uint32_t Holding() const { return looked - empty; }
    // Most of the entries that hold something fail: the file is damaged,
    // or of another kind.
    bool MostlyBad() const { return fits && Holding() > 0 && 2 * static_cast<uint64_t>(damaged + junk) > Holding(); }
    bool Empty() const { return fits && Holding() == 0; }
    bool Sound() const { return fits && Holding() > 0 && !MostlyBad(); }
};

// One run of a look: the entries from one index to another (records, or
// styles with their sub-styles), walked as the look over the whole file
// walks them. The whole look is its runs from the first entry to the last,
// in order, each begun with the bytes spent before it; a look split over
// threads works each run from 0 instead and adds the runs up in order
// (AddRun), working again, from the exact bytes spent, the run whose budget
// tests could have come out otherwise.
struct StructureRun {
    uint64_t budget = 0;    // the look stops before a budget test once `spent` is past it
    uint64_t spent = 0;     // in: the bytes spent before the run; out: after what it looked at
    uint64_t lastTest = 0;  // `spent` at the run's last budget test
    bool tested = false;    // the run made a budget test
    bool givenUp = false;   // `giveUp` said so: the figures cover only the run's first entries
    StructureCheck check;   // the run's figures; partial when it stopped at its budget
    // When set: asked before each entry with the bytes spent since it was
    // last asked; true gives the run up.
    std::function<bool(uint64_t)> giveUp;
};

// Adds the figures of the run that follows what `whole` covers.
void AddRun(StructureCheck& whole, const StructureCheck& run);

// How many bytes a look over a file of `size` bytes reads at most: as many
// as the default work limit lets a conversion decode.
uint64_t StructureBudget(uint64_t size);

// The new symbol library's magic at offset 0.
bool LooksLikeSymbolLibrary(const ByteReader& file);
// Text: no byte below 32 but tab, line feed, carriage return and form feed.
bool LooksLikeText(const ByteReader& file);
// Text whose lines are all index lines ("1 5 7", "3 1 0 7") or the trailer
// ("LibID: 3"), with at least one such line.
bool LooksLikeIndexFile(const ByteReader& file);
// Text with at least one line that the index file's reader takes for an
// index line or the trailer: three or more fields that begin with a number
// (after tabs and a sign; junk may follow the digits), or "LibID:".
bool HoldsIndexLines(const ByteReader& file);
