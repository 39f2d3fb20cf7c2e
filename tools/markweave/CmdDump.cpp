// markweave dump: the library as JSON on standard output. The keys are a
// contract that scripts rely on.
#include "tools/markweave/Commands.h"

#include "orvane/LibFile.h"
#include "tools/markweave/Outputs.h"
#include "tools/markweave/Text.h"
#include "tools/markweave/Utf8.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

nlohmann::ordered_json SymbolJson(const orvane::StoredSymbol& s) {
    nlohmann::ordered_json j;
    j["wKind"] = s.head.wKind;
    j["nAnchorX"] = s.head.nAnchorX;
    j["nAnchorY"] = s.head.nAnchorY;
    j["lID"] = s.head.lID;
    // A name that is not UTF-8 is shown with U+FFFD for each byte that does
    // not decode (at the output), and its bytes follow in hex.
    const std::string name(s.head.szName, strnlen(s.head.szName, sizeof s.head.szName));
    if (IsUtf8(name)) {
        j["szName"] = name;
    } else {
        j["szName"] = Utf8Replaced(name);
        j["szNameHex"] = Hex(name);
    }
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const orvane::StoredItem& it : s.items) {
        nlohmann::ordered_json i;
        i["byKind"] = it.header.byKind;
        i["byWidthFlag"] = it.header.byWidthFlag;
        i["byColorFlag"] = it.header.byColorFlag;
        i["byPartCount"] = it.header.byPartCount;
        i["nWidth"] = it.header.nWidth;
        i["nPointCount"] = it.header.nPointCount;
        i["lColor"] = it.header.lColor;
        i["lReserved"] = it.header.lReserved;
        nlohmann::ordered_json pts = nlohmann::ordered_json::array();
        for (const SYMPOINT& p : it.points) pts.push_back({p.x, p.y});
        i["points"] = std::move(pts);
        items.push_back(std::move(i));
    }
    j["items"] = std::move(items);
    return j;
}

}  // namespace

void AddDumpCommand(CLI::App& app, std::ostream& out, std::ostream& err, CommandAction& action) {
    struct DumpOptions {
        std::string path, out;
        bool force = false;
    };
    auto o = std::make_shared<DumpOptions>();
    CLI::App* cmd = AddCommand(app, "dump", "Print a symbol library as JSON");
    cmd->footer("Exit status: 0 printed; 1 the library cannot be read, or -o cannot be written; 2 usage error.");
    AddLibraryArgument(*cmd, o->path);
    AddDataOutputOptions(*cmd, o->out, o->force, kJsonOutHelp);
    SetAction(*cmd, action, [cmd, o, &out, &err] {
        DataOutput data(out);
        if (const std::string why = data.Open(o->out, o->force, {{"LIB", o->path}}); !why.empty())
            return UsageError(err, *cmd, why);
        orvane::LibraryReader reader;
        std::string error;
        if (!reader.Open(o->path, error)) {
            err << "markweave dump: " << o->path << ": " << error << "\n";
            return 1;
        }
        // One symbol to a line: easy to read, to grep and to diff. Read
        // and written one at a time.
        std::ostream& json = data.Stream();
        json << "{\"symbols\": [";
        orvane::StoredSymbol sym;
        size_t n = 0;
        for (; reader.Next(sym, error); ++n)
            json << (n == 0 ? "\n  " : ",\n  ")
                 << SymbolJson(sym).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        if (!error.empty()) {
            err << "markweave dump: " << o->path << ": " << error << "\n";
            return 1;
        }
        json << (n == 0 ? "]}\n" : "\n]}\n");
        if (const std::string why = data.Commit(); !why.empty()) {
            err << "markweave dump: " << why << "\n";
            return 1;
        }
        return 0;
    });
}
