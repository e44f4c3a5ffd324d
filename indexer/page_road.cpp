// The page-document road (see page_road.h): libpaglet.so loaded at the first page
// document, then each page's text read and added to the index as a document of its own.
#include "indexer/page_road.h"

#include <utility>

#include "index/index_writer.h"
#include "indexer/document_pipeline.h"
#include "indexer/progress.h"
#include "indexer/stop_signals.h"
#include "platform/paths.h"

namespace qm {

PageIndexResult index_page_document(const std::string& path, const std::string& stored,
                                    const std::string& shown, int32_t date, std::size_t max_text_bytes,
                                    PageDocumentRoad& road, IndexWriter& writer,
                                    ProgressWriter& progress) {
  // The load is tried once per road: tried is set before loading, so a library that fails is not
  // tried again for later documents and its reason is reported once.
  if (!road.tried) {
    road.tried = true;
    const std::string library = path_find_case_blind(road.program_dir, kPagletLibraryName);
    std::string error;
    if (!road.library.load(library, error))
      progress.status(std::string("Page documents are skipped: ") + kPagletLibraryName +
                      " cannot be loaded: " + error);
  }
  // Reached on every call after a failed load, so each page document gets its own skip line and
  // the build goes on.
  if (!road.library.ready()) {
    progress.status("Skipped " + shown + ": " + kPagletLibraryName + " is not loaded");
    return PageIndexResult::Skipped;
  }
  PageDocumentReader reader(road.library);
  std::string error;
  if (!reader.open(path, error)) {
    progress.status("Skipped " + shown + ": " + error);
    return PageIndexResult::Skipped;
  }
  const PageDocumentInfo& info = reader.info();
  if (info.page_count == 0) {
    progress.status("Skipped " + shown + ": the document has no pages");
    return PageIndexResult::Skipped;
  }
  // The part after the last '/': with no '/' rfind gives npos, and npos + 1 wraps to 0, so the
  // whole path is taken. Page 1 uses it as its title when the document has none.
  const std::string file_name = path.substr(path.rfind('/') + 1);
  int written = 0, unreadable = 0, cut = 0;
  // Pages that cannot be read are counted and skipped, so the document's own info goes with the
  // first page written (written == 0), which need not be page 1.
  for (int page = 1; page <= info.page_count; ++page) {
    // Checked before each page, so a long document stops between pages without reading the rest.
    if (stop_requested()) return PageIndexResult::Stopped;
    PageContent content;
    if (!reader.read_page(page, content, max_text_bytes)) {
      ++unreadable;
      continue;
    }
    // The document's own title, keywords and ID go with the first page indexed.
    ExtractedDocument extracted = page_document_paragraphs(info, content, file_name, written == 0);
    if (extracted.paragraphs.empty()) continue;  // no text and no notes
    if (content.cut || extracted.cut) ++cut;
    IndexDocument doc;
    doc.path = page_document_path(stored, page);
    doc.date = date;
    doc.paragraphs.reserve(extracted.paragraphs.size());
    // Paragraph 0 is stored as the title and every later one as body, each moved out of extracted.
    for (size_t p = 0; p < extracted.paragraphs.size(); ++p)
      doc.paragraphs.push_back({p == 0 ? kTitleKind : kBodyKind, std::move(extracted.paragraphs[p])});
    if (!writer.add_document(doc)) {
      // A failed writer ends the road; any other refusal concerns this page only.
      if (writer.failed()) return PageIndexResult::WriterFailed;
      // With nothing written yet the whole document is skipped, e.g. a refusal at page 3 after two
      // unreadable pages.
      if (written == 0) {
        progress.status("Skipped " + shown + ": " + writer.error());
        return PageIndexResult::Skipped;
      }
      progress.status("Page " + std::to_string(page) + " of " + shown + " is left out: " +
                      writer.error());
      continue;
    }
    ++written;
  }
  if (written == 0) {
    progress.status("Skipped " + shown + ": the text of its pages cannot be read");
    return PageIndexResult::Skipped;
  }
  if (unreadable > 0)
    progress.status(std::to_string(unreadable) + " of " + std::to_string(info.page_count) +
                    " pages of " + shown + " cannot be read and are left out");
  // cut counts pages: a page whose text and a note were both cut counts once.
  if (cut > 0)
    progress.status("Only the start of " + std::to_string(cut) + " pages of " + shown +
                    " is indexed: they are too long");
  return PageIndexResult::Indexed;
}

}  // namespace qm
