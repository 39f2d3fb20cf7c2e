/* Where the library's one user message goes. By default it is shown in a
 * message box on Windows and written to standard error on Linux. A host, or
 * a test, can install its own sink instead; then nothing else is shown.
 * C and C++ (markweave_c.h includes this header).
 *
 * The sink is one for the whole process. Installing it is safe from any
 * thread at any time; the sink itself is called on the thread whose
 * converter shows the message, so with converters on several threads it can
 * be called from several threads at once. */
#ifndef MARKWEAVE_MESSAGE_SINK_H
#define MARKWEAVE_MESSAGE_SINK_H

#include "MarkweaveExport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* pszUtf8: the message text in UTF-8. nStyle: the Win32 message-box style
 * (0x40, the information icon). pContext: what was given when installing. */
typedef void (MARKWEAVE_CALL* MW_MESSAGE_SINK)(const char* pszUtf8, unsigned int nStyle, void* pContext);

/* Installs a sink with its context (null restores the default). Returns the
 * previous sink. mw_set_message_sink (markweave_c.h) is the same call. */
MARKWEAVE_API MW_MESSAGE_SINK MarkweaveSetMessageSink(MW_MESSAGE_SINK pSink, void* pContext);

#ifdef __cplusplus
}
#endif

#endif
