// markweave export: a library as styles for other GIS programs, a QGIS style
// file (--qgis) and one SLD with its SVG per symbol (--sld). The drawings are
// the gallery's (StyleExport.h); with --index and the old files, each symbol
// also names the old record it came from, paired as render pairs them.
#include "tools/markweave/Commands.h"

#include "platform/Files.h"
#include "orvane/LibFile.h"
#include "symindex/IndexReader.h"
#include "tools/markweave/ConvertRun.h"
#include "tools/markweave/OldSources.h"
#include "tools/markweave/Outputs.h"
#include "tools/markweave/Palette.h"
#include "tools/markweave/StyleExport.h"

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
    std::vector<std::string> points, patterns, lines;
    bool force = false;
    bool quiet = false;    // no "wrote" lines
    bool verbose = false;  // also a line for every file written
    std::optional<int64_t> maxWork;
    std::string maxWorkText;
    const CLI::Option* optMaxWork = nullptr;
    const CLI::Option* optMm = nullptr;
};

struct Run {
    Run(const ExportOptions& opts, std::ostream& errStream) : o(opts), err(errStream) {}
    const ExportOptions& o;
    std::ostream& err;
    double mmPerSymbol = kDefaultMmPerSymbol;
    Palette palette = Palette::Default();
    std::vector<orvane::StoredSymbol> symbols;

    int Fail(const std::string& m, int code = 1) {
        err << "markweave export: " << m << "\n";
        return code;
    }

    std::string SldPath(const orvane::StoredSymbol& sym) const {
        return o.sldDir + "/" + std::to_string(sym.head.lID) + ".sld";
    }
    static std::string SvgName(const orvane::StoredSymbol& sym) { return std::to_string(sym.head.lID) + ".svg"; }
    std::string SvgPath(const orvane::StoredSymbol& sym) const { return o.sldDir + "/" + SvgName(sym); }

    // Before anything is written: no output is one of the files read, and
    // each is a plain file or new, replaced only with --force.
    int CheckOutputs(const std::vector<std::pair<MW_INPUT_KIND, std::string>>& inputs) {
        std::vector<std::pair<std::string, std::string>> reads = {{"LIB", o.lib}};
        if (!o.index.empty()) reads.emplace_back("--index", o.index);
        if (!o.palette.empty()) reads.emplace_back("--palette", o.palette);
        for (const auto& [kind, path] : inputs) reads.emplace_back(OptionOf(kind), path);
        std::vector<mwfs::FileKey> readKeys;
        for (const auto& r : reads) readKeys.push_back(mwfs::KeyOf(r.second));
        std::vector<std::pair<std::string, std::string>> outputs;  // what, path
        if (!o.qgis.empty()) outputs.emplace_back("-o", o.qgis);
        if (!o.sldDir.empty()) {
            const mwfs::FileKind folder = mwfs::KindOf(o.sldDir);
            if (folder != mwfs::FileKind::Folder)
                return Fail("--sld " + o.sldDir + " is not a folder (" + mwfs::KindNoun(folder) +
                                "); nothing was written",
                            2);
            for (const orvane::StoredSymbol& sym : symbols) {
                outputs.emplace_back("the SLD file", SldPath(sym));
                outputs.emplace_back("the SVG file", SvgPath(sym));
            }
        }
        for (const auto& [what, path] : outputs) {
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

    int Go(const std::vector<std::pair<MW_INPUT_KIND, std::string>>& inputs) {
        if (o.qgis.empty() && o.sldDir.empty()) return Fail("give -o FILE (the QGIS style file), --sld DIR or both", 2);
        if (!inputs.empty() && o.index.empty())
            return Fail("old files need --index, which pairs them with the library's symbols", 2);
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
        if (!orvane::LoadLibraryFile(o.lib, symbols, error)) return Fail(o.lib + ": " + error);
        if (const int code = CheckOutputs(inputs); code != 0) return code;
        std::vector<std::string> from(symbols.size());
        if (!o.index.empty()) {
            const uint64_t limit = o.maxWork ? static_cast<uint64_t>(*o.maxWork) : 0;
            if (!DescribeOldSources(o.index, inputs, limit, symbols, from, error)) return Fail(error);
        }
        ExportNaming naming;
        naming.digits = NameDigits(symbols);
        naming.prefix = o.optNamePrefix->count() > 0 ? o.namePrefix : DefaultPrefix();
        std::vector<ExportEntry> entries;
        entries.reserve(symbols.size());
        for (size_t n = 0; n < symbols.size(); ++n) entries.push_back(ExportEntry{&symbols[n], from[n]});

        if (!o.qgis.empty()) {
            if (!Write(o.qgis, QgisStyleXml(entries, palette, mmPerSymbol, naming), error)) return Fail(error);
            Status("wrote " + std::to_string(symbols.size()) + " symbols to the QGIS style file " + o.qgis);
        }
        if (!o.sldDir.empty()) {
            // What killed runs left for these files goes with one look at
            // the folder, not one for each file.
            std::vector<std::string> paths;
            paths.reserve(2 * entries.size());
            for (const ExportEntry& e : entries) {
                paths.push_back(SvgPath(*e.sym));
                paths.push_back(SldPath(*e.sym));
            }
            if (const std::string why = ClearLeftBehindOf(paths); !why.empty())
                return Fail("cannot write into " + o.sldDir + ": " + why);
            for (const ExportEntry& e : entries) {
                const SymbolGeometry g = GeometryOf(*e.sym, mmPerSymbol);
                if (!Write(SvgPath(*e.sym), ExportSvg(*e.sym, g, palette), error, false) ||
                    !Write(SldPath(*e.sym), SymbolSld(e, SvgName(*e.sym), mmPerSymbol, naming, palette), error, false))
                    return Fail(error);
                if (o.verbose) Status("wrote " + SldPath(*e.sym) + " and " + SvgPath(*e.sym));
            }
            Status("wrote " + std::to_string(symbols.size()) + " SLD files and their SVG files to " + o.sldDir);
        }
        return 0;
    }

    // Names begin with the library id of the index file ("lib7"), or without
    // one with the library file's name less its folder and extension.
    std::string DefaultPrefix() const {
        if (!o.index.empty()) {
            // The trailer is the last piece; one pass, nothing kept.
            IndexPieceReader reader(o.index.c_str());
            if (reader.IsOpen()) {
                while (reader.Next()) {
                }
                if (!reader.Failed()) return "lib" + std::to_string(ReadTrailerLibID(reader.Piece()));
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
        const size_t dot = t.find('.');
        const std::string whole = t.substr(0, dot);
        const std::string part = dot == std::string::npos ? std::string() : t.substr(dot + 1);
        const auto digits = [](const std::string& s) {
            if (s.empty() || s.size() > 12) return false;
            for (char c : s)
                if (c < '0' || c > '9') return false;
            return true;
        };
        if (!digits(whole) || (dot != std::string::npos && !digits(part))) return std::nullopt;
        double v = 0;
        for (char c : whole) v = v * 10 + (c - '0');
        double scale = 1;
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
                "record it came from (docs/export.md).\n"
                "An existing output is replaced only with --force; none is one of the files read.\n"
                "Exit status: 0 written; 1 a file cannot be read or written, an old file declares more work than\n"
                "the limit (--max-work), or the palette is bad; 2 usage error.\n"
                "What was written is said on standard error (-q: nothing but errors).");
    cmd->add_option("LIB", o->lib, "The symbol library file")->required()->type_name("PATH");
    cmd->add_option("-o,--out,--qgis", o->qgis, "The QGIS style file (XML) to write")->type_name("PATH");
    cmd->add_option("--sld", o->sldDir, "Write an SLD file and its SVG per symbol (named by id) into this folder")
        ->type_name("DIR");
    cmd->add_option("--index", o->index, "The symbol index file of the migration")->type_name("PATH");
    cmd->add_option("--palette", o->palette, "Colour numbers and their RGB, one a line (replaces the default)")
        ->type_name("PATH");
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
    AddOldFileOptions(*cmd, o->points, o->patterns, o->lines);
    o->optMaxWork = cmd->add_option("--max-work", o->maxWorkText,
                                    "The most work units one old file may declare, as for convert (default: 16 per "
                                    "byte of the file + 1048576; docs/choices.md)")
                        ->type_name("INT");
    cmd->callback([cmd, o, &err, &action] {
        action = [cmd, o, &err] {
            const auto inputs = InCommandLineOrder(*cmd, {{cmd->get_option("--points"), MW_INPUT_POINTS, &o->points},
                                                          {cmd->get_option("--patterns"), MW_INPUT_PATTERNS, &o->patterns},
                                                          {cmd->get_option("--lines"), MW_INPUT_LINES, &o->lines}});
            if (const std::string why = ReadMaxWork(o->optMaxWork->count() > 0, o->maxWorkText, o->maxWork);
                !why.empty()) {
                err << "markweave export: " << why << "\n";
                return 2;
            }
            Run run(*o, err);
            return run.Go(inputs);
        };
    });
}
