// The document pipeline (see document_pipeline.h): how the build reads its documents, the
// look at each listed file (once, by the read-ahead or in its turn), the read-ahead, and
// one document's turn: kept text or conversion, page documents, the text added or the
// document skipped with its reason.
#include "indexer/document_pipeline.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <optional>
#include <utility>

#include "common/document_formats.h"
#include "index/index_writer.h"
#include "indexer/build_job.h"
#include "indexer/progress.h"
#include "indexer/stop_signals.h"

namespace qm {
namespace {

int32_t file_date(const struct stat& st) {
  struct tm t;
  time_t when = st.st_mtime;
  if (localtime_r(&when, &t) == nullptr) return 0;
  return int32_t((t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday);
}

// How the build reads its documents: the converters of the environment or the program
// directory, with their time limit, announced so that a stop ends them.
ExtractOptions build_extract_options(const IndexerJob& job, const std::string& program_dir,
                                     ProgressWriter& progress) {
  const IndexerEnvironment env = indexer_environment();
  ExtractOptions extract;
  extract.framework_dir = env.converter_dir.empty() ? program_dir : env.converter_dir;
  extract.converter_timeout_ms =
      env.converter_timeout_ms > 0 ? env.converter_timeout_ms : job.converter_timeout_ms;
  extract.on_converter = [&progress](pid_t pid) {
    set_converter_group(pid);
    progress.helper(long(pid));
  };

  extract.stopped = [] { return stop_requested(); };
  return extract;
}

// A listed document's file as the build looked at it, once: stat's answer and, where its
// text may be taken from the last build, its identity and kept entry.
struct LookedDocument {
  int error = 0;  // stat's errno; 0 when st holds the file's state
  struct stat st {};
  std::optional<KeptLook> kept;
};

LookedDocument look_at_file(const std::string& path) {
  LookedDocument look;
  if (stat(path.c_str(), &look.st) != 0) look.error = errno;
  return look;
}

// How one document's turn ended: on to the next, the build stopped, or the index cannot
// be written (said as fatal).
enum class DocumentTurn { Next, Stopped, Failed };

// The build loop's work on one listed document after another.
struct DocumentLoop {
  const IndexerCommand& command;
  const IndexerJob& job;
  const std::vector<std::string>& documents;
  ProgressWriter& progress;
  IndexWriter& writer;
  const ExtractOptions& extract;
  KeptConverters& converters;
  KeptTexts& kept_texts;
  PageDocumentRoad& page_road;
  DocumentCounts& counts;
  // The documents looked at when the read-ahead came to them, in list order.
  std::deque<std::pair<size_t, LookedDocument>> looked{};
  size_t next_ahead = 0;

  DocumentTurn writer_failed() {
    progress.fatal("Cannot write the index: " + writer.error());
    return DocumentTurn::Failed;
  }

  // Document i as looked at by the read-ahead, or now.
  LookedDocument take_look(size_t i) {
    while (!looked.empty() && looked.front().first < i) looked.pop_front();
    if (looked.empty() || looked.front().first != i) return look_at_file(documents[i]);
    LookedDocument look = std::move(looked.front().second);
    looked.pop_front();
    return look;
  }

  // Documents further on are read ahead, unless their text is kept from the last build.
  void read_ahead(size_t i) {
    for (next_ahead = std::max(next_ahead, i + 1); next_ahead < documents.size() && converters.wants_more();
         ++next_ahead) {
      const std::string& ahead = documents[next_ahead];
      const DocumentKind kind = document_kind(ahead);
      if (!converted_kind(kind)) continue;
      LookedDocument look = look_at_file(ahead);
      if (look.error == 0) look.kept = kept_texts.look(ahead, look.st, kind);
      const bool kept = look.kept && look.kept->entry.found;
      looked.emplace_back(next_ahead, std::move(look));
      if (kept) continue;
      converters.read_ahead(ahead);
    }
  }

  DocumentTurn index_page(const std::string& path, const std::string& shown, const struct stat& st) {
    switch (index_page_document(path, stored_path(job, path), shown, file_date(st), extract.max_text_bytes,
                                page_road, writer, progress)) {
      case PageIndexResult::Indexed:
        ++counts.indexed;
        progress.document(shown);
        break;
      case PageIndexResult::Skipped:
        ++counts.skipped;
        break;
      case PageIndexResult::WriterFailed:
        return writer_failed();
      case PageIndexResult::Stopped:
        break;  // the next turn sees the stop
    }
    return DocumentTurn::Next;
  }

  // The extracted text added to the index, or the document skipped with its reason.
  DocumentTurn add_extracted(const std::string& path, const std::string& shown, const struct stat& st,
                             ExtractOutcome& outcome) {
    // A document whose reader gives no text keeps its title (the file name) in the index,
    // and the log says why it has no more.
    const bool no_text = outcome.status == ExtractStatus::NoText;
    if (no_text) progress.status("No text in " + shown + ": " + outcome.message);
    if (outcome.status != ExtractStatus::Ok && !no_text) {
      progress.status("Skipped " + shown + ": " + outcome.message);
      ++counts.skipped;
      return DocumentTurn::Next;
    }
    if (outcome.cut) progress.status("Only the start of " + shown + " is indexed: it is too long");

    IndexDocument doc;
    doc.path = stored_path(job, path);
    doc.date = file_date(st);
    doc.paragraphs.reserve(outcome.document.paragraphs.size());
    for (size_t p = 0; p < outcome.document.paragraphs.size(); ++p)
      doc.paragraphs.push_back(
          {p == 0 ? kTitleKind : kBodyKind, std::move(outcome.document.paragraphs[p])});
    if (!writer.add_document(doc)) {
      if (writer.failed()) return writer_failed();
      progress.status("Skipped " + shown + ": " + writer.error());
      ++counts.skipped;
      return DocumentTurn::Next;
    }
    ++(no_text ? counts.without_text : counts.indexed);
    progress.document(shown);
    return DocumentTurn::Next;
  }

  DocumentTurn index(size_t i) {
    const std::string& path = documents[i];
    const std::string shown = shown_path(job, path);
    progress.reading(i, shown);
    LookedDocument look = take_look(i);
    if (look.error != 0) {
      progress.status("Skipped " + shown + ": " + std::strerror(look.error));
      ++counts.skipped;
      return DocumentTurn::Next;
    }
    const DocumentKind kind = document_kind(path);
    if (kind == DocumentKind::PageDocument && command.corvdoc) return index_page(path, shown, look.st);
    read_ahead(i);
    if (!look.kept) look.kept = kept_texts.look(path, look.st, kind);
    ExtractOutcome outcome =
        kept_text_extract(kept_texts, *look.kept, kind, [&] { return extract_document(path, kind, extract); });
    set_converter_group(0);
    if (stop_requested()) return DocumentTurn::Stopped;
    return add_extracted(path, shown, look.st, outcome);
  }
};

}  // namespace

IndexerEnvironment indexer_environment() {
  IndexerEnvironment env;
  if (const char* dir = std::getenv("QM_INDEXER_CONVERTER_DIR"); dir && *dir)
    env.converter_dir = dir;
  if (const char* ms = std::getenv("QM_INDEXER_CONVERTER_TIMEOUT_MS"); ms && *ms)
    env.converter_timeout_ms = std::max(1, std::atoi(ms));
  return env;
}

DocumentPipeline::DocumentPipeline(const IndexerCommand& command, const IndexerJob& job,
                                   const std::string& program_dir, ProgressWriter& progress)
    : extract(build_extract_options(job, program_dir, progress)),
      converters(extract, kept_converters_for_machine()) {
  extract.kept = &converters;
  page_road.program_dir = program_dir;
  kept_texts.open(job.work_dir, !command.reconvert);
}

bool index_documents(const IndexerCommand& command, const IndexerJob& job, const std::vector<std::string>& documents,
                     DocumentPipeline& pipeline, IndexWriter& writer, ProgressWriter& progress,
                     DocumentCounts& counts) {
  DocumentLoop loop{command, job, documents, progress, writer, pipeline.extract, pipeline.converters,
                    pipeline.kept_texts, pipeline.page_road, counts, {}, 0};
  progress.percent(0);
  for (size_t i = 0; i < documents.size(); ++i) {
    // The share of documents handled so far, indexed or skipped.
    if (i > 0) progress.percent(int(i * 100 / documents.size()));
    if (stop_requested() || !progress.ok()) break;
    const DocumentTurn turn = loop.index(i);
    if (turn == DocumentTurn::Failed) return false;
    if (turn == DocumentTurn::Stopped) break;
  }
  return true;
}

}  // namespace qm
