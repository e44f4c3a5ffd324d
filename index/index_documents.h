// The documents of a built database as callers outside the search engine read them (the
// desktop's property build and property filter): how many there are and each one's path
// entry, through the index readers (index_reader.h) without their layouts, and the names
// of the index folder's files they use. Implemented in index_documents.cpp.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace qm {

class IndexFileSet;

// One open index set of a database, read for its documents only (property.db not mapped).
class IndexDocuments {
 public:
  IndexDocuments();
  ~IndexDocuments();
  IndexDocuments(const IndexDocuments&) = delete;
  IndexDocuments& operator=(const IndexDocuments&) = delete;

  // Opens the set of index_dir (ending with "/"): false, reporting nothing, when the
  // folder lacks the index files (never built); false when the set cannot be read.
  bool open(const std::string& index_dir);
  void close();  // harmless when nothing is open
  // cross.db records of the open set.
  uint32_t count() const;
  // The document's path entry as stored (up to its NUL); false when it cannot be read.
  bool path(uint32_t document, std::string& out);

 private:
  std::unique_ptr<IndexFileSet> set_;
};

// The number of documents of index_dir without opening its set: whole cross.db records.
// false when cross.db is missing or holds no whole record.
bool index_document_count(const std::string& index_dir, uint32_t& count);

// The desktop's property.db in index_dir (layout in doc_property_format.h).
std::string index_property_file(const std::string& index_dir);

}  // namespace qm
