// The page-document road of a -corvdoc build: a PGX document indexed as one document per
// page through libpaglet.so (page_documents.h). Called by the document pipeline
// (document_pipeline.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "indexer/page_documents.h"

namespace qm {

class IndexWriter;
class ProgressWriter;

// The page-document road of a -corvdoc build: libpaglet.so is loaded once, at the first
// page document, from the program directory; when it cannot be, every page document is
// skipped with a status line and the build goes on.
struct PageDocumentRoad {
  std::string program_dir;
  PagletLibrary library;
  bool tried = false;
};

enum class PageIndexResult { Indexed, Skipped, WriterFailed, Stopped };

// One PGX document: one indexed document per page, stored under "<stored>??p=<page>"
// (page_documents.h). Pages whose text cannot be extracted are left out; a document
// none of whose pages can be read is skipped.
PageIndexResult index_page_document(const std::string& path, const std::string& stored,
                                    const std::string& shown, int32_t date, std::size_t max_text_bytes,
                                    PageDocumentRoad& road, IndexWriter& writer,
                                    ProgressWriter& progress);

}  // namespace qm
