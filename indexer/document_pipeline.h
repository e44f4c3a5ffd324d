// The document pipeline of a folder build: each listed document looked at, its text
// taken from the last build's kept texts (kept_text.h) or read through the converters
// kept running (extract.h), the next documents read ahead while one is indexed, page
// documents sent down their own road (page_road.h), and the text added to the index.
// Called by run_build (builder.cpp); its counts go to the report (build_report.h).
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "indexer/builder.h"
#include "indexer/extract.h"
#include "indexer/kept_text.h"
#include "indexer/page_road.h"

namespace qm {

class IndexWriter;
class ProgressWriter;

// Paragraph kinds as stored: the title and the body.
constexpr uint16_t kTitleKind = 1;
constexpr uint16_t kBodyKind = 0;

// What a build counts of its documents.
struct DocumentCounts {
  size_t indexed = 0;
  size_t skipped = 0;
  size_t without_text = 0;
};

// What reads the documents of one folder build, held to the build's end: how documents are
// read, the framework's readers kept running for the whole build (a few at once, reading
// the next documents while one is indexed), the page-document road and the texts kept by
// the last build (converted documents whose files did not change take them).
struct DocumentPipeline {
  DocumentPipeline(const IndexerCommand& command, const IndexerJob& job, const std::string& program_dir,
                   ProgressWriter& progress);

  ExtractOptions extract;
  KeptConverters converters;
  PageDocumentRoad page_road;
  KeptTexts kept_texts;
};

// Every listed document read and added to the writer in turn, counted, until the last or
// a stop; false when the index cannot be written (said as fatal).
bool index_documents(const IndexerCommand& command, const IndexerJob& job, const std::vector<std::string>& documents,
                     DocumentPipeline& pipeline, IndexWriter& writer, ProgressWriter& progress,
                     DocumentCounts& counts);

}  // namespace qm
