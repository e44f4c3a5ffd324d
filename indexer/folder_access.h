// What the index builder says when it cannot make or take its index folder: the lock's
// error, and for a folder or lock file this user may not write (a folder another user
// built, or one made read-only) who owns it and what to do. Used by the build's start
// (builder.cpp).
#pragma once
#include <string>

namespace qm {

// "Cannot lock the index folder: <error>"; when the error is a refused permission,
// "Cannot lock the index folder <folder> (Permission denied): it belongs to <owner>; run
// the indexer as <owner>, or let <user> write the folder and its files", naming the first
// of the folder, its index.build and its index.lock that this user does not own (or, when
// it owns them all, asking for them to be made writable). Short enough for a progress
// line with a folder path of ordinary length.
std::string indexer_lock_failure_text(const std::string& work_dir, const std::string& error);

// "Cannot create the index folder <folder>"; when the nearest folder above it that exists
// is one this user may not write, "(Permission denied): " and whose that folder is and
// what to do (make the index folder as its owner, or change WorkDir in [DB-<id>]); when
// what stands there is not a folder, that.
std::string indexer_folder_create_failure_text(const std::string& work_dir, unsigned id);

}  // namespace qm
