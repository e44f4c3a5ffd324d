// The end of a build and what it says: the new set written and put in place, the texts
// kept for the next build, the folders passed over and the summary. Called by run_build
// and run_mail_build (builder.cpp).
#pragma once
#include <cstddef>

#include "indexer/builder.h"
#include "indexer/document_pipeline.h"

namespace qm {

class IndexWriter;
class KeptTexts;
class ProgressWriter;

// The status line of a build whose new set stands but whose old files stay beside it.
void report_writer_warning(const IndexWriter& writer, ProgressWriter& progress);

// The new set written and put in place, the texts kept for the next build, and the end
// said; 0, or 1 when the set cannot be written.
int finish_build(size_t documents, IndexWriter& writer, KeptTexts& kept_texts, const DocumentWalk& walk,
                 const DocumentCounts& counts, ProgressWriter& progress);

}  // namespace qm
