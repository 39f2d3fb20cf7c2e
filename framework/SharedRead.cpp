// The shared-read open of the symbol index file: the platform's open that
// honours a converter's hold (../oldfile/FileAccess.h), without its reason.
#include "framework/SharedRead.h"

#include "oldfile/FileAccess.h"

std::FILE* MwOpenSharedForRead(const char* pszPath) { return OpenSharedForRead(pszPath); }
