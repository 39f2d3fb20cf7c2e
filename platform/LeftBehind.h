// The names of the files that runs make beside a target: "." + the target's
// name + one of these markers + a unique tail, in the target's folder (see
// CreateBeside in platform/Files.h). A run that is killed leaves them; the
// next run on the same target recognises them by these names alone and
// clears them, or, for a journal, finishes or undoes what it names. An input
// so named is refused, so that no run takes a user's file for one of them.
#pragma once

namespace mwfs {

// An atomic file's new contents until they are renamed over the target
// (the index file, the report, render's pages).
constexpr const char* kTempMarker = ".mw-";
// The symbol library's new contents until the save renames them over it.
constexpr const char* kLibraryTempMarker = ".mwsymlib-";
// The earlier library kept for a roll back, until the commit is done.
constexpr const char* kBackupMarker = ".mwprev-";
// The commit's journal (converter/Commit.h).
constexpr const char* kJournalMarker = ".mwpairs-";

}  // namespace mwfs
