// markweave export: a library as styles for other GIS programs, a QGIS style
// file (--qgis) and one SLD with its SVG per symbol (--sld). The drawings are
// the gallery's (StyleExport.h); with --index and the old files, each symbol
// also names the old record it came from, paired as render pairs them.
#include "tools/markweave/Commands.h"

#include "converter/CommittedPair.h"
#include "platform/Files.h"
#include "orvane/LibFile.h"
#include "converter/Migration.h"
#include "symindex/IndexReader.h"
#include "tools/markweave/LibraryWalk.h"
#include "tools/markweave/OldSources.h"
#include "tools/markweave/Outputs.h"
#include "tools/markweave/Palette.h"
#include "tools/markweave/StyleExport.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The largest symbol side --mm-per-symbol takes: a metre.
constexpr double kMostMmPerSymbol = 1000.0;

struct ExportOptions {
    std::string lib;
    std::string qgis;
    std::string sldDir;
    std::string index;
    std::string palette;
    std::string mmText;
    std::string namePrefix;
    const CLI::Option* optNamePrefix = nullptr;
    OldFileOptions olds;
    bool force = false;
    bool quiet = false;    // no "wrote" lines
    bool verbose = false;  // also a line for every file written
    MaxWorkOption maxWork;
    const CLI::Option* optMm = nullptr;
    std::string split;  // "", "kind" or "source"
    std::string splitSizeText;
    const CLI::Option* optSplitSize = nullptr;
    SymbolSelection selection;
};

struct Run {
    Run(const ExportOptions& opts, std::ostream& errStream) : o(opts), err(errStream) {}
    const ExportOptions& o;
    std::ostream& err;
    double mmPerSymbol = kDefaultMmPerSymbol;
    Palette palette = Palette::Default();
    orvane::LibraryReader reader;
    OldOrigins origins;
    std::vector<std::pair<MW_INPUT_KIND, std::string>> inputs;
    ExportNaming naming;
    size_t splitSize = 0;  // --split-size: the most symbols a style file holds (0: no bound)

    // The QGIS style files: one, or one per kind or old file (--split),
    // each divided into parts of at most --split-size symbols.
    struct StyleFile {
        std::string path;
        size_t symbols = 0;
        AtomicStream file;
        bool open = false;
    };
    std::vector<std::unique_ptr<StyleFile>> styles;
    // A group's symbols and where its files begin among `styles`; the key is
    // a kind's word or an input's position.
    struct Group {
        size_t symbols = 0;
        size_t firstStyle = 0;
        size_t written = 0;
    };
    std::map<std::string, Group> groups;
    std::vector<std::string> groupOrder;  // as first met

    // Gives back the code it was passed, so a caller can report and leave in one statement. The
    // default 1 is for files that cannot be read or written; usage errors pass 2.
    int Fail(const std::string& m, int code = 1) {
        err << "markweave export: " << m << "\n";
        return code;
    }

    std::string SldPath(int32_t id) const { return o.sldDir + "/" + std::to_string(id) + ".sld"; }
    std::string SldPath(const orvane::StoredSymbol& sym) const { return SldPath(sym.head.lID); }
    static std::string SvgName(int32_t id) { return std::to_string(id) + ".svg"; }
    static std::string SvgName(const orvane::StoredSymbol& sym) { return SvgName(sym.head.lID); }
    std::string SvgPath(int32_t id) const { return o.sldDir + "/" + SvgName(id); }
    std::string SvgPath(const orvane::StoredSymbol& sym) const { return SvgPath(sym.head.lID); }

    // The group a symbol's style file is (--split), or "" for the one file.
    std::string GroupOf(const orvane::StoredSymbol& sym) const {
        if (o.split == "kind") return WalkKindPlural(WalkKindOf(sym.head.wKind));
        if (o.split == "source") {
            const OldOrigin* origin = OriginOf(origins, sym);
            return origin == nullptr ? std::string("unpaired") : "#" + std::to_string(origin->input);
        }
        return {};
    }

    // -o's path with "-NAME" before its extension (".xml" when it has none).
    std::string SplitPath(const std::string& name) const {
        const size_t slash = o.qgis.find_last_of("/\\");
        const size_t dot = o.qgis.rfind('.');
        const bool ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
        return (ext ? o.qgis.substr(0, dot) : o.qgis) + "-" + name + (ext ? o.qgis.substr(dot) : ".xml");
    }

    // The style files of each group in the order first met: its name (old
    // files' names without their folder and extension, made unique with
    // "-2", ...), and with --split-size its parts, numbered from 1 with as
    // many digits as the last one's, so that they sort in the order written.
    void AddStyles() {
        std::vector<std::string> names;
        for (const std::string& key : groupOrder) {
            Group& group = groups.at(key);
            group.firstStyle = styles.size();
            std::string name = key;
            if (!key.empty() && key[0] == '#') {
                name = mwfs::NameOf(inputs[std::stoul(key.substr(1))].second);
                if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
            }
            if (!o.split.empty()) {
                std::string unique = name;
                for (int n = 2; std::find(names.begin(), names.end(), unique) != names.end(); ++n)
                    unique = name + "-" + std::to_string(n);
                name = unique;
                names.push_back(name);
            }
            const size_t parts = splitSize == 0 ? 1 : std::max<size_t>(1, (group.symbols + splitSize - 1) / splitSize);
            const size_t digits = std::to_string(parts).size();
            for (size_t part = 1; part <= parts; ++part) {
                std::string path = o.qgis;
                if (splitSize != 0) {
                    std::string number = std::to_string(part);
                    number.insert(0, digits - number.size(), '0');
                    path = SplitPath(name.empty() ? number : name + "-" + number);
                } else if (!o.split.empty()) {
                    path = SplitPath(name);
                }
                styles.push_back(std::make_unique<StyleFile>());
                styles.back()->path = path;
            }
        }
    }

    // Empty, or why the style file cannot be begun.
    std::string BeginStyle(StyleFile& st) {
        if (const std::string why = st.file.Begin(st.path); !why.empty()) return "cannot write " + st.path + ": " + why;
        QgisStyleBegin(st.file.Stream());
        st.open = true;
        return {};
    }

    // Ends the style file and puts it in place; empty, or why not.
    std::string CommitStyle(StyleFile& st) {
        QgisStyleEnd(st.file.Stream());
        st.open = false;
        if (const std::string why = st.file.Commit(); !why.empty()) return "cannot write " + st.path + ": " + why;
        Status("wrote " + std::to_string(st.symbols) + " symbols to the QGIS style file " + st.path);
        return {};
    }

    // The style file that the group's next symbol goes to. A part that is
    // full is committed and the next one begun, so that one part of each
    // group is open at a time, however many there are.
    StyleFile* NextStyleOf(const std::string& key, Progress& progress, std::string& error) {
        Group& group = groups.at(key);
        const size_t part = splitSize == 0 ? 0 : group.written / splitSize;
        if (part > 0 && group.written % splitSize == 0) {
            progress.Done();
            error = CommitStyle(*styles[group.firstStyle + part - 1]);
            if (error.empty()) error = BeginStyle(*styles[group.firstStyle + part]);
            if (!error.empty()) return nullptr;
        }
        ++group.written;
        return styles[group.firstStyle + part].get();
    }

    // Before anything is written: no output is one of the files read, and
    // each is a plain file or new, replaced only with --force.
    // The SLD files and their SVG files are named by `sldIds`; those that
    // are links go to `links`.
    int CheckOutputs(const std::vector<int32_t>& sldIds, std::vector<std::string>& links) {
        std::vector<std::pair<std::string, std::string>> reads = {{"LIB", o.lib}};
        if (!o.index.empty()) reads.emplace_back("--index", o.index);
        if (!o.palette.empty()) reads.emplace_back("--palette", o.palette);
        for (const auto& [kind, path] : inputs) reads.emplace_back(OptionOf(kind), path);
        std::vector<mwfs::FileKey> readKeys;
        for (const auto& r : reads) readKeys.push_back(mwfs::KeyOf(r.second));
        const bool oneStyle = o.split.empty() && splitSize == 0;
        for (size_t k = 0; k < styles.size() + 2 * sldIds.size(); ++k) {
            // The style files, then each symbol's SVG and SLD file.
            const bool style = k < styles.size();
            const size_t n = style ? 0 : k - styles.size();
            const std::string what = style ? (oneStyle ? "-o" : "the style file")
                                           : (n % 2 == 0 ? "the SVG file" : "the SLD file");
            const std::string path = style ? styles[k]->path
                                           : n % 2 == 0 ? SvgPath(sldIds[n / 2]) : SldPath(sldIds[n / 2]);
            if (!style && IsLinkOutput(path)) links.push_back(path);
            const mwfs::FileKey key = mwfs::KeyOf(path);
            for (size_t i = 0; i < reads.size(); ++i)
                if (mwfs::SameFile(key, readKeys[i]) || path == reads[i].second)
                    return Fail(path + " is the same file as " + reads[i].first + " " + reads[i].second +
                                    "; nothing was written",
                                2);
            const std::string why = WhyNotAnOutput(what, path, key, o.force);
            if (!why.empty()) return Fail(why, 2);
        }
        return 0;
    }

    bool Write(const std::string& path, const std::string& text, std::string& error, bool clear = true) {
        const std::string why = WriteReplacing(path, text, clear);
        if (why.empty()) return true;
        error = "cannot write " + path + ": " + why;
        return false;
    }

    // A status line: standard error, unless --quiet.
    void Status(const std::string& line) {
        if (!o.quiet) err << "markweave export: " << line << "\n";
    }

    int Go(const std::vector<std::pair<MW_INPUT_KIND, std::string>>& given) {
        inputs = given;
        if (o.qgis.empty() && o.sldDir.empty()) return Fail("give -o FILE (the QGIS style file), --sld DIR or both", 2);
        if (!inputs.empty() && o.index.empty())
            return Fail("old files need --index, which pairs them with the library's symbols", 2);
        if (!o.split.empty() && o.qgis.empty()) return Fail("--split divides the QGIS style file: give -o FILE", 2);
        if (o.optSplitSize->count() > 0) {
            const std::optional<int64_t> n = ParseDecimal(o.splitSizeText, 1, INT32_MAX);
            if (!n) return Fail("--split-size '" + o.splitSizeText + "' is not a whole number of symbols above 0", 2);
            if (o.qgis.empty()) return Fail("--split-size divides the QGIS style file: give -o FILE", 2);
            splitSize = static_cast<size_t>(*n);
        }
        if (o.split == "source" && o.index.empty())
            return Fail("--split source needs --index and the old files, which name each symbol's source", 2);
        if (o.optMm->count() > 0) {
            const std::optional<double> mm = ParseMillimetres(o.mmText);
            if (!mm || *mm <= 0 || *mm > kMostMmPerSymbol)
                return Fail("--mm-per-symbol '" + o.mmText + "' is not a length in millimetres above 0 and at most " +
                                Decimal(kMostMmPerSymbol),
                            2);
            mmPerSymbol = *mm;
        }
        std::string error;
        if (!o.palette.empty() && !LoadPalette(o.palette, palette, error))
            return Fail("palette " + o.palette + ": " + error);
        // With an index file, the library is opened as one of a committed pair (below).
        if (o.index.empty() && !reader.Open(o.lib, error)) return Fail(o.lib + ": " + error);
        if (!o.sldDir.empty()) {
            const mwfs::FileKind folder = mwfs::KindOf(o.sldDir);
            if (folder != mwfs::FileKind::Folder)
                return Fail("--sld " + o.sldDir + " is not a folder (" + mwfs::KindNoun(folder) +
                                "); nothing was written",
                            2);
        }
        if (!o.index.empty()) {
            // The library again with its index file, as a pair that no
            // migration is replacing.
            const uint64_t limit = o.maxWork.Limit();
            const mwfs::Status pair =
                mwcommit::ReadCommittedPairHeld(o.lib, o.index, [&](mwfs::File& file) -> std::string {
                    std::string why;
                    origins = OldOrigins{};
                    if (!reader.Open(std::move(file), why)) return o.lib + ": " + why;
                    if (!DescribeOldSources(o.index, inputs, limit, origins, why)) return why;
                    // The index file's library id, of the same pair.
                    if (o.optNamePrefix->count() == 0) naming.prefix = DefaultPrefix();
                    return {};
                });
            if (!pair) return Fail(pair.Reason());
        }
        if (o.optNamePrefix->count() > 0)
            naming.prefix = o.namePrefix;
        else if (o.index.empty())
            naming.prefix = DefaultPrefix();
        // A first walk: what is taken, where it goes, and the work of
        // drawing it, before anything is written.
        orvane::StoredSymbol sym;
        size_t taken = 0;
        uint64_t work = 0;
        uint64_t largestId = 0;  // the names' digits
        std::vector<int32_t> sldIds;  // the SLD and SVG files, named by id
        while (reader.Next(sym, error)) {
            if (!o.selection.Takes(sym)) continue;
            ++taken;
            largestId = std::max(largestId, IdSize(sym.head.lID));
            const uint64_t copies = WrappedCopies(sym).size();
            const uint64_t drawing = ItemsWork(sym) + kWorkPerPart * (copies - 1);
            work += drawing * ((o.qgis.empty() ? 0 : 1) + (o.sldDir.empty() ? 0 : 1));
            if (!o.qgis.empty()) {
                const std::string key = GroupOf(sym);
                const auto [group, added] = groups.try_emplace(key);
                if (added) groupOrder.push_back(key);
                ++group->second.symbols;
            }
            if (!o.sldDir.empty()) sldIds.push_back(sym.head.lID);
        }
        // The one style file even when nothing is taken.
        if (!o.qgis.empty() && o.split.empty() && groups.empty()) {
            groups.try_emplace("");
            groupOrder.push_back("");
        }
        AddStyles();
        if (!error.empty()) return Fail(o.lib + ": " + error);
        naming.digits = NameDigits(largestId);
        if (const std::string why = DrawingTooLarge(work, reader.FileBytes(), o.maxWork.value, "drawing"); !why.empty())
            return Fail(why);
        std::vector<std::string> links;
        if (const int code = CheckOutputs(sldIds, links); code != 0) return code;
        if (!sldIds.empty()) {
            // What killed runs left for these files goes with one look at
            // the folder, not one for each file.
            std::sort(sldIds.begin(), sldIds.end());
            const auto ours = [&sldIds](const std::string& name) {
                return NamedById(name, sldIds, ".svg") || NamedById(name, sldIds, ".sld");
            };
            if (const std::string why = ClearLeftBehindIn(o.sldDir, ours, links); !why.empty())
                return Fail("cannot write into " + o.sldDir + ": " + why);
        }
        sldIds = {};
        // Each group's first file; with --split-size the next part is begun
        // when one is full.
        for (const std::string& key : groupOrder)
            if (const std::string why = BeginStyle(*styles[groups.at(key).firstStyle]); !why.empty()) return Fail(why);
        // The second walk writes.
        Progress progress(err, "markweave export", taken, ShowsProgress(err, o.quiet));
        reader.Rewind();
        while (reader.Next(sym, error)) {
            if (!o.selection.Takes(sym)) continue;
            const OldOrigin* origin = OriginOf(origins, sym);
            const ExportEntry e{&sym, origin == nullptr ? std::string() : OriginText(origins, *origin)};
            if (!styles.empty()) {
                StyleFile* st = NextStyleOf(GroupOf(sym), progress, error);
                if (st == nullptr) return Fail(error);
                WriteQgisSymbol(st->file.Stream(), e, palette, mmPerSymbol, naming);
                ++st->symbols;
            }
            if (!o.sldDir.empty()) {
                const SymbolGeometry g = GeometryOf(sym, mmPerSymbol);
                if (!Write(SvgPath(sym), ExportSvg(sym, g, palette), error, false) ||
                    !Write(SldPath(sym), SymbolSld(e, SvgName(sym), mmPerSymbol, naming, palette), error, false)) {
                    progress.Done();
                    return Fail(error);
                }
                if (o.verbose) {
                    progress.Done();
                    Status("wrote " + SldPath(sym) + " and " + SvgPath(sym));
                }
            }
            progress.Step();
        }
        progress.Done();
        if (!error.empty()) return Fail(o.lib + ": " + error);
        for (const auto& st : styles)
            if (st->open)
                if (const std::string why = CommitStyle(*st); !why.empty()) return Fail(why);
        if (!o.sldDir.empty())
            Status("wrote " + std::to_string(taken) + " SLD files and their SVG files to " + o.sldDir);
        return 0;
    }

    // Names begin with the library id of the index file ("lib7"), or without
    // one with the library file's name less its folder and extension.
    std::string DefaultPrefix() const {
        if (!o.index.empty()) {
            // The trailer is the last piece; one pass, nothing kept.
            IndexPieceReader pieces(o.index.c_str());
            if (pieces.IsOpen()) {
                while (pieces.Next()) {
                }
                if (!pieces.Failed()) return "lib" + std::to_string(ReadTrailerLibID(pieces.Piece()));
            }
        }
        const size_t slash = o.lib.find_last_of("/\\");
        std::string stem = o.lib.substr(slash == std::string::npos ? 0 : slash + 1);
        if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
        return stem.empty() ? "lib" : stem;
    }

    // Digits with at most one decimal point and digits on both sides of it
    // ("2", "0.5", "12.25"): no sign, no exponent, no blanks.
    static std::optional<double> ParseMillimetres(const std::string& t) {
        // Without a point, dot is npos and whole takes the entire text. With two, as in "1.2.3",
        // part becomes "2.3" and fails the digit test.
        const size_t dot = t.find('.');
        const std::string whole = t.substr(0, dot);
        const std::string part = dot == std::string::npos ? std::string() : t.substr(dot + 1);
        const auto digits = [](const std::string& s) {
            // The empty test refuses ".5" and "5."; the limit of 12 digits keeps the whole part
            // below 10^12, which a double holds exactly.
            if (s.empty() || s.size() > 12) return false;
            for (char c : s)
                if (c < '0' || c > '9') return false;
            return true;
        };
        // part is tested only after a point was seen; otherwise a plain "2" would fail for its
        // empty part.
        if (!digits(whole) || (dot != std::string::npos && !digits(part))) return std::nullopt;
        double v = 0;
        for (char c : whole) v = v * 10 + (c - '0');
        double scale = 1;
        // scale is divided before it is used, so the first digit counts tenths. "12.25" gives 12
        // from the loop above, then 12 + 2 * 0.1 + 5 * 0.01.
        for (char c : part) v += (c - '0') * (scale /= 10);
        return v;
    }
};

}  // namespace

void AddExportCommand(CLI::App& app, std::ostream& /*out*/, std::ostream& err, CommandAction& action) {
    auto o = std::make_shared<ExportOptions>();
    CLI::App* cmd = AddCommand(app, "export", "Write a symbol library as a QGIS style file and/or SLD files");
    cmd->footer("-o (--qgis) writes one <qgis_style> of every symbol (QGIS: Style Manager, Import); --sld writes\n"
                "ID.sld and ID.svg per symbol into a folder. 10000 symbol units are 5 mm unless --mm-per-symbol\n"
                "says otherwise. With --index and the old files given as to convert, each symbol names the old\n"
                "record it came from (docs/export.md). --kinds and --ids take some of the symbols; --split writes\n"
                "one style file per kind or per old file, --split-size N style files of at most N symbols.\n"
                "An existing output is replaced only with --force; none is one of the files read.\n"
                "Exit status: 0 written; 1 a file cannot be read or written, an old file declares more work than\n"
                "the limit (--max-work), or so does the drawing of the symbols taken, or the palette is bad;\n"
                "2 usage error.\n"
                "What was written is said on standard error (-q: nothing but errors).");
    AddLibraryArgument(*cmd, o->lib);
    cmd->add_option("-o,--out,--qgis", o->qgis, "The QGIS style file (XML) to write")->type_name("PATH");
    cmd->add_option("--sld", o->sldDir, "Write an SLD file and its SVG per symbol (named by id) into this folder")
        ->type_name("DIR");
    AddIndexOption(*cmd, o->index);
    AddPaletteOption(*cmd, o->palette);
    o->optMm = cmd->add_option("--mm-per-symbol", o->mmText,
                               "Millimetres that 10000 symbol units span (default 5: a point symbol's larger side, "
                               "a pattern cell, a line style's repeat)")
                   ->type_name("MM");
    o->optNamePrefix = cmd->add_option("--name-prefix", o->namePrefix,
                                       "What every symbol's name begins with (default: lib and the index file's "
                                       "library id, e.g. lib7; without --index, the library file's name)")
                           ->type_name("PREFIX");
    cmd->add_flag("--force", o->force, "Replace existing output files");
    cmd->add_flag("-q,--quiet", o->quiet, "Print errors only");
    cmd->add_flag("-v,--verbose", o->verbose, "Also name every SLD and SVG file written");
    AddSelectionOptions(*cmd, o->selection, "exported");
    cmd->add_option("--split", o->split,
                    "Write one QGIS style file per kind (FILE-points.xml, ...) or per old file (FILE-NAME.xml, "
                    "FILE-unpaired.xml) instead of -o FILE")
        ->type_name("kind|source")
        ->check(CLI::IsMember({"kind", "source"}));
    o->optSplitSize = cmd->add_option("--split-size", o->splitSizeText,
                                      "At most N symbols in each QGIS style file: -o FILE (or each file of --split) "
                                      "is divided into FILE-1.xml, FILE-2.xml, ... in library order")
                          ->type_name("N");
    AddOldFileOptions(*cmd, o->olds, kMigrationPointsHelp);
    AddMaxWorkOption(*cmd, o->maxWork, kDrawingMaxWorkHelp);
    SetAction(*cmd, action, [cmd, o, &err] {
        const auto inputs = o->olds.InCommandLineOrder(*cmd);
        if (const std::string why = o->maxWork.Read(); !why.empty()) return UsageError(err, *cmd, why);
        if (const std::string why = o->selection.Read(); !why.empty()) return UsageError(err, *cmd, why);
        Run run(*o, err);
        return run.Go(inputs);
    });
}
