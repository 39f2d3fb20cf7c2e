/* The C interface of markweave: the converter (CMarkweave), the lookup
 * (CGetNewSym) and the in-memory index (CSymIndex) behind opaque handles,
 * with plain integer results. This is the portable interface: a host built
 * with any C or C++ compiler, or another language through its foreign
 * function interface, links it. (The C++ classes of Markweave.h,
 * GetNewSym.h and SymIndex.h are for hosts built with the library's own
 * compiler only.) The header compiles as C99 and later and as C++11 and
 * later.
 *
 * Results: every function that returns int returns
 *   MW_DONE (1)    done, found, loaded;
 *   MW_NONE (0)    nothing done or not found (as the C++ operation's 0);
 *   a negative MW_E_* code when it failed.
 * No exception leaves a function of this interface. After MW_NONE or a
 * negative result mw_last_error() gives the reason. Handles are used by one
 * thread at a time; separate handles may be used on separate threads. The
 * message sink is one for the process (mw_set_message_sink).
 *
 * Paths are UTF-8, whatever the process's code page: on Windows the library
 * opens them with wide calls, so a name in any script works (a path that is
 * not UTF-8 is MW_E_ARGUMENT there); elsewhere a path is the bytes that the
 * system takes. Messages and the paths in events are UTF-8, each path as it
 * was given. (The C++ classes take paths in the process's code page.)
 *
 * Versions: MarkweaveVersion.h (included here) has the headers' version as
 * macros and mw_version() the loaded library's. Structs that the host hands
 * to the library carry their own size, so that a library of a later minor
 * version still reads a host's older struct. */
#ifndef MARKWEAVE_C_H
#define MARKWEAVE_C_H

#include "MarkweaveExport.h"
#include "MarkweaveVersion.h"
#include "MessageSink.h"

#include <stddef.h>
#include <stdint.h>

#define MW_DONE 1
#define MW_NONE 0
/* The symbol index file cannot be opened for writing (the path cannot be
 * written, or the file is held, by a converter or a reader). */
#define MW_E_INDEX_OPEN (-1)
/* A null handle, path or out-parameter, a path that is not UTF-8 (Windows),
 * or a path of 256 bytes or more where the lookup keeps its path. */
#define MW_E_ARGUMENT (-2)
/* The target library cannot be created. */
#define MW_E_LIBRARY (-3)
/* A write to the symbol index file failed (disk full, or no index file
 * open); what was written before it stays in the file. */
#define MW_E_WRITE (-4)
/* Out of memory. */
#define MW_E_NO_MEMORY (-5)
/* The symbol index file cannot be read (missing, unreadable, held by a
 * converter, a read error). */
#define MW_E_INDEX_READ (-6)
/* Any other failure inside the library. */
#define MW_E_INTERNAL (-7)
/* The target library could not be written when saved. */
#define MW_E_SAVE (-8)
/* The converter is in use by another call: one on another thread, or the
 * call whose observer made this one. Nothing was done. */
#define MW_E_BUSY (-9)

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mw_converter mw_converter;
typedef struct mw_lookup mw_lookup;
typedef struct mw_index mw_index;

/* The reason for this thread's last result that was not MW_DONE (MW_NONE
 * or a negative code), in UTF-8, naming the file concerned; "" after
 * MW_DONE. Valid until the next call on this thread. */
MARKWEAVE_API const char* MARKWEAVE_CALL mw_last_error(void);
/* The operating system's error code behind this thread's last result that
 * was not MW_DONE (an errno value on Linux, a GetLastError code on Windows);
 * 0 when it came from no system call, or its code is not known. */
MARKWEAVE_API int MARKWEAVE_CALL mw_last_system_error(void);

/* Where the library's one user message goes (the text of a target library
 * that cannot be created): the C form of MarkweaveSetMessageSink
 * (MessageSink.h), the same sink. sink(text, style, context) gets the text
 * in UTF-8 and the Win32 message-box style; null restores the default (a
 * message box on Windows, standard error on Linux). One sink for the whole
 * process; setting it is safe from any thread. Returns the previous sink. */
typedef MW_MESSAGE_SINK mw_message_sink;
MARKWEAVE_API mw_message_sink MARKWEAVE_CALL mw_set_message_sink(mw_message_sink sink, void* context);

/* ---- Converter ----
 * Order: mw_converter_create; mw_converter_open_index; any of the three
 * conversions, in any order (the order decides the new ids);
 * mw_converter_write_lib_id once, after the last conversion;
 * mw_converter_save; mw_converter_free. */

/* Creates a converter with a new target library at lib_path. MW_DONE and
 * *out set; MW_E_LIBRARY when the library cannot be created (the library's
 * one user message has been shown, see mw_set_message_sink; *out is null). */
MARKWEAVE_API int MARKWEAVE_CALL mw_converter_create(const char* lib_path, mw_converter** out);
/* Creates or empties the symbol index file and holds it until
 * mw_converter_free. MW_DONE, or MW_E_INDEX_OPEN (conversions then still
 * fill the library, without index lines). */
MARKWEAVE_API int MARKWEAVE_CALL mw_converter_open_index(mw_converter* conv, const char* index_path);
/* Converts every entry of an old point-symbol, pattern or line-style file.
 * MW_DONE; MW_NONE when the file cannot be opened, has a verdict that the
 * converter refuses (mw_converter_refuse_verdicts), or declares more work
 * than the converter's limit (nothing converted; the observer hears
 * MW_FILE_STATE_REFUSED or MW_FILE_STATE_TOO_LARGE; mw_last_error names the
 * file and says which, with the system's reason and code for a file that
 * cannot be opened); MW_E_WRITE when an index line could not be written (the
 * conversion stops there). */
MARKWEAVE_API int MARKWEAVE_CALL mw_converter_convert_points(mw_converter* conv, const char* path);
MARKWEAVE_API int MARKWEAVE_CALL mw_converter_convert_patterns(mw_converter* conv, const char* path);
MARKWEAVE_API int MARKWEAVE_CALL mw_converter_convert_lines(mw_converter* conv, const char* path);
/* Writes the trailer "LibID: <lib_id>". MW_DONE, or MW_E_WRITE (also when
 * no index file is open). */
MARKWEAVE_API int MARKWEAVE_CALL mw_converter_write_lib_id(mw_converter* conv, int16_t lib_id);
/* Has the target library written to its path. MW_DONE, or MW_E_SAVE when
 * it could not be written (mw_last_error says why). */
MARKWEAVE_API int MARKWEAVE_CALL mw_converter_save(mw_converter* conv);
/* Releases the library object and closes the index file. Null is allowed.
 * While a call runs on the converter (a free from inside its observer, or
 * from another thread), the free is carried out when that call returns. */
MARKWEAVE_API void MARKWEAVE_CALL mw_converter_free(mw_converter* conv);

/* ---- Observing a conversion (the C form of MarkweaveObserver.h) ----
 * The converter calls these, on the caller's thread, from inside the
 * conversions and the save. Texts and paths are UTF-8 and valid during the
 * call only. A callback must return normally (no longjmp out of it). */

/* What became of one old record (for line styles: one sub-style). */
#define MW_RECORD_COMMITTED 1 /* appended under new_id */
#define MW_RECORD_SKIPPED 2   /* no symbol: skip_code, skip_name and text say why */
#define MW_RECORD_REFUSED 3   /* built, but the library refused it; new_id is the id it was to take */

/* An element of a converted record that yields no item. */
#define MW_IGNORED_UNKNOWN_TYPE 1    /* its type code names no kind of element */
#define MW_IGNORED_NEGATIVE_POINTS 2 /* an area with a negative point count */
typedef struct mw_element_note {
    int32_t element;          /* its place in the record, from 0 */
    int16_t type;             /* its type code as the file holds it */
    int16_t why;              /* MW_IGNORED_* */
} mw_element_note;

typedef struct mw_record_event {
    int16_t kind;             /* 1 point symbols, 2 fill patterns, 3 line styles */
    int16_t index;            /* old record index; line styles: the style index */
    int16_t sub;              /* line styles: the sub-style index; otherwise -1 */
    int16_t outcome;          /* MW_RECORD_* */
    int32_t new_id;           /* committed or refused: the new id; skipped: -1 */
    int16_t skip_code;        /* skipped: the reason's code (MW_SKIP_CODE of MarkweaveObserver.h); otherwise 0 */
    const char* skip_name;    /* its stable name ("data-cut", ...); "none" when not skipped */
    const char* text;         /* skipped: a sentence on why; otherwise "" */
    int32_t skip_element;     /* the reason's fields; -1 where they do not apply */
    int64_t skip_offset;
    int64_t skip_count;
    int64_t skip_limit;
    double skip_value;
    int32_t elements_ignored; /* elements of a kind that yields no item */
    int32_t elements_empty;   /* elements that yield no item */
    const mw_element_note* ignored; /* those elements of both counts, in order */
    int32_t ignored_count;
} mw_record_event;

/* How a whole-file conversion met its file. */
#define MW_FILE_STATE_OPENED 1     /* opened; slot_count holds its slot count */
#define MW_FILE_STATE_NOT_OPENED 2 /* could not be opened or read: text says why */
#define MW_FILE_STATE_TOO_SHORT 3  /* shorter than its 2-byte slot count */
#define MW_FILE_STATE_TOO_LARGE 4  /* declares more work than the limit: text gives the figures */
#define MW_FILE_STATE_REFUSED 5    /* its verdict is one the converter refuses: text is the verdict's */

typedef struct mw_file_event {
    int16_t kind;             /* as in mw_record_event */
    const char* path;
    int16_t state;            /* MW_FILE_STATE_* */
    int16_t slot_count;
    int64_t size;             /* the file's size in bytes, when read */
    const char* text;
} mw_file_event;

typedef struct mw_style_event {
    int16_t style;
    int16_t sub_count;        /* 0 or less: no sub-styles */
    int16_t skip_code;        /* non-zero when its table entry is not all in the file */
} mw_style_event;

/* What a whole file is, judged from its structure before anything of it is
 * converted (MW_VERDICT of MarkweaveObserver.h). */
#define MW_FILE_VERDICT_NONE 0       /* no file judged yet */
#define MW_FILE_VERDICT_SOUND 1      /* a file of the kind given */
#define MW_FILE_VERDICT_EMPTY 2      /* of the kind given, with nothing to convert */
#define MW_FILE_VERDICT_DAMAGED 3    /* most records that hold something do not decode */
#define MW_FILE_VERDICT_OTHER_KIND 4 /* an old file of another kind: the other family's (point symbols or
                                      * patterns vs line styles), or a pattern file given as point
                                      * symbols and the reverse */
#define MW_FILE_VERDICT_NOT_OLD 5    /* no old library file: the new library, an index file, text, ... */

typedef struct mw_verdict_event {
    int16_t kind;             /* as in mw_record_event */
    const char* path;
    int16_t verdict;          /* MW_FILE_VERDICT_* */
    const char* verdict_name; /* "sound", "empty", "damaged", "other-kind", "not-old" */
    int16_t looks_like;       /* MW_LOOKS_LIKE of MarkweaveObserver.h */
    int32_t looked;           /* entries looked at, of them empty and damaged */
    int32_t empty;
    int32_t damaged;
    const char* text;         /* follows the file's name: "is a markweave library, not an old file" */
} mw_verdict_event;

typedef struct mw_save_event {
    int32_t result;           /* > 0 saved; otherwise the library file was not written */
    const char* text;         /* not saved: why; otherwise "" */
} mw_save_event;

/* The callbacks; any may be null. context is handed to each.
 * size: sizeof(mw_observer) as the host was built: zero the struct, set
 * size, then the callbacks wanted. A later version adds callbacks only at
 * the end: the library reads no further than size, so a host built against
 * an older header has the callbacks it knows called and no other. */
typedef struct mw_observer {
    size_t size;
    void* context;
    void (MARKWEAVE_CALL* on_file_begin)(void* context, const mw_file_event* event);
    void (MARKWEAVE_CALL* on_style)(void* context, const mw_style_event* event);
    void (MARKWEAVE_CALL* on_record)(void* context, const mw_record_event* event);
    void (MARKWEAVE_CALL* on_file_end)(void* context, const mw_file_event* event);
    void (MARKWEAVE_CALL* on_save)(void* context, const mw_save_event* event);
    /* Before on_file_begin: the verdict on the file. */
    void (MARKWEAVE_CALL* on_verdict)(void* context, const mw_verdict_event* event);
} mw_observer;

/* Installs the callbacks on the converter (copied; null removes them).
 * MW_DONE, or MW_E_ARGUMENT for a null converter or a size smaller than
 * the first version's struct (with the five callbacks above). */
MARKWEAVE_API int MARKWEAVE_CALL mw_converter_set_observer(mw_converter* conv, const mw_observer* observer);

/* The most work units one whole-file conversion may take on (0: the
 * default, 16 per byte of the file + 1048576; see MarkweaveSetWorkLimit in
 * MarkweaveObserver.h). MW_DONE, or MW_E_ARGUMENT for a null converter. */
MARKWEAVE_API int MARKWEAVE_CALL mw_converter_set_work_limit(mw_converter* conv, uint64_t limit);

/* The verdicts for which a conversion converts nothing: a mask of bits
 * 1 << MW_FILE_VERDICT_* (0, the default, converts every file). A refused file
 * gives MW_NONE, and on_file_begin hears MW_FILE_STATE_REFUSED. MW_DONE, or
 * MW_E_ARGUMENT for a null converter. */
MARKWEAVE_API int MARKWEAVE_CALL mw_converter_refuse_verdicts(mw_converter* conv, unsigned mask);
/* The verdict on the file of the last conversion that read its file
 * (MW_FILE_VERDICT_NONE before), and its sentence (text may be null; valid until
 * the next conversion). MW_DONE, or MW_E_ARGUMENT. */
MARKWEAVE_API int MARKWEAVE_CALL mw_converter_verdict(mw_converter* conv, int16_t* verdict, const char** text);

/* How many worker threads each whole-file conversion may use to read, check
 * and build its records (1, the default: none; below 1 counts as 1, above 8
 * as 8). Commits and observer calls stay on the caller's thread, in order:
 * every output and event is that of a serial run. See MarkweaveSetWorkers in
 * MarkweaveObserver.h. MW_DONE, or MW_E_ARGUMENT for a null converter. */
MARKWEAVE_API int MARKWEAVE_CALL mw_converter_set_workers(mw_converter* conv, int workers);

/* ---- Migration: the way to migrate ----
 * A whole migration, as `markweave convert` makes it: inputs in order, one
 * new symbol library, its symbol index file and a JSON report, judged
 * before anything is written and put in together or not at all.
 * Order: mw_migration_create; mw_migration_add_input for each input (the
 * order decides the new ids); the outputs and options; mw_migration_plan
 * (writes nothing) as often as wanted; mw_migration_run; mw_migration_free.
 *
 * Nothing is written or emptied before the run's commit: an existing output
 * is replaced only with mw_migration_set_force, an output that is one of the
 * inputs is refused, and a run that fails or is cancelled leaves every
 * earlier file as it was. A run killed on the way (the process ended) is
 * finished or undone by the next run on the same library. Freeing a handle
 * writes nothing.
 *
 * Results: MW_DONE; MW_NONE from mw_migration_plan and mw_migration_run when
 * the migration would fail or failed (mw_last_error gives its first error;
 * mw_migration_error gives them all); MW_E_ARGUMENT for a null handle, path or
 * out-parameter, an input kind that is none of 1 to 3, settings refused
 * before anything was looked at (no library path, an output that is an
 * input, an existing output without force); MW_E_BUSY for a call made while
 * a plan or run of the handle runs (from its observer, or another thread),
 * except mw_migration_cancel. Texts the handle gives (plan, errors) are UTF-8
 * and valid until the next plan, run or free of the handle. */

typedef struct mw_migration mw_migration;

/* Input kinds (as in mw_record_event). */
#define MW_KIND_POINTS 1
#define MW_KIND_PATTERNS 2
#define MW_KIND_LINES 3

/* The verdicts that fail a run by default: bits 1 << MW_FILE_VERDICT_*. */
#define MW_MIGRATION_REFUSED_DEFAULT                                                    \
    ((1u << MW_FILE_VERDICT_NOT_OLD) | (1u << MW_FILE_VERDICT_OTHER_KIND) | \
     (1u << MW_FILE_VERDICT_DAMAGED))

/* MW_DONE and *out set, or MW_E_ARGUMENT / MW_E_NO_MEMORY (*out null). */
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_create(mw_migration** out);
/* An input of a kind (MW_KIND_*), after those added before. */
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_add_input(mw_migration* m, int kind, const char* path);
/* The new symbol library (required), the symbol index file and the JSON
 * report (docs/report.md). Null or "" for the index file or the report:
 * none (the default). */
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_set_library(mw_migration* m, const char* path);
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_set_index(mw_migration* m, const char* path);
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_set_report(mw_migration* m, const char* path);
/* The index file's trailer "LibID: <lib_id>" (needs an index file); none by
 * default. mw_migration_clear_lib_id: none again. */
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_set_lib_id(mw_migration* m, int16_t lib_id);
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_clear_lib_id(mw_migration* m);
/* The most work units per input (0: the default for its size, as
 * mw_converter_set_work_limit). */
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_set_work_limit(mw_migration* m, uint64_t limit);
/* Worker threads per input, as mw_converter_set_workers (1 to 8). */
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_set_workers(mw_migration* m, int workers);
/* The verdicts that fail the run: a mask of bits 1 << MW_FILE_VERDICT_*
 * (MW_MIGRATION_REFUSED_DEFAULT by default). accept_damaged nonzero: the
 * default without damaged (damaged inputs convert what decodes); zero: the
 * default. */
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_refuse_verdicts(mw_migration* m, unsigned mask);
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_set_accept_damaged(mw_migration* m, int accept_damaged);
/* Nonzero: a skipped or refused record, or a new id past 32767, fails the run. */
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_set_strict(mw_migration* m, int strict);
/* Nonzero: existing outputs are replaced (otherwise they fail the run). */
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_set_force(mw_migration* m, int force);

/* An input converted and accepted by the run. */
typedef struct mw_migration_input_event {
    int16_t kind;             /* MW_KIND_* */
    const char* path;
    int16_t verdict;          /* MW_FILE_VERDICT_* */
    const char* verdict_name;
    const char* verdict_text; /* follows the file's name */
    uint64_t committed;       /* records that became symbols */
    uint64_t skipped;
    uint64_t refused;         /* by the library */
} mw_migration_input_event;

/* What a plan or run tells as it goes, on the caller's thread; any callback
 * may be null. size: sizeof(mw_migration_observer) as the host was built
 * (zero the struct, set size, then the callbacks wanted; later versions add
 * callbacks only at the end). on_input and on_record return nonzero to stop
 * the run (as mw_migration_cancel: it fails, and nothing is written). Texts
 * are UTF-8 and valid during the call. A callback may call
 * mw_migration_cancel and mw_migration_free (carried out when the run
 * returns); any other call on the handle is MW_E_BUSY. */
typedef struct mw_migration_observer {
    size_t size;
    void* context;
    /* An error that fails the run, in words. */
    void (MARKWEAVE_CALL* on_error)(void* context, const char* text);
    /* A warning; always nonzero: about earlier files (a killed run's put
     * back), which a quiet host should still show. */
    void (MARKWEAVE_CALL* on_warning)(void* context, const char* text, int always);
    int (MARKWEAVE_CALL* on_input)(void* context, const mw_migration_input_event* event);
    int (MARKWEAVE_CALL* on_record)(void* context, const mw_record_event* event);
} mw_migration_observer;

/* Copied; null removes it. MW_E_ARGUMENT for a size smaller than the first
 * version's struct. */
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_set_observer(mw_migration* m, const mw_migration_observer* observer);

/* The run's checks and conversions, writing nothing at all (no temporary
 * file, no journal, no report): MW_DONE when the run would succeed, MW_NONE
 * when it would fail (the plan is still there to read), MW_E_ARGUMENT when
 * the settings are refused. The counts are those the run would make. */
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_plan(mw_migration* m);

/* One input of the last plan. */
typedef struct mw_plan_input {
    int16_t kind;                /* MW_KIND_* */
    const char* path;
    int32_t reached;             /* the walk reached it (an earlier failure stops it) */
    int16_t verdict;             /* MW_FILE_VERDICT_* (NONE: not judged) */
    const char* verdict_name;    /* "sound", "other-kind", ... ("none") */
    const char* verdict_text;    /* follows the file's name; "" when not judged */
    int32_t refused;             /* its verdict, size or work refuses it */
    const char* error;           /* why it fails the run, or "" */
    uint64_t converts;           /* records that become symbols */
    uint64_t skipped;            /* records skipped; by reason: skip_codes[i], skip_counts[i] */
    uint64_t refused_by_library;
    int32_t takes_ids;           /* it takes new ids: first_id to last_id (a line style's may be 0) */
    int32_t first_id, last_id;
    uint64_t high_ids;           /* of them past 32767 */
    int32_t skip_reasons;
    const int16_t* skip_codes;   /* MW_SKIP_CODE, ascending */
    const uint64_t* skip_counts;
} mw_plan_input;

/* The last plan's inputs (in the order added) and hazards (repeated old
 * keys, new ids past 32767, outputs that exist and would be replaced, in
 * words), and the symbols the library would hold. */
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_plan_input_count(mw_migration* m, int32_t* count);
/* MW_E_ARGUMENT when i is out of range. */
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_plan_input(mw_migration* m, int32_t i, mw_plan_input* input);
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_plan_hazard_count(mw_migration* m, int32_t* count);
/* Null when i is out of range (and for a null handle). */
MARKWEAVE_API const char* MARKWEAVE_CALL mw_migration_plan_hazard(mw_migration* m, int32_t i);
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_plan_symbols(mw_migration* m, uint64_t* symbols);

/* Runs the migration: MW_DONE, the library (and index file and report)
 * in place; MW_NONE, it failed or was cancelled, and every earlier file is
 * as it was (unless its errors say otherwise); MW_E_ARGUMENT, the settings
 * were refused before anything was looked at. */
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_run(mw_migration* m);
/* Stops the running plan or run between records, or before its commit (it
 * returns MW_NONE and writes nothing). From any thread, at any time, also
 * from the observer; while nothing runs it stops the next plan or run.
 * MW_DONE, or MW_E_ARGUMENT for a null handle. */
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_cancel(mw_migration* m);

/* What the last plan or run said: its errors and warnings, in order (null
 * when i is out of range), and whether it was cancelled, saved the library
 * and placed the index file, and the symbols the library holds. */
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_error_count(mw_migration* m, int32_t* count);
MARKWEAVE_API const char* MARKWEAVE_CALL mw_migration_error(mw_migration* m, int32_t i);
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_warning_count(mw_migration* m, int32_t* count);
MARKWEAVE_API const char* MARKWEAVE_CALL mw_migration_warning(mw_migration* m, int32_t i);
typedef struct mw_migration_result {
    int32_t cancelled;
    int32_t saved;            /* the new library is in place */
    int32_t index_placed;     /* so is the index file */
    uint64_t symbols;
} mw_migration_result;
MARKWEAVE_API int MARKWEAVE_CALL mw_migration_result_of(mw_migration* m, mw_migration_result* result);

/* Frees the handle; writes nothing. Null is allowed. From the handle's own
 * observer, or while another thread runs it, the free is carried out when
 * the run returns (which then stops as cancelled). */
MARKWEAVE_API void MARKWEAVE_CALL mw_migration_free(mw_migration* m);

/* ---- Lookups ----
 * Two kinds of handle answer the same questions with the same answers:
 * mw_lookup reads the file for every question (CGetNewSym), mw_index loads
 * it once and answers in constant time (CSymIndex). kind: 1 point symbol,
 * 2 fill pattern. Each question gives MW_DONE with its answer stored,
 * MW_NONE when not found (out-parameters untouched; mw_last_error says
 * whether the question is outside what the file can hold, the file cannot be
 * read, or it has no such line), or MW_E_ARGUMENT for a null handle or
 * out-parameter. */

/* A lookup on index_path; the file is not looked at yet. MW_DONE, or
 * MW_E_ARGUMENT (null, empty, or 256 bytes or more). */
MARKWEAVE_API int MARKWEAVE_CALL mw_lookup_open(const char* index_path, mw_lookup** out);
MARKWEAVE_API int MARKWEAVE_CALL mw_lookup_new_id(mw_lookup* lookup, int16_t kind, int32_t old_id, int32_t* new_id);
MARKWEAVE_API int MARKWEAVE_CALL mw_lookup_old_id(mw_lookup* lookup, int16_t kind, int32_t new_id, int32_t* old_id);
MARKWEAVE_API int MARKWEAVE_CALL mw_lookup_line_new_id(mw_lookup* lookup, int16_t style, int16_t sub, int32_t* new_id);
MARKWEAVE_API int MARKWEAVE_CALL mw_lookup_line_old(mw_lookup* lookup, int32_t new_id, int16_t* style, int16_t* sub);
/* Stores the library id (0 when the file cannot be read or its last line
 * is no trailer) and gives MW_DONE. */
MARKWEAVE_API int MARKWEAVE_CALL mw_lookup_lib_id(mw_lookup* lookup, int16_t* lib_id);
MARKWEAVE_API void MARKWEAVE_CALL mw_lookup_free(mw_lookup* lookup);

/* Loads index_path into memory. MW_DONE; MW_E_ARGUMENT (null, empty, or 256
 * bytes or more); MW_E_INDEX_READ; MW_E_NO_MEMORY. *out is null on
 * failure. */
MARKWEAVE_API int MARKWEAVE_CALL mw_index_load(const char* index_path, mw_index** out);
MARKWEAVE_API int MARKWEAVE_CALL mw_index_new_id(const mw_index* index, int16_t kind, int32_t old_id, int32_t* new_id);
MARKWEAVE_API int MARKWEAVE_CALL mw_index_old_id(const mw_index* index, int16_t kind, int32_t new_id, int32_t* old_id);
MARKWEAVE_API int MARKWEAVE_CALL mw_index_line_new_id(const mw_index* index, int16_t style, int16_t sub, int32_t* new_id);
MARKWEAVE_API int MARKWEAVE_CALL mw_index_line_old(const mw_index* index, int32_t new_id, int16_t* style, int16_t* sub);
MARKWEAVE_API int MARKWEAVE_CALL mw_index_lib_id(const mw_index* index, int16_t* lib_id);
MARKWEAVE_API void MARKWEAVE_CALL mw_index_free(mw_index* index);

#ifdef __cplusplus
}
#endif

#endif
