/* The C interface of markweave: the converter (CMarkweave), the lookup
 * (CGetNewSym) and the in-memory index (CSymIndex) behind opaque handles,
 * with plain integer results. This is the portable interface: a host built
 * with any C or C++ compiler, or another language through its foreign
 * function interface, links it. (The C++ classes of Markweave.h,
 * GetNewSym.h and SymIndex.h are for hosts built with the library's own
 * compiler only.) The header compiles as C89 and later and as C++11 and
 * later.
 *
 * Results: every function that returns int returns
 *   MW_DONE (1)    done, found, loaded;
 *   MW_NONE (0)    nothing done or not found (as the C++ operation's 0);
 *   a negative MW_E_* code when it failed.
 * No exception leaves a function of this interface. After a negative result
 * mw_last_error() describes it. Handles are used by one thread at a time;
 * separate handles may be used on separate threads. Paths are 8-bit strings
 * in the process's code page, as the C++ interface takes them. */
#ifndef MARKWEAVE_C_H
#define MARKWEAVE_C_H

#include "MarkweaveExport.h"

#include <stdint.h>

#if defined(_WIN32)
#  define MARKWEAVE_CALL __cdecl
#else
#  define MARKWEAVE_CALL
#endif

#define MW_DONE 1
#define MW_NONE 0
/* The symbol index file cannot be opened for writing (the path cannot be
 * written, or the file is held, by a converter or a reader). */
#define MW_E_INDEX_OPEN (-1)
/* A null handle, path or out-parameter, or a path of 256 characters or more
 * where the lookup keeps its path. */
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

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mw_converter mw_converter;
typedef struct mw_lookup mw_lookup;
typedef struct mw_index mw_index;

/* The message of this thread's last negative result, in UTF-8; "" when
 * there was none. Valid until the next call on this thread. */
MARKWEAVE_API const char* MARKWEAVE_CALL mw_last_error(void);

/* ---- Converter ----
 * Order: mw_converter_create; mw_converter_open_index; any of the three
 * conversions, in any order (the order decides the new ids);
 * mw_converter_write_lib_id once, after the last conversion;
 * mw_converter_save; mw_converter_free. */

/* Creates a converter with a new target library at lib_path. MW_DONE and
 * *out set; MW_E_LIBRARY when the library cannot be created (the library's
 * one user message has been shown, see MessageSink.h; *out is null). */
MARKWEAVE_API int MARKWEAVE_CALL mw_converter_create(const char* lib_path, mw_converter** out);
/* Creates or empties the symbol index file and holds it until
 * mw_converter_free. MW_DONE, or MW_E_INDEX_OPEN (conversions then still
 * fill the library, without index lines). */
MARKWEAVE_API int MARKWEAVE_CALL mw_converter_open_index(mw_converter* conv, const char* index_path);
/* Converts every entry of an old point-symbol, pattern or line-style file.
 * MW_DONE; MW_NONE when the file cannot be opened; MW_E_WRITE when an index
 * line could not be written (the conversion stops there). */
MARKWEAVE_API int MARKWEAVE_CALL mw_converter_convert_points(mw_converter* conv, const char* path);
MARKWEAVE_API int MARKWEAVE_CALL mw_converter_convert_patterns(mw_converter* conv, const char* path);
MARKWEAVE_API int MARKWEAVE_CALL mw_converter_convert_lines(mw_converter* conv, const char* path);
/* Writes the trailer "LibID: <lib_id>". MW_DONE, or MW_E_WRITE (also when
 * no index file is open). */
MARKWEAVE_API int MARKWEAVE_CALL mw_converter_write_lib_id(mw_converter* conv, int16_t lib_id);
/* Has the target library written to its path. MW_DONE, or MW_E_SAVE when
 * it could not be written (mw_last_error says why). */
MARKWEAVE_API int MARKWEAVE_CALL mw_converter_save(mw_converter* conv);
/* Releases the library object and closes the index file. Null is allowed. */
MARKWEAVE_API void MARKWEAVE_CALL mw_converter_free(mw_converter* conv);

/* ---- Lookups ----
 * Two kinds of handle answer the same questions with the same answers:
 * mw_lookup reads the file for every question (CGetNewSym), mw_index loads
 * it once and answers in constant time (CSymIndex). kind: 1 point symbol,
 * 2 fill pattern. Each question gives MW_DONE with its answer stored,
 * MW_NONE when not found (out-parameters untouched), or MW_E_ARGUMENT for a
 * null handle or out-parameter. */

/* A lookup on index_path; the file is not looked at yet. MW_DONE, or
 * MW_E_ARGUMENT (null, empty, or 256 characters or more). */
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
 * characters or more); MW_E_INDEX_READ; MW_E_NO_MEMORY. *out is null on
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
