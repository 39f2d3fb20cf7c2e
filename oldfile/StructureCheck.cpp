// Adding up the runs of a structure look, and the looks of files that are
// no old library file.
#include "oldfile/StructureCheck.h"

#include "oldfile/DeclaredWork.h"

#include <cstring>

// Merges the figures of consecutive runs and tells other kinds of file apart by their bytes. Both
// index-file tests first require plain text, then split it with CountLines, which hands each
// non-empty line to a line test. IsIndexLine demands the exact form and one bad line refuses the
// file, while ReadsAsIndexLine is lenient and one good line is enough.
uint64_t StructureBudget(uint64_t size) { return DefaultWorkLimit(size); }

void AddRun(StructureCheck& whole, const StructureCheck& run) {
    // The first run that found damage sets this for good, so runs must be added in file order:
    // after -1, 9 and 12 the result is 9.
    if (whole.firstDamaged < 0) whole.firstDamaged = run.firstDamaged;
    whole.looked += run.looked;
    whole.empty += run.empty;
    whole.damaged += run.damaged;
    whole.junk += run.junk;
    whole.partial = whole.partial || run.partial;
}

bool LooksLikeSymbolLibrary(const ByteReader& file) {
    // The magic of the library format (docs/library-format.md).
    static const char kMagic[8] = {'M', 'W', 'S', 'Y', 'M', 'L', 'I', 'B'};
    return file.Has(0, sizeof kMagic) && std::memcmp(file.Data(), kMagic, sizeof kMagic) == 0;
}

bool LooksLikeText(const ByteReader& file) {
    if (file.Size() == 0) return false;
    for (std::size_t i = 0; i < file.Size(); ++i) {
        const uint8_t b = file.Data()[i];
        // Bytes from 127 up pass, so text in an 8-bit code page or UTF-8 counts as text.
        if (b < 32 && b != '\t' && b != '\n' && b != '\r' && b != '\f') return false;
    }
    return true;
}

namespace {

// One line without its end: an index line or the trailer.
bool IsIndexLine(const uint8_t* p, std::size_t n) {
    static const char kTrailer[] = "LibID:";
    if (n >= 6 && std::memcmp(p, kTrailer, 6) == 0) {
        std::size_t i = 6;
        while (i < n && p[i] == ' ') ++i;
        if (i < n && p[i] == '-') ++i;
        const std::size_t digits = i;
        while (i < n && p[i] >= '0' && p[i] <= '9') ++i;
        // At least one digit must follow the optional sign and end the line, so "LibID: -" and
        // "LibID: 3 " both fail.
        return i > digits && i == n;
    }
    // Three or four decimal numbers separated by spaces; the first is the
    // line kind.
    int numbers = 0;
    std::size_t i = 0;
    char kind = 0;
    while (i < n) {
        while (i < n && p[i] == ' ') ++i;
        if (i == n) break;
        if (numbers == 0) kind = static_cast<char>(p[i]);
        if (p[i] == '-') ++i;
        const std::size_t digits = i;
        while (i < n && p[i] >= '0' && p[i] <= '9') ++i;
        if (i == digits || (i < n && p[i] != ' ')) return false;
        ++numbers;
    }
    if (kind == '1' || kind == '2') return numbers == 3;
    return kind == '3' && numbers == 4;
}

// The reader's reading of a line: fields that begin with a number.
bool ReadsAsIndexLine(const uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n && (p[i] == ' ' || p[i] == '\t')) ++i;
    if (n - i >= 6 && std::memcmp(p + i, "LibID:", 6) == 0) return true;
    int numbers = 0;
    while (i < n) {
        while (i < n && p[i] == ' ') ++i;
        if (i == n) break;
        std::size_t j = i;
        while (j < n && p[j] == '\t') ++j;
        if (j < n && (p[j] == '+' || p[j] == '-')) ++j;
        // "1 5 7 x" stops here at the x with three fields counted and is still accepted, where
        // IsIndexLine refuses it.
        if (j == n || p[j] < '0' || p[j] > '9') break;
        ++numbers;
        while (i < n && p[i] != ' ') ++i;
    }
    return numbers >= 3;
}

template <class LineTest>
int CountLines(const ByteReader& file, LineTest test, int& bad) {
    const uint8_t* p = file.Data();
    const std::size_t size = file.Size();
    std::size_t start = 0;
    int good = 0;
    bad = 0;
    while (start < size) {
        std::size_t end = start;
        while (end < size && p[end] != '\n') ++end;
        std::size_t n = end - start;
        // Drops the CR of a CRLF ending; a line left empty counts as neither good nor bad.
        if (n > 0 && p[start + n - 1] == '\r') --n;
        if (n > 0) ++(test(p + start, n) ? good : bad);
        start = end + 1;
    }
    return good;
}

}  // namespace

bool HoldsIndexLines(const ByteReader& file) {
    int bad = 0;
    return LooksLikeText(file) && CountLines(file, ReadsAsIndexLine, bad) > 0;
}

bool LooksLikeIndexFile(const ByteReader& file) {
    int bad = 0;
    // CountLines fills `bad`, so the test of it has to stay to the right of that call.
    return LooksLikeText(file) && CountLines(file, IsIndexLine, bad) > 0 && bad == 0;
}
