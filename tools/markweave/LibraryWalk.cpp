/*
 * Filters a library's symbols by kind and id, prices their drawing in work units and paints a
 * progress line on a terminal. AddSelectionOptions ties the two options to a SymbolSelection,
 * parsing the command line fills its texts, Read turns them into flags and an id range, and Takes
 * tests a symbol against both. Before Read, Takes lets every symbol through. ItemsWork and the
 * limit in DrawingTooLarge count in the same units.
 */
#include "tools/markweave/LibraryWalk.h"

#include "oldfile/DeclaredWork.h"
#include "platform/Files.h"
#include "tools/markweave/Commands.h"

#include <iostream>

WalkKind WalkKindOf(uint16_t wKind) {
    if (wKind == SYMKIND_POINT) return WalkKind::Point;
    if (wKind == SYMKIND_PATTERN) return WalkKind::Pattern;
    if (wKind == SYMKIND_LINESTYLE) return WalkKind::Line;
    return WalkKind::Other;
}

const char* WalkKindPlural(WalkKind kind) {
    switch (kind) {
        case WalkKind::Point: return "points";
        case WalkKind::Pattern: return "patterns";
        case WalkKind::Line: return "lines";
        case WalkKind::Other: break;
    }
    return "other";
}

std::string SymbolSelection::Read() {
    if (optKinds != nullptr && optKinds->count() > 0) {
        // The defaults take every kind, so a given list must first clear them.
        for (bool& k : kinds) k = false;
        size_t at = 0;
        while (true) {
            const size_t comma = kindsText.find(',', at);
            // "points,lines" gives "points" up to the comma at 6, then "lines" from 7. A trailing
            // comma leaves an empty word, which is refused as unknown.
            const std::string word = kindsText.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            bool known = false;
            // k is both the WalkKind value and the index into kinds, so the enum's order and the
            // array's size must stay in step.
            for (int k = 0; k < 4; ++k)
                if (word == WalkKindPlural(static_cast<WalkKind>(k))) kinds[k] = known = true;
            if (!known)
                return "--kinds '" + kindsText + "': '" + word + "' is not one of points, patterns, lines, other";
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
    }
    if (optIds != nullptr && optIds->count() > 0) {
        // FROM-TO, each a whole number that may have a sign of its own
        // ("-5--1"), or one id.
        const size_t dash = idsText.find('-', idsText.empty() ? 0 : 1);
        // The search starts at 1 to pass over a leading sign: "-5--1" splits at index 2 into "-5"
        // and "-1". Without a dash, as in "7", both ends are 7.
        const std::string a = idsText.substr(0, dash);
        const std::string b = dash == std::string::npos ? a : idsText.substr(dash + 1);
        const std::optional<int64_t> lo = ParseDecimal(a, INT32_MIN, INT32_MAX);
        const std::optional<int64_t> hi = ParseDecimal(b, INT32_MIN, INT32_MAX);
        if (!lo || !hi || *lo > *hi)
            return "--ids '" + idsText + "' is not FROM-TO (two ids, FROM at most TO) or one id";
        from = static_cast<int32_t>(*lo);
        to = static_cast<int32_t>(*hi);
    }
    return {};
}

bool SymbolSelection::Takes(const orvane::StoredSymbol& sym) const {
    return kinds[static_cast<int>(WalkKindOf(sym.head.wKind))] && sym.head.lID >= from && sym.head.lID <= to;
}

void AddSelectionOptions(CLI::App& cmd, SymbolSelection& s, const char* what) {
    // CLI11 writes into kindsText and idsText when it parses, so s must stay in place until then.
    // The kept option pointers let Read tell an absent option from a given one.
    s.optKinds = cmd.add_option("--kinds", s.kindsText,
                                std::string("Only these kinds of symbol are ") + what +
                                    ": points, patterns, lines, other, separated by commas")
                     ->type_name("LIST");
    s.optIds = cmd.add_option("--ids", s.idsText,
                              std::string("Only the symbols whose ids lie in FROM-TO (both included) are ") + what)
                   ->type_name("FROM-TO");
}

// Two items of 3 and 5 points cost 16 + (16 + 12) + (16 + 20) = 80; a symbol without items still
// costs 16.
uint64_t ItemsWork(const orvane::StoredSymbol& sym) {
    uint64_t w = kWorkPerPart;
    for (const orvane::StoredItem& it : sym.items) w += kWorkPerPart + kWorkPerPoint * it.points.size();
    return w;
}

std::string DrawingTooLarge(uint64_t work, uint64_t fileBytes, const std::optional<int64_t>& set, const char* what) {
    const uint64_t limit = set ? static_cast<uint64_t>(*set) : DefaultWorkLimit(fileBytes);
    // Work equal to the limit is accepted.
    if (work <= limit) return {};
    std::string why = std::string("the library's ") + what + " needs " + std::to_string(work) +
                      " work units, more than the limit of " + std::to_string(limit);
    if (!set)
        why += " (" + std::to_string(MW_WORK_PER_BYTE) + " per byte of its " + std::to_string(fileBytes) + " bytes + " +
               std::to_string(MW_WORK_BASE) + ")";
    return why + "; nothing was written (select fewer symbols with --kinds or --ids, or give --max-work)";
}

Progress::Progress(std::ostream& err, std::string command, uint64_t total, bool shown)
    : m_err(err), m_command(std::move(command)), m_total(total), m_shown(shown) {}

Progress::~Progress() { Done(); }

void Progress::Step() {
    ++m_done;
    if (!m_shown) return;
    const auto now = std::chrono::steady_clock::now();
    // The first step and the last are drawn whatever the clock says; m_last means nothing until
    // m_drawn is set.
    if (m_drawn && now - m_last < std::chrono::milliseconds(100) && m_done != m_total) return;
    m_last = now;
    m_drawn = true;
    m_err << "\r" << m_command << ": symbol " << m_done << " of " << m_total << std::flush;
}

void Progress::Done() {
    if (!m_drawn) return;
    // Returns to the line's start and erases it, so that later output begins on an empty line.
    // Clearing m_drawn makes a second call, such as the destructor's, do nothing.
    m_err << "\r\x1b[K" << std::flush;
    m_drawn = false;
}

bool ShowsProgress(const std::ostream& err, bool quiet) {
    // Comparing addresses keeps the control characters out of any other stream a caller passes in.
    return !quiet && &err == &std::cerr && mwfs::StandardErrorIsTerminal();
}
