// mw_gen_cli_docs: writes the tool's man pages and shell completion from its
// command-line definition, at build time.
//
//   mw_gen_cli_docs MAN1_FOLDER BASH_FILE ZSH_FILE
//
// The folders must exist. Each file is written whole or not at all.
#include "tools/markweave/CliDocs.h"
#include "tools/markweave/Commands.h"

#include "MarkweaveVersion.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

bool Write(const std::string& path, const std::string& text) {
    mwfs::AtomicFile file;
    mwfs::Status s = file.Begin(path);
    if (s) s = file.Write(text);
    if (s) s = file.Commit();
    if (!s) std::cerr << "mw_gen_cli_docs: " << path << ": " << s.Reason() << "\n";
    return static_cast<bool>(s);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: mw_gen_cli_docs MAN1_FOLDER BASH_FILE ZSH_FILE\n";
        return 2;
    }
    // The app is only walked, never parsed with: nothing is written to these.
    std::ostringstream out, err;
    CommandAction action;
    const std::unique_ptr<CLI::App> app = MakeMarkweaveApp(out, err, action);
    const clidocs::CommandDoc doc = clidocs::Describe(*app);

    bool ok = true;
    for (const clidocs::ManPage& page : clidocs::ManPages(doc, MARKWEAVE_VERSION_STRING))
        ok = Write(mwfs::Join(argv[1], page.fileName), page.text) && ok;
    ok = Write(argv[2], clidocs::BashCompletion(doc)) && ok;
    ok = Write(argv[3], clidocs::ZshCompletion(doc)) && ok;
    return ok ? 0 : 1;
}
