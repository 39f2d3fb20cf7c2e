// The names of the files that runs make beside a target: "." + the target's
// name + one of these markers + a tail of exactly one form (14 characters,
// the last 6 a check derived from the rest of the name: see CreateBeside in
// platform/Files.h), in the target's folder. A run that is killed leaves
// them; the next run on the same target recognises them by that exact form
// alone and clears them unless a live run holds them, or, for a journal,
// finishes or undoes what it names. A user's file whose name only looks
// like one is never touched. An input with exactly that form for an output
// is refused, so that no run takes a user's file for one of them.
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
