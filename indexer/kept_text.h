// The converted text of a database's documents kept in its index folder (keptext.db,
// layout in kept_text_format.h), so that a rebuild converts only the documents that
// changed: a document whose file has the same identity as at the last build (path, size,
// modification and change times, inode) takes its text from there. Only the kinds that
// go through a converter are kept; text and web pages are read again, which costs about
// what reading the kept text would. Each build writes the texts of its own documents into
// a new file that replaces the old one when the index set stands (platform/atomic_file.h),
// so the texts of files that are gone are dropped. Used by the builder's document pipeline
// (document_pipeline.cpp).
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "indexer/extract.h"
#include "platform/atomic_file.h"

namespace qm {

// What says that a file is the one whose text was kept.
struct FileIdentity {
  std::string path;
  uint64_t size = 0;
  int64_t modified_seconds = 0;
  uint32_t modified_nanoseconds = 0;
  int64_t changed_seconds = 0;
  uint32_t changed_nanoseconds = 0;
  uint64_t inode = 0;
};

FileIdentity file_identity(const std::string& path, const struct stat& st);

// Where the kept text of a file lies in the kept file: found when the file is unchanged
// and its record whole (checksum checked).
struct KeptEntry {
  bool found = false;
  const unsigned char* text = nullptr;  // the record after the identity fields
  size_t size = 0;
};

// A document as the build looked at it, once: its file's identity and, for a kind whose
// text is kept, its kept entry; passed on to kept_text_extract.
struct KeptLook {
  FileIdentity id;
  KeptEntry entry;
};

class KeptTexts {
 public:
  KeptTexts();
  ~KeptTexts();  // an uncommitted new file is abandoned
  KeptTexts(const KeptTexts&) = delete;
  KeptTexts& operator=(const KeptTexts&) = delete;

  // Reads the kept texts of the index folder dir (ending in "/"), unless use_kept is false,
  // and starts the new file. A missing or unreadable kept file holds nothing; false when
  // the new file cannot be started (the build then goes on without keeping texts).
  bool open(const std::string& dir, bool use_kept);
  // The file's identity and, when kind's text is kept, the entry kept for that identity.
  KeptLook look(const std::string& path, const struct stat& st, DocumentKind kind) const;
  // The text of an entry look found: true with out filled, else false.
  bool read(const KeptEntry& entry, ExtractOutcome& out) const;
  // Writes a document's text into the new file (an outcome that is not Ok is not kept).
  void keep(const FileIdentity& id, const ExtractOutcome& outcome);
  // Replaces the kept file with the new one; false when that failed (the old one stays).
  bool commit();

  size_t found() const { return found_; }

 private:
  struct Mapping;
  KeptEntry entry_of(const FileIdentity& id) const;
  std::unique_ptr<Mapping> old_;
  std::unordered_map<std::string, std::pair<size_t, size_t>> entries_;  // path: payload place
  AtomicFileWriter writer_;
  bool writing_ = false;
  mutable size_t found_ = 0;
};

// A document's text: the kept one when look found it (its file unchanged, its kind
// converted), else what extract gives, kept for the next build.
ExtractOutcome kept_text_extract(KeptTexts& kept, const KeptLook& look, DocumentKind kind,
                                 const std::function<ExtractOutcome()>& extract);

}  // namespace qm
