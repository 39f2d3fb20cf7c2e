// A whole migration (Migration.h): the checks, the conversions through the
// converter, whose events say what became of every record (never a second
// reading of an input), and the commit with its journal and the recovery of
// killed runs (Commit.h).
#include "converter/Migration.h"

#include "Markweave.h"
#include "converter/Commit.h"
#include "converter/ConverterState.h"
#include "converter/MigrationAccess.h"
#include "converter/OldKeys.h"
#include "notiva/Notiva.h"
#include "oldfile/OldFile.h"
#include "orvane/Library.h"
#include "orvane/OsFile.h"
#include "platform/AtomicFile.h"
#include "platform/Crew.h"
#include "platform/Files.h"
#include "platform/LeftBehind.h"

#include "FileError.h"

#include <memory>
#include <new>
#include <optional>

namespace mwmig {
namespace {

const char* FileNoun(MW_INPUT_KIND kind) {
    switch (kind) {
        case MW_INPUT_POINTS: return "point-symbol";
        case MW_INPUT_PATTERNS: return "pattern";
        case MW_INPUT_LINES: return "line-style";
    }
    return "old";
}

// The converter's library, prepared, as the commit places it.
class LibrarySave final : public mwcommit::PreparedLibrary {
public:
    explicit LibrarySave(MapSymbolLib* lib) : m_lib(lib) {}
    std::string TempPath() const override { return orvane::PreparedTempPath(m_lib); }
    mwfs::Status Place() override {
        const std::string why = orvane::PlaceSave(m_lib);
        return why.empty() ? mwfs::Status() : mwfs::Status(mwfs::Errc::kSystem, why);
    }

private:
    MapSymbolLib* m_lib;
};

}  // namespace

// One run or plan of a migration.
class Migration::Runner {
public:
    Runner(const MigrationSettings& s, MigrationObserver* observer, std::atomic<bool>& cancel, bool plan)
        : m_s(s), m_user(observer), m_cancel(cancel), m_plan(plan) {
        m_verdict.out = s.library;
        m_verdict.index = s.index;
        m_verdict.libId = s.libId;
        m_verdict.strict = s.strict;
        m_observer.OnEachRecord([this](const InputRun& in, const RecordOutcome& r) {
            // Once stopped, the caller hears no more records.
            if (m_user != nullptr && !m_cancel.load() && !m_user->OnRecord(in, r)) m_cancel.store(true);
        });
    }

    int Run() {
        if (const int usage = CheckOutputs(); usage != 0) return m_verdict.exitCode = usage;
        // The report's file is made first: a report that cannot be written
        // fails the run before anything else is written.
        if (!m_plan && !m_s.report.empty() && !OpenReport()) return m_verdict.exitCode = 1;
        m_verdict.exitCode = Migrate();
        if (!m_plan) WriteReport();
        return m_verdict.exitCode;
    }

    MigrationResult Result() {
        MigrationResult r;
        r.exitCode = m_verdict.exitCode;
        r.cancelled = m_cancelled;
        r.saved = m_verdict.saved;
        r.indexPlaced = m_verdict.indexPlaced;
        for (const InputRun& in : m_observer.Inputs()) r.symbols += in.committed;
        r.errors = std::move(m_verdict.errors);
        r.warnings = std::move(m_verdict.warnings);
        r.inputs = std::move(m_observer.Inputs());
        return r;
    }

    const ConvertTargets& Targets() const { return m_targets; }

private:
    void Error(const std::string& text) {
        if (m_user != nullptr) m_user->OnError(text);
        m_verdict.errors.push_back(text);
    }
    void Warn(const std::string& text, bool always = false) {
        if (m_user != nullptr) m_user->OnWarning(text, always);
        m_verdict.warnings.push_back(text);
    }
    // A cancel asked for: said once, and the run fails.
    bool Stopped() {
        if (!m_cancel.load()) return false;
        if (!m_cancelled) {
            m_cancelled = true;
            Error("the run was cancelled; nothing was written");
        }
        return true;
    }

    // Refusals that need nothing but the settings and the file system:
    // exit 2, and nothing is written, not even the report.
    int CheckOutputs() {
        ConvertFiles files{m_s.library, m_s.index, m_s.report, {}, m_s.force};
        for (const MigrationInput& in : m_s.inputs) files.inputs.push_back({OptionOf(in.kind), in.path});
        if (const std::string why = CheckConvertFiles(files, m_targets); !why.empty()) {
            Error(why);
            return 2;
        }
        return 0;
    }

    int Migrate() {
        // What runs killed on this library left is finished or undone
        // before anything else; a journal that a live run holds stops this
        // one. (A plan writes nothing, and so recovers nothing.)
        mwcommit::Recovery recovery;
        if (!m_plan) {
            recovery = mwcommit::RecoverKilledRuns(m_targets.out, m_s.library);
            for (const std::string& w : recovery.warnings) Warn(w, true);
            if (!recovery.failed) {
                Error("cannot create the library " + m_s.library + ": " + recovery.failed.Reason());
                return 1;
            }
        }
        // Every input readable, and the index file free, before anything is written.
        bool ok = true;
        for (size_t i = 0; i < m_s.inputs.size(); ++i) {
            const std::string why = CheckReadable(m_s.inputs[i].path);
            if (!why.empty()) {
                Error(m_s.inputs[i].path + ": cannot open: " + why);
                m_unreadable[i] = why;
                ok = false;
            }
        }
        if (!m_s.index.empty() && mwfs::KeyOf(m_targets.index).exists) {
            const std::string why = CheckNotHeld(m_targets.index);
            if (!why.empty()) {
                Error("cannot open the index file " + m_s.index + ": " + why);
                ok = false;
            }
        }
        if (ok && !m_plan && !m_s.index.empty()) {
            // Temporary index files of runs that were killed go; one that a
            // live run holds stops this one.
            const mwfs::Status cleared = mwfs::ClearLeftBehind(m_targets.index, mwfs::kTempMarker);
            if (!cleared) {
                Error("cannot open the index file " + m_s.index + ": " + cleared.Reason());
                ok = false;
            }
        }
        if (!ok) return 1;
        if (Stopped()) return 1;

        // Declared before the converter, so that it is removed after the
        // converter has closed it (Windows removes no file that is open).
        mwfs::AtomicFile indexFile("the index file");
        // The converter's message box, if it shows one, is said in the
        // run's own words, on this thread only.
        notiva::MessageCapture message;
        std::unique_ptr<CMarkweave> converter;
        {
            // A plan's library keeps nothing and makes no file.
            std::optional<orvane::CountingLibraries> counting;
            if (m_plan) counting.emplace();
            converter = std::make_unique<CMarkweave>(m_s.library.c_str());
        }
        if (message.Shown()) {
            const std::string reason = orvane::ProbeWritable(m_s.library);
            Error("cannot create the library " + m_s.library + ": " + (reason.empty() ? message.Text() : reason));
            return 1;
        }
        MarkweaveSetObserver(converter.get(), &m_observer);
        if (m_s.workLimit) MarkweaveSetWorkLimit(converter.get(), *m_s.workLimit);
        MarkweaveSetWorkers(converter.get(), m_s.workers);
        // What is no input of the kind given is refused before anything of
        // it converts; a damaged one only when the policy says so.
        MarkweaveSetRefusedVerdicts(converter.get(), m_s.refusedVerdicts);
        mwconv::StateOf(converter.get()).cancel = &m_cancel;
        // The converter's library now holds its temporary file: no other run
        // writes this library until this one ends. Backups of the earlier
        // library that no journal names any more go (none while a journal
        // that could not be read is kept: one of them may be its backup).
        if (!m_plan && !recovery.kept) {
            mwfs::ClearLeftBehind(m_targets.out, mwfs::kBackupMarker).Ignore();
            // Likewise the report's: its file began while no other run held
            // one of its temporary files, so no live run's backup of it is there.
            if (!m_targets.report.empty()) mwfs::ClearLeftBehind(m_targets.report, mwfs::kBackupMarker).Ignore();
        }

        try {
            if (!m_plan && !m_s.index.empty() && !OpenIndex(*converter, indexFile)) return 1;
            // The index file is a temporary file until the commit: nobody
            // reads it before, so its lines go out in large blocks.
            MarkweaveSetIndexBuffer(converter.get(), 1);
            for (const MigrationInput& in : m_s.inputs) {
                if (Stopped()) return 1;
                if (!Convert(*converter, in)) ok = false;
            }
            if (!ok) return 1;
            if (Stopped()) return 1;
            if (!m_plan) MarkweaveFlushIndex(converter.get());
            if (!WarnHighIds()) return 1;
            if (!m_plan && m_s.libId) converter->SaveNewLibID(static_cast<short>(*m_s.libId));
            // The index file's held temporary file back to its atomic file,
            // for the commit.
            if (!m_plan && !m_s.index.empty()) indexFile.TakeBack(MarkweaveMigrationAccess::ReleaseIndex(*converter));
        } catch (const mwconv::Cancelled&) {
            Stopped();
            return 1;
        } catch (const CFileWriteError& e) {
            // The path is the temporary file's: name the index file the user gave.
            Error(m_s.index + ": write failed: " + e.Reason());
            return 1;
        } catch (const std::bad_alloc&) {
            Error("out of memory");
            return 1;
        }
        if (m_plan) return 0;

        if (m_user != nullptr) m_user->OnCommitting();
        if (Stopped()) return 1;

        // The library is prepared (written whole and flushed, still held
        // under its temporary name); then the journal; then the library,
        // the report and the index file go in, the last being the point of
        // commit (converter/Commit.h).
        m_verdict.saveTried = true;
        // No more inputs are read: the buffer kept for them goes, on a thread
        // beside the library's preparing (the converter holds no crew
        // between its calls), and is gone before anything is placed.
        mwcrew::JobGroup dropping(nullptr);
        MapSymbolLib* lib = MarkweaveMigrationAccess::Library(*converter);
        const auto notSaved = [&](const std::string& why) {
            m_verdict.saveError = why;
            mwconv::SetSaveResult(converter.get(), 0, why);
            Error(m_s.library + ": the library was not saved: " + why);
            return 1;
        };
        try {
            if (mwconv::State* s = mwconv::FindState(converter.get())) s->session.Files().ReleaseSpare(&dropping);
        } catch (const std::bad_alloc&) {
            return notSaved("out of memory");
        }
        if (const std::string why = orvane::PrepareSave(lib); !why.empty()) return notSaved(why);
        dropping.Wait();
        LibrarySave save(lib);
        mwcommit::Commit commit(m_targets.out, save);
        if (!m_s.report.empty()) commit.Add('R', m_reportFile);
        if (!m_s.index.empty()) commit.Add('I', indexFile);
        if (const mwfs::Status begun = commit.Begin(); !begun) {
            Error(m_s.library + ": the library was not saved: " + begun.Reason());
            return 1;
        }
        if (const mwfs::Status placed = commit.PlaceLibrary(); !placed) {
            commit.RollBack();
            return notSaved(placed.Reason());
        }
        mwconv::SetSaveResult(converter.get(), 1, "");
        m_verdict.saved = true;
        converter.reset();

        // The report of the run as it ends once the index file is in place,
        // written before anything after the library goes in: should it
        // fail, the earlier library goes back and both files are as they were.
        if (!m_s.report.empty()) {
            m_verdict.indexPlaced = !m_s.index.empty();
            m_verdict.exitCode = 0;
            const std::string why = FillReport();
            m_verdict.indexPlaced = false;
            if (!why.empty()) {
                m_reportBroken = true;
                if (commit.RollBack()) {
                    Error("cannot write the report " + m_s.report + ": " + why +
                          "; the earlier library was put back, and the library and index file are as they were");
                    m_verdict.saved = false;
                } else {
                    Error("the library was saved, but the report " + m_s.report + " could not be written (" + why +
                          "); the index file was left as it was, and the next run on the library puts the earlier "
                          "one back");
                }
                return 1;
            }
        }

        if (const mwfs::Status placed = commit.Place(); !placed) {
            const bool back = commit.RollBack();
            const std::string why = placed.Reason();
            if (commit.Failed() == 'R') {
                if (back)
                    Error("cannot write the report " + m_s.report + ": " + why +
                          "; the earlier library was put back, and the library and index file are as they were");
                else
                    Error("the library was saved, but the report " + m_s.report + " could not be put in place (" +
                          why + "); the next run on the library puts the earlier one back");
            } else if (back) {
                Error("the index file " + m_s.index + " could not be put in place (" + why +
                      "); the earlier library was put back, and both are as they were");
            } else {
                Error("the library was saved, but the index file " + m_s.index + " could not be put in place (" + why +
                      "); the next run on the library puts the earlier one back");
            }
            m_verdict.saved = !back;
            return 1;
        }
        m_reportFilled = !m_s.report.empty();
        m_verdict.indexPlaced = !m_s.index.empty();
        commit.Finish();
        return 0;
    }

    // The index file's temporary file, made and held until it is renamed
    // or removed: the converter writes into the open file it is lent.
    bool OpenIndex(CMarkweave& converter, mwfs::AtomicFile& indexFile) {
        const mwfs::Status begun = indexFile.Begin(m_targets.index, mwfs::kTempMarker, false);
        if (!begun) {
            const std::string probe = mwfs::WhyCannotOpenForWriting(m_s.index);
            Error("cannot open the index file " + m_s.index + ": " + (probe.empty() ? begun.Reason() : probe));
            return false;
        }
        MarkweaveMigrationAccess::AdoptIndex(converter, indexFile.Lend(), indexFile.TempPath());
        return true;
    }

    // Converts one input and judges it; false when it fails the run. Its
    // entry in the report is closed when it is done with.
    bool Convert(CMarkweave& converter, const MigrationInput& input) {
        InputRun& in = m_observer.Begin(input.kind, input.path);
        const bool ok = ConvertOne(converter, in);
        if (m_stream) m_stream->EndInput(in);
        return ok;
    }

    bool ConvertOne(CMarkweave& converter, InputRun& in) {
        short done = 0;
        const char* path = in.path.c_str();
        switch (in.kind) {
            case MW_INPUT_POINTS: done = converter.Markweave(path); break;
            case MW_INPUT_PATTERNS: done = converter.ConvertPattern(path); break;
            case MW_INPUT_LINES: done = converter.ConvertLineSty(path); break;
        }
        if (in.met && in.state == MW_FILE_REFUSED) {
            Error(VerdictRefusalText(in.path, in.verdict, in.verdictText));
            return false;
        }
        if ((done != 1 && in.state != MW_FILE_TOO_LARGE) || !in.met || in.state == MW_FILE_NOT_OPENED) {
            Error(in.path + ": cannot open: " + (in.fileText.empty() ? "the converter could not open it" : in.fileText));
            return false;
        }
        if (in.state == MW_FILE_TOO_LARGE) {
            Error(in.path + ": refused: it " + in.fileText + "; --max-work raises the limit");
            return false;
        }
        if (in.state == MW_FILE_TOO_SHORT) {
            Error(TooShortText(in.path, in.nSize));
            return false;
        }
        if (m_user != nullptr) m_user->OnInputDone(in);

        bool ok = true;
        const uint64_t visited = in.Visited();
        if (visited > 0 && in.Damaged() * 2 > visited)
            Warn(in.path + ": " + std::to_string(in.Damaged()) + " of its " + std::to_string(visited) +
                 (in.kind == MW_INPUT_LINES ? " sub-styles and style entries" : " records") +
                 " do not decode; it may not be a " + FileNoun(in.kind) + " file");
        // What the input is was judged before it converted; one that holds
        // nothing converts nothing, and says so. (Records the library
        // refused, or that hold nothing, are no fault of the file.)
        if (in.verdict == MW_VERDICT_EMPTY) Warn(in.path + " " + in.verdictText);
        const uint64_t lost = in.skippedLosing + in.stylesCut.size();
        if (m_s.strict && (lost > 0 || in.refused > 0)) {
            Error(in.path + ": " + std::to_string(lost) + " records skipped and " + std::to_string(in.refused) +
                  " refused, and --strict is given");
            ok = false;
        } else if (in.refused > 0) {
            Warn(in.path + ": the library refused " + std::to_string(in.refused) +
                 " symbols; their index lines stay, naming ids that other symbols hold in the library");
        }
        WarnRepeatedKeys(in);
        return ok;
    }

    // A later input's old keys that repeat an earlier input's: lookups by old
    // index take the first line that matches, so these can never be found.
    void WarnRepeatedKeys(const InputRun& in) {
        if (m_s.index.empty()) return;
        const std::vector<uint64_t> byEarlier = m_keys.Claim(in, m_observer.Inputs().size() - 1);
        for (size_t earlier = 0; earlier < byEarlier.size(); ++earlier) {
            const uint64_t n = byEarlier[earlier];
            if (n == 0) continue;
            Warn(in.path + ": " + std::to_string(n) + " of its old " + (in.kind == MW_INPUT_LINES ? "sub-styles" : "records") +
                 " repeat those of " + m_observer.Inputs()[earlier].path +
                 " in the index file; lookups by old index find only the earlier input's");
        }
    }

    // False when strict makes them a failure.
    bool WarnHighIds() {
        uint64_t high = 0;
        int32_t first = 0;
        for (const InputRun& in : m_observer.Inputs())
            for (const RecordOutcome& r : in.records)
                if (r.outcome == MW_COMMITTED && r.nNewID > 32767) {
                    if (high++ == 0) first = r.nNewID;
                }
        if (high == 0) return true;
        const std::string text = std::to_string(high) + " symbols have new ids above 32767 (from " +
                                 std::to_string(first) + "); lookups by new id read 16 bits and cannot reach them";
        if (m_s.strict) {
            Error(text + ", and --strict is given");
            return false;
        }
        Warn(text);
        return true;
    }

    // The report's file beside its target (one that a killed run left there
    // goes), into which the report streams as the run goes.
    bool OpenReport() {
        if (const mwfs::Status begun = m_reportFile.Begin(m_targets.report); !begun) {
            Error("cannot write the report " + m_s.report + ": " + begun.Reason() + "; nothing was written");
            return false;
        }
        MakeStream();
        return true;
    }

    // The end of the report as the verdict stands now: the inputs that did
    // not run (in the settings' order) and the outcome, written again from
    // where it began when it was written before. Empty or why it could not
    // be written.
    std::string FillReport() {
        if (!m_reportTail) {
            for (size_t i = m_observer.Inputs().size(); i < m_s.inputs.size(); ++i) {
                InputRun in;
                in.kind = m_s.inputs[i].kind;
                in.path = m_s.inputs[i].path;
                // One that the checks before the run could not open was tried.
                if (const auto it = m_unreadable.find(i); it != m_unreadable.end()) {
                    in.run = true;
                    in.fileText = it->second;
                }
                m_stream->EndInput(in);
            }
            if (!m_stream->Flush()) return "write failed: " + m_reportWhy;
            m_reportTail = m_stream->Written();
        } else {
            if (const mwfs::Status back = m_reportFile.Rewind(*m_reportTail); !back) return "write failed: " + back.Reason();
            m_stream->Rewound(*m_reportTail);
        }
        if (!m_stream->End(m_verdict)) return "write failed: " + m_reportWhy;
        return {};
    }

    // A new stream over the report's file, and every input the run heard
    // (its records as kept) into it; the outcome follows (FillReport).
    std::string RestreamReport() {
        MakeStream();
        for (const InputRun& in : m_observer.Inputs()) {
            for (const RecordOutcome& r : in.records) m_stream->Record(in, r);
            m_stream->EndInput(in);
        }
        m_reportTail.reset();
        return m_stream->Flush() ? std::string() : "write failed: " + m_reportWhy;
    }

    void MakeStream() {
        m_stream = std::make_unique<ReportStream>([this](const std::string& piece) {
            const mwfs::Status wrote = m_reportFile.Write(piece);
            if (!wrote) m_reportWhy = wrote.Reason();
            return wrote.Ok();
        });
        m_stream->Begin(m_verdict);
        m_observer.StreamTo(m_stream.get());
    }

    // A run that did not succeed writes its report now (one that succeeded
    // put it in with the library and the index file).
    void WriteReport() {
        if (m_s.report.empty() || m_reportBroken || m_reportFilled || !m_stream) return;
        std::string why;
        if (!m_reportFile.Begun()) {
            // Its file went with a commit that was rolled back: a new one,
            // the report streamed into it again from what the run heard.
            const mwfs::Status begun = m_reportFile.Begin(m_targets.report);
            why = begun ? RestreamReport() : begun.Reason();
        }
        if (why.empty()) why = FillReport();
        if (why.empty()) why = m_reportFile.Commit().Reason();
        if (why.empty()) return;
        // Said, but not in the report, which could not be written.
        if (m_user != nullptr) m_user->OnError("cannot write the report " + m_s.report + ": " + why);
        if (m_verdict.exitCode == 0) m_verdict.exitCode = 1;
    }

    const MigrationSettings& m_s;
    MigrationObserver* m_user;
    std::atomic<bool>& m_cancel;
    const bool m_plan;
    bool m_cancelled = false;
    ConvertTargets m_targets;  // links followed
    RunObserver m_observer;
    RunVerdict m_verdict;
    OldKeyOwners m_keys;                         // which input wrote each old key first
    std::map<size_t, std::string> m_unreadable;  // inputs the checks could not open, and why
    mwfs::AtomicFile m_reportFile{"the report"};  // the report's new contents until they go in
    std::unique_ptr<ReportStream> m_stream;       // what writes into it as the run goes
    std::string m_reportWhy;                      // why a write into it failed
    std::optional<uint64_t> m_reportTail;         // where its outcome begins, once written
    bool m_reportFilled = false;                  // the report of the run that succeeded is in place
    bool m_reportBroken = false;                  // it could not be written; said already
};

Migration::Migration(MigrationSettings settings) : m_settings(std::move(settings)) {}

Migration::~Migration() = default;

MigrationResult Migration::Run() {
    Runner runner(m_settings, m_observer, m_cancel, false);
    runner.Run();
    return runner.Result();
}

MigrationPlan Migration::Plan() {
    Runner runner(m_settings, m_observer, m_cancel, true);
    runner.Run();
    const ConvertTargets targets = runner.Targets();
    MigrationResult r = runner.Result();
    MigrationPlan plan;
    plan.exitCode = r.exitCode;
    plan.symbols = r.symbols;
    plan.errors = std::move(r.errors);
    plan.hazards = std::move(r.warnings);
    if (r.exitCode != 2) {
        const std::pair<const char*, const std::string*> outputs[] = {
            {"--out", &targets.out}, {"--index", &targets.index}, {"--report", &targets.report}};
        const std::string* given[] = {&m_settings.library, &m_settings.index, &m_settings.report};
        for (size_t i = 0; i < 3; ++i)
            if (!outputs[i].second->empty() && mwfs::KeyOf(*outputs[i].second).exists)
                plan.hazards.push_back(std::string(outputs[i].first) + " " + *given[i] + " exists and is replaced");
        // A killed run's journal, which the run reads first (and the plan
        // leaves alone).
        std::string prefix = ".";
        prefix += mwfs::NameOf(targets.out);
        prefix += mwfs::kJournalMarker;
        if (const auto names = mwfs::NamesIn(mwfs::FolderOf(targets.out), prefix); names && !names->empty())
            plan.hazards.push_back("a run on " + m_settings.library + " was killed and left " +
                                   std::to_string(names->size()) +
                                   (names->size() == 1 ? " journal" : " journals") +
                                   "; the run finishes or undoes what it left first");
    }
    for (size_t i = 0; i < m_settings.inputs.size(); ++i) {
        PlannedInput p;
        p.kind = m_settings.inputs[i].kind;
        p.path = m_settings.inputs[i].path;
        if (i < r.inputs.size()) {
            const InputRun& in = r.inputs[i];
            p.run = true;
            p.verdict = in.verdict;
            p.verdictText = in.verdictText;
            p.refused = in.met && in.state != MW_FILE_OPENED;
            if (!in.met || in.state == MW_FILE_NOT_OPENED) p.error = in.fileText;
            p.converts = in.committed;
            p.refusedByLibrary = in.refused;
            p.skipped = in.skipped;
            for (const RecordOutcome& rec : in.records) {
                if (rec.outcome == MW_SKIPPED) {
                    ++p.skippedBy[in.SkipOf(rec).code];
                    continue;
                }
                if (rec.outcome != MW_COMMITTED) continue;
                if (!p.takesIds || rec.nNewID < p.firstId) p.firstId = rec.nNewID;
                if (!p.takesIds || rec.nNewID > p.lastId) p.lastId = rec.nNewID;
                p.takesIds = true;
                if (rec.nNewID > 32767) ++p.highIds;
            }
        }
        plan.inputs.push_back(std::move(p));
    }
    return plan;
}

std::vector<std::string> PlanLines(const MigrationSettings& s, const MigrationPlan& plan) {
    std::vector<std::string> lines;
    for (const PlannedInput& p : plan.inputs) {
        std::string line = p.path + " (" + InputKindName(p.kind) + "): ";
        if (!p.run) {
            lines.push_back(line + "not reached");
            continue;
        }
        line += p.verdict != MW_VERDICT_NONE ? MarkweaveVerdictName(p.verdict) : "not judged";
        if (p.refused || !p.error.empty()) {
            lines.push_back(line + ", refused");
            continue;
        }
        line += ", " + std::to_string(p.converts) + " convert, " + std::to_string(p.skipped) + " skipped";
        if (!p.skippedBy.empty()) {
            line += " (";
            bool first = true;
            for (const auto& [code, n] : p.skippedBy) {
                line += (first ? "" : ", ") + std::to_string(n) + " " + MarkweaveSkipCode(code);
                first = false;
            }
            line += ")";
        }
        if (p.refusedByLibrary > 0) line += ", " + std::to_string(p.refusedByLibrary) + " refused by the library";
        line += p.takesIds ? ", new ids " + std::to_string(p.firstId) + " to " + std::to_string(p.lastId)
                               : std::string(", no new ids");
        lines.push_back(line);
    }
    for (const std::string& h : plan.hazards) lines.push_back("hazard: " + h);
    for (const std::string& e : plan.errors) lines.push_back("error: " + e);
    lines.push_back(plan.exitCode == 0 ? "would save " + std::to_string(plan.symbols) +
                                             (plan.symbols == 1 ? " symbol to " : " symbols to ") + s.library
                                       : std::string("would fail: nothing would be saved"));
    return lines;
}

}  // namespace mwmig
