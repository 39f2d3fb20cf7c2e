// Opening a file the way the symbol index file's readers and writer do, with
// the system's reason when it cannot be done. The converter's file object
// (../framework/File.h) holds its index file exclusively; these calls honour
// that hold and name it as the reason.
//
// Paths are char* in the process's code page, as everywhere in the library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The file opened for reading in binary mode (the bytes exactly as on disk),
// or null when it is missing, unreadable, a folder, or held by a converter;
// *pReason, when given, then says which: the system's text, or "the path
// names a folder", or "another program holds it open" (on Windows followed
// by the system's text for the sharing violation). The caller closes it with
// std::fclose, which also drops its hold.
//
// On Windows the open shares the file with other readers and writers, so it
// fails with a sharing violation while a converter holds the file with share
// mode 0. On Linux it takes a shared, non-blocking flock on what it opened,
// which a converter's exclusive flock refuses.
std::FILE* OpenSharedForRead(const char* pszPath, std::string* pReason = nullptr);

// The size of the file that `f` reads, when the system can tell it (not for
// the fuzz targets' in-memory files): so that a reader can refuse a file
// over its limit before reading any of it.
bool SizeOfOpenFile(std::FILE* f, uint64_t& size);

// Why `pszPath` cannot be opened now for reading and writing, or created
// where it is missing, as the index file is opened; empty when it can. Meant
// for the message after such an open failed. Touches nothing: an existing
// file is opened without being emptied, and a file created to try is removed
// again. The reason is the system's text, except for "the path names a
// folder", "the folder does not exist" and "another program holds it open"
// (on Windows followed by the system's text for the sharing violation),
// which read the same on both platforms.
std::string WhyCannotOpenForWriting(const char* pszPath);
