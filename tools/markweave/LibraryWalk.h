// What export and render share when they walk a library: which symbols
// they take (--kinds, --ids), the work their drawing needs, measured
// against the same limit as a conversion (docs/choices.md), and the
// progress line a long run shows on a terminal.
#pragma once

#include <CLI/CLI.hpp>

#include "orvane/LibFile.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

// The kinds of symbol as --kinds names them.
enum class WalkKind { Point, Pattern, Line, Other };
WalkKind WalkKindOf(uint16_t wKind);
// "points", "patterns", "lines", "other": --kinds' words and the split files' names.
const char* WalkKindPlural(WalkKind kind);

struct SymbolSelection {
    std::string kindsText, idsText;
    const CLI::Option* optKinds = nullptr;
    const CLI::Option* optIds = nullptr;
    bool kinds[4] = {true, true, true, true};
    int32_t from = INT32_MIN, to = INT32_MAX;

    // Reads --kinds and --ids; empty, or the usage error's text.
    std::string Read();
    bool Takes(const orvane::StoredSymbol& sym) const;
};

// --kinds and --ids on a command.
void AddSelectionOptions(CLI::App& cmd, SymbolSelection& selection, const char* what);

// Work units, as a conversion counts them: 16 for each symbol and each item
// drawn, 4 for each point, and 16 for each further copy written (a pattern
// tile's neighbours, as one <use> each).
constexpr uint64_t kWorkPerPart = 16;
constexpr uint64_t kWorkPerPoint = 4;
uint64_t ItemsWork(const orvane::StoredSymbol& sym);

// The limit for drawing a library of `fileBytes` bytes: `set` (--max-work)
// or the default of a file of its size. Empty when `work` is within it,
// otherwise the refusal with the figures.
std::string DrawingTooLarge(uint64_t work, uint64_t fileBytes, const std::optional<int64_t>& set, const char* what);

// "symbols 1200 of 163830" on one line of a terminal, redrawn at most ten
// times a second, and cleared at the end. Shows nothing when not `shown`.
class Progress {
public:
    Progress(std::ostream& err, std::string command, uint64_t total, bool shown);
    ~Progress();
    void Step();
    void Done();

private:
    std::ostream& m_err;
    std::string m_command;
    uint64_t m_total, m_done = 0;
    bool m_shown, m_drawn = false;
    std::chrono::steady_clock::time_point m_last;
};

// Whether progress is shown: on the process's own standard error when that
// is a terminal, and not with -q.
bool ShowsProgress(const std::ostream& err, bool quiet);
