// Example host, C++ interface: migrates an old point-symbol, pattern and
// line-style library into NEW.lib with the index NEW.idx (planned first,
// then run: both files go in together, or nothing is written), then
// translates ids from the index.
//   host_cpp NEW.lib NEW.idx OLD.sym OLD.pat OLD.lin
#include <markweave/GetNewSym.h>
#include <markweave/MarkweaveMigration.h>
#include <markweave/MarkweaveVersion.h>
#include <markweave/SymIndex.h>

#include <cstdio>
#include <new>

namespace {

// What the migration tells as it goes, on standard error.
class Progress : public CMarkweaveMigrationObserver {
public:
    int skipped = 0;
    void OnError(const char* pszText) override { std::fprintf(stderr, "error: %s\n", pszText); }
    void OnWarning(const char* pszText, bool) override { std::fprintf(stderr, "warning: %s\n", pszText); }
    bool OnRecord(const MW_RECORD_EVENT& e) override {
        if (e.outcome == MW_SKIPPED) {
            ++skipped;
            std::fprintf(stderr, "skipped: kind %d record %d: %s (%s)\n", e.kind, e.nIndex, e.pszText,
                         MarkweaveSkipCode(e.skip.code));
        }
        return true;  // false would stop the run, writing nothing
    }
};

bool Migrate(char** argv) {
    try {
        CMarkweaveMigration migration;
        // The order of the inputs decides the new ids.
        migration.AddInput(MW_INPUT_POINTS, argv[3]);
        migration.AddInput(MW_INPUT_PATTERNS, argv[4]);
        migration.AddInput(MW_INPUT_LINES, argv[5]);
        migration.SetLibrary(argv[1]);
        migration.SetIndex(argv[2]);
        migration.SetLibID(7);
        migration.SetForce(true);  // replace the files of an earlier run

        // The plan: each input's verdict and what converts, writing nothing.
        if (migration.Plan() != 0) {
            for (int i = 0; i < migration.ErrorCount(); ++i) std::fprintf(stderr, "%s\n", migration.Error(i));
            return false;
        }
        for (int i = 0; i < migration.PlanInputCount(); ++i) {
            MW_PLAN_INPUT in;
            migration.PlanInput(i, &in);
            std::fprintf(stderr, "%s: %s, %llu convert, %llu skipped\n", in.pszPath, in.pszVerdictName,
                         static_cast<unsigned long long>(in.nConverts), static_cast<unsigned long long>(in.nSkipped));
        }

        Progress progress;
        migration.SetObserver(&progress);
        if (migration.Run() != 0) return false;  // its errors went to OnError; nothing was written
        std::fprintf(stderr, "%llu symbols, %d records skipped\n",
                     static_cast<unsigned long long>(migration.Symbols()), progress.skipped);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "out of memory\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: host_cpp NEW.lib NEW.idx OLD.sym OLD.pat OLD.lin\n");
        return 2;
    }
    // The loaded library serves what the headers declare: the same major
    // version, and a minor version at least as late (docs/host.md).
    if (mw_version_number() / 10000 != MARKWEAVE_VERSION_MAJOR || mw_version_number() < MARKWEAVE_VERSION_NUMBER) {
        std::fprintf(stderr, "markweave %s loaded, built against %s\n", mw_version(), MARKWEAVE_VERSION_STRING);
        return 1;
    }
    if (!Migrate(argv)) return 1;

    // A few questions: one pass over the file each.
    CGetNewSym lookup;
    lookup.SetSymCfgFile(argv[2]);
    int32_t newId = 0;
    if (lookup.GetPntNew(1, 2, &newId)) std::printf("point 2 -> %d\n", static_cast<int>(newId));

    // Many questions: load the file once.
    CSymIndex index;
    if (!index.Load(argv[2])) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    if (index.GetPatternNew(2, 1, &newId)) std::printf("pattern 1 -> %d\n", static_cast<int>(newId));
    if (index.GetLineNew(2, 0, &newId)) std::printf("line 2 0 -> %d\n", static_cast<int>(newId));
    int32_t oldId = 0;
    if (index.GetPntOld(1, 3, &oldId)) std::printf("new %d <- point %d\n", 3, static_cast<int>(oldId));
    short style = 0, sub = 0;
    if (index.GetLineOld(0, &style, &sub)) std::printf("new 0 <- line %d %d\n", style, sub);
    std::printf("lib id %d\n", index.GetLibID70());
    return 0;
}
