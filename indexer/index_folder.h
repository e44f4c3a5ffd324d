// The index folder of a build (see builder.h for indexer_remove_stale_temporaries): made
// when missing, locked for the build (index/index_lock.h) with a running build waited for
// or refused, the temporaries of a killed build swept, and the writer of the new set
// opened in it. Called by run_build and run_mail_build (builder.cpp).
#pragma once
#include <memory>

#include "index/index_lock.h"
#include "index/index_writer.h"
#include "indexer/builder.h"

namespace qm {

class ProgressWriter;

// The job's index folder made when missing, the build lock taken and an earlier build's
// temporary files removed; false (said as fatal) when the folder cannot be made or the lock
// not taken. The lock is held to the end of the build.
bool prepare_index_folder(const IndexerCommand& command, const IndexerJob& job,
                          ProgressWriter& progress, IndexBuildLock& build_lock);

// The writer of a job's new index set (with its phrase option; the keyword cache of the
// old set is dropped once the new one stands); null, said as fatal, when it cannot start.
std::unique_ptr<IndexWriter> open_job_writer(const IndexerJob& job, IndexWriterOptions options,
                                             ProgressWriter& progress);

}  // namespace qm
