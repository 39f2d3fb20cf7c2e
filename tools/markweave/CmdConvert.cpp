// markweave convert: runs a whole migration through the converter.
#include "MessageSink.h"
#include "tools/markweave/Commands.h"
#include "tools/markweave/ConvertInputs.h"

#include "oldfile/FileAccess.h"
#include "orvane/LibFile.h"
#include "orvane/OsFile.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct ConvertOptions {
    std::string out;
    std::string index;
    std::optional<int> libId;
    std::vector<std::string> points, patterns, lines;
    bool verbose = false;
    bool quiet = false;
};

struct CapturedMessage {
    bool shown = false;
    std::string text;
};

void CaptureMessage(const char* pszUtf8, unsigned int, void* pContext) {
    auto* m = static_cast<CapturedMessage*>(pContext);
    m->shown = true;
    m->text = pszUtf8;
}

// Restores the previous message sink when the scope ends.
class SinkScope {
public:
    explicit SinkScope(CapturedMessage& m) : m_previous(MarkweaveSetMessageSink(&CaptureMessage, &m)) {}
    ~SinkScope() { MarkweaveSetMessageSink(m_previous, nullptr); }

private:
    MW_MESSAGE_SINK m_previous;
};

enum class InputKind { Points, Patterns, Lines };

struct Input {
    InputKind kind;
    std::string path;
};

int RunConvert(CLI::App& cmd, const ConvertOptions& o, std::ostream& err) {
    // The inputs in the order in which they stand on the command line.
    std::vector<Input> inputs;
    size_t next[3] = {0, 0, 0};
    const CLI::Option* optPoints = cmd.get_option("--points");
    const CLI::Option* optPatterns = cmd.get_option("--patterns");
    const CLI::Option* optLines = cmd.get_option("--lines");
    for (const CLI::Option* opt : cmd.parse_order()) {
        if (opt == optPoints && next[0] < o.points.size())
            inputs.push_back({InputKind::Points, o.points[next[0]++]});
        else if (opt == optPatterns && next[1] < o.patterns.size())
            inputs.push_back({InputKind::Patterns, o.patterns[next[1]++]});
        else if (opt == optLines && next[2] < o.lines.size())
            inputs.push_back({InputKind::Lines, o.lines[next[2]++]});
    }
    if (o.libId && o.index.empty()) {
        err << "markweave convert: --lib-id needs --index (the library id is written to the index file)\n";
        return 2;
    }
    if (o.libId && (*o.libId < -32768 || *o.libId > 32767)) {
        err << "markweave convert: --lib-id " << *o.libId << " does not fit in 16 bits\n";
        return 2;
    }

    CapturedMessage message;
    SinkScope sink(message);
    std::vector<char> libPath(o.out.begin(), o.out.end());
    libPath.push_back('\0');
    auto converter = std::make_unique<CMarkweave>(libPath.data());
    if (message.shown) {
        std::string reason = orvane::ProbeWritable(o.out);
        err << "markweave convert: cannot create the library " << o.out << ": "
            << (reason.empty() ? message.text : reason) << "\n";
        return 1;
    }
    try {
        if (!o.index.empty()) {
            std::vector<char> idxPath(o.index.begin(), o.index.end());
            idxPath.push_back('\0');
            if (converter->CreateIndexOfSym(idxPath.data()) != 1) {
                std::string reason = WhyCannotOpenForWriting(idxPath.data());
                if (reason.empty()) reason = "it could not be opened for writing";
                err << "markweave convert: cannot open the index file " << o.index << ": " << reason << "\n";
                return 1;
            }
        }
        ConvertContext ctx{*converter, err};
        ctx.verbose = o.verbose;
        ctx.quiet = o.quiet;
        for (const Input& in : inputs) {
            std::string error;
            bool ok = false;
            switch (in.kind) {
                case InputKind::Points: ok = ConvertPointsInput(ctx, in.path, error); break;
                case InputKind::Patterns: ok = ConvertPatternsInput(ctx, in.path, error); break;
                case InputKind::Lines: ok = ConvertLinesInput(ctx, in.path, error); break;
            }
            if (!ok) {
                err << "markweave convert: " << in.path << ": " << error << "\n";
                return 1;
            }
        }
        if (o.libId) converter->SaveNewLibID(static_cast<short>(*o.libId));
        converter->SaveLibFile();
        converter.reset();
    } catch (const CFileWriteError& e) {
        err << "markweave convert: " << e.Path() << ": write failed: " << e.Reason() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        err << "markweave convert: out of memory\n";
        return 1;
    }

    std::vector<orvane::StoredSymbol> check;
    std::string error;
    if (!orvane::LoadLibraryFile(o.out, check, error)) {
        err << "markweave convert: " << o.out << ": the saved library does not read back: " << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

void AddConvertCommand(CLI::App& app, std::ostream& /*out*/, std::ostream& err, CommandAction& action) {
    auto o = std::make_shared<ConvertOptions>();
    CLI::App* cmd = app.add_subcommand("convert", "Convert old libraries into a new symbol library");
    cmd->add_option("--out", o->out, "The new symbol library to write")->required();
    cmd->add_option("--index", o->index, "The symbol index file to write");
    cmd->add_option("--lib-id", o->libId, "Library id written as the index file's trailer (-32768 to 32767)");
    cmd->add_option("--points", o->points, "An old point-symbol file (repeatable; inputs convert in command-line order)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    cmd->add_option("--patterns", o->patterns, "An old fill-pattern file (repeatable)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    cmd->add_option("--lines", o->lines, "An old line-style file (repeatable)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    cmd->add_flag("--verbose", o->verbose, "Also name every record that was skipped, and why");
    cmd->add_flag("--quiet", o->quiet, "Print no summary");
    cmd->callback([cmd, o, &err, &action] { action = [cmd, o, &err] { return RunConvert(*cmd, *o, err); }; });
}
