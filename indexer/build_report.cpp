// The end of a build (see build_report.h): the writer's last step and its warning, the
// kept texts committed, and the report of what was indexed and passed over.
#include "indexer/build_report.h"

#include <string>

#include "index/index_writer.h"
#include "indexer/kept_text.h"
#include "indexer/progress.h"

namespace qm {
namespace {

// The end of a build that went through its documents: the counts after the usual summary,
// the folders passed over by name before them.
void report_passed_over(const DocumentWalk& walk, const DocumentCounts& counts, ProgressWriter& progress) {
  constexpr size_t kFoldersNamed = 20;
  for (size_t i = 0; i < walk.unreadable.size() && i < kFoldersNamed; ++i)
    progress.status("Not indexed: the folder " + walk.unreadable[i].first + " cannot be read (" +
                    walk.unreadable[i].second + ")");
  if (walk.unreadable.size() > kFoldersNamed)
    progress.status("and " + std::to_string(walk.unreadable.size() - kFoldersNamed) +
                    " more folders that cannot be read");
  std::string more;
  if (counts.without_text > 0)
    more += ", " + std::to_string(counts.without_text) +
            (counts.without_text == 1 ? " document" : " documents") + " without text";
  if (walk.other_types > 0)
    more += ", " + std::to_string(walk.other_types) +
            (walk.other_types == 1 ? " file of another type" : " files of other types") +
            " passed over";
  if (!walk.unreadable.empty())
    more += ", " + std::to_string(walk.unreadable.size()) +
            (walk.unreadable.size() == 1 ? " folder" : " folders") + " that cannot be read";
  progress.summary(counts.indexed, counts.skipped, more);
}

}  // namespace

void report_writer_warning(const IndexWriter& writer, ProgressWriter& progress) {
  if (!writer.warning().empty()) progress.status("Warning: " + writer.warning());
}

int finish_build(size_t documents, IndexWriter& writer, KeptTexts& kept_texts, const DocumentWalk& walk,
                 const DocumentCounts& counts, ProgressWriter& progress) {
  progress.reading(documents, {});
  progress.status("Writing the index files");
  if (!writer.finish()) {
    progress.fatal("Cannot write the index: " + writer.error());
    return 1;
  }
  report_writer_warning(writer, progress);
  if (!kept_texts.commit()) progress.status("Warning: the converted texts could not be kept for the next build");
  progress.percent(100);
  report_passed_over(walk, counts, progress);
  progress.end_mark();
  return 0;
}

}  // namespace qm
