/* The version of markweave: the version the headers are of (macros) and the
 * version of the library that is loaded (mw_version, mw_version_number). A
 * host compares the two when it starts; docs/host.md says what a change of
 * each part means for a host built earlier. C and C++.
 *
 * The build reads the version from this file: it is the one place that
 * names it. */
#ifndef MARKWEAVE_VERSION_H
#define MARKWEAVE_VERSION_H

#include "MarkweaveExport.h"

#define MARKWEAVE_VERSION_MAJOR 0
#define MARKWEAVE_VERSION_MINOR 1
#define MARKWEAVE_VERSION_PATCH 0
#define MARKWEAVE_VERSION_STRING "0.1.0"
/* major * 10000 + minor * 100 + patch, for comparisons */
#define MARKWEAVE_VERSION_NUMBER \
    (MARKWEAVE_VERSION_MAJOR * 10000 + MARKWEAVE_VERSION_MINOR * 100 + MARKWEAVE_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

/* The loaded library's version, "major.minor.patch" (static storage). */
MARKWEAVE_API const char* MARKWEAVE_CALL mw_version(void);
/* The loaded library's version as MARKWEAVE_VERSION_NUMBER gives it. */
MARKWEAVE_API int MARKWEAVE_CALL mw_version_number(void);

#ifdef __cplusplus
}
#endif

#endif
