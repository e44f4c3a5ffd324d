// A build's job (see builder.h for IndexerJob and indexer_load_job): read from
// vesprin.ini with its folders checked, and the paths of its documents as the index keeps
// them and as progress lines show them. Called by run_build (builder.cpp), the walk
// (document_walk.cpp) and the document pipeline (document_pipeline.cpp).
#pragma once
#include <string>

#include "indexer/builder.h"

namespace qm {

class ProgressWriter;

// The path without the slashes that end it ("/" stays).
std::string without_trailing_slash(std::string path);

// The path as path.db keeps it: relative to the document folder (HtmlDir), which readers
// put in front again (the desktop's document path, the result page's HomeUrl + path).
std::string stored_path(const IndexerJob& job, const std::string& path);

// The path's text for a progress line: relative to the document folder, in its own bytes
// (the progress writer chooses Big5 or UTF-8 for the whole line, progress.h).
std::string shown_path(const IndexerJob& job, const std::string& path);

// The job of database id from vesprin.ini in the program directory, its warnings said;
// false (said as fatal) when it cannot be built.
bool load_build_job(const std::string& program_dir, long id, IndexerJob& job, ProgressWriter& progress);

// Whether the job's document folder is a folder; false said as fatal.
bool document_folder_exists(const IndexerJob& job, ProgressWriter& progress);

}  // namespace qm
