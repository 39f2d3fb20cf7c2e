// Opening the symbol index file for reading, honouring the hold of a
// converter that is writing it.
//
// A converter holds its index file exclusively (see File.h): on Windows the
// file is opened with share mode 0, so a plain open by anyone else fails; on
// Linux it carries a non-blocking exclusive flock, which only readers that ask
// for a lock of their own notice. This call asks: it takes a shared,
// non-blocking flock on what it opened and treats a refusal as "the file
// cannot be opened".
#pragma once

#include <cstdio>

// The file opened for reading in binary mode (the bytes exactly as they are
// on disk, on both platforms), or null when it is missing, unreadable, a
// directory, or held by a converter. The caller closes it with std::fclose,
// which also drops the lock.
std::FILE* MwOpenSharedForRead(const char* pszPath);
