// The documents of a built database for callers outside the search engine (see
// index_documents.h), over IndexFileSet (index_reader.h) and the file names of
// index_format.h. Called by the desktop's property build and property filter.
#include "index/index_documents.h"

#include <algorithm>

#include "common/files.h"
#include "index/index_format.h"
#include "index/index_reader.h"

namespace qm {

IndexDocuments::IndexDocuments() = default;
IndexDocuments::~IndexDocuments() = default;

bool IndexDocuments::open(const std::string& index_dir) {
  close();
  // A database never built has nothing to read, and the reader is not asked to report it.
  if (!index_check_files(index_dir)) return false;
  set_ = std::make_unique<IndexFileSet>();
  if (set_->open(index_dir, 0, false)) return true;
  set_.reset();
  return false;
}

void IndexDocuments::close() {
  if (set_) set_->close();
  set_.reset();
}

uint32_t IndexDocuments::count() const { return set_ ? set_->document_count() : 0; }

bool IndexDocuments::path(uint32_t document, std::string& out) {
  out.clear();
  return set_ && set_->read_path(document, out);
}

bool index_document_count(const std::string& index_dir, uint32_t& count) {
  const long long size = file_size(index_dir + index_format::kCrossFile);
  if (size <= 0) return false;
  count = uint32_t(std::min<long long>(size / static_cast<long long>(index_format::kCrossRecordSize), UINT32_MAX));
  return count > 0;
}

std::string index_property_file(const std::string& index_dir) {
  return index_dir + index_format::kPropertyFile;
}

}  // namespace qm
