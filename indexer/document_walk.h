// The document walk of a folder build (see builder.h for indexer_collect_documents and
// DocumentWalk): the documents of the job's folder in name order, with what was passed
// over. Called by run_build (builder.cpp).
#pragma once
#include <string>
#include <vector>

#include "indexer/builder.h"

namespace qm {

class ProgressWriter;

// The documents of the job's folder, listed with the walk's counts; false (said as fatal)
// when the folder cannot be read.
bool list_documents(const IndexerJob& job, ProgressWriter& progress, std::vector<std::string>& documents,
                    DocumentWalk& walk);

}  // namespace qm
