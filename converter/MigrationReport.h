// A migration's report: the run as JSON (docs/report.md).
#pragma once

#include "converter/MigrationRun.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct RunVerdict {
    std::string out;
    std::string index;              // empty: none
    std::optional<int> libId;
    bool strict = false;
    bool saved = false;             // the library file was written
    bool saveTried = false;
    std::string saveError;
    bool indexPlaced = false;       // the index file stands at its path
    int exitCode = 0;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

// The report written as the run goes (docs/report.md): the run's settings,
// then every input with its records one a line as the converter tells them,
// then the run's outcome. It holds no more of the run than a buffer of about
// 64 KiB; `sink` takes each piece for the report's file (false: the write
// failed, and nothing more is written).
class ReportStream {
public:
    using Sink = std::function<bool(const std::string&)>;
    explicit ReportStream(Sink sink) : m_sink(std::move(sink)) {}

    // Up to the list of inputs.
    void Begin(const RunVerdict& verdict);
    // A record of the input being converted (its head goes first).
    void Record(const InputRun& in, const RecordOutcome& r);
    // The input is done with: its counts and cut styles close its entry.
    // Also for an input that never ran.
    void EndInput(const InputRun& in);
    // Everything so far out to the sink; false when a write failed.
    bool Flush();
    // The bytes the sink has taken: where the outcome begins, after Flush.
    uint64_t Written() const { return m_written; }
    // The sink was rewound to `at` (at most Written()): the outcome is
    // written again from there.
    void Rewound(uint64_t at) { m_written = at; m_failed = false; }
    // The end of the list of inputs and the run's outcome, flushed.
    bool End(const RunVerdict& verdict);

private:
    void Put(const std::string& text);
    void InputHead(const InputRun& in);

    Sink m_sink;
    std::string m_buf;
    uint64_t m_written = 0;
    bool m_failed = false;
    bool m_anyInput = false;   // an input's entry was begun
    bool m_inInput = false;    // the current input's head is out
    bool m_anyRecord = false;  // the current input has a record out
};

// The report document as one piece, pretty-printed: what the stream writes
// for these inputs and this outcome (for tests and tools that hold a run).
std::string ComposeReport(const RunVerdict& verdict, const std::vector<InputRun>& inputs);

// A skip reason as the report writes it, as compact JSON text: code, text
// (the title when text is empty), loses_data and the named fields that apply.
std::string SkipJsonText(const MW_SKIP& skip, const std::string& text);
