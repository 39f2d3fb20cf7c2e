// Where the library's one user message goes. By default it is shown in a
// message box on Windows and written to standard error on Linux. A host, or a
// test, can install its own sink instead; then nothing else is shown.
#pragma once

#include "MarkweaveExport.h"

extern "C" {
// pszUtf8: the message text in UTF-8. nStyle: the Win32 message-box style
// (0x40, the information icon). pContext: what was given when installing.
typedef void (*MW_MESSAGE_SINK)(const char* pszUtf8, unsigned int nStyle, void* pContext);

// Installs a sink (null restores the default). Returns the previous sink.
MARKWEAVE_API MW_MESSAGE_SINK MarkweaveSetMessageSink(MW_MESSAGE_SINK pSink, void* pContext);
}
