// A posting list read through a window of its entries. A long list of cindex.db or
// eindex.db is read from the file a block at a time as a walk moves along it, so a walk
// that passes a common word's list holds one block of it and pays for copying what it
// reads instead of for mapping and letting go of every page. A list in memory is its own
// window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "index/index_reader.h"
#include "searcher/postings.h"

namespace qm {

class ListReader {
 public:
  static constexpr size_t kBlockEntries = 8192;  // 64 KiB read at a time along a walk
  static constexpr size_t kFoundEntries = 1024;  // 8 KiB read where a far seek lands

  // The block for a list read within range: a record's search keeps the lists to its one
  // document, read a few KiB where it lands; else kBlockEntries.
  static size_t block_entries_for(DocumentRange range) {
    return range.end <= uint64_t(range.first) + 1 ? kFoundEntries : kBlockEntries;
  }

  // A list in memory (or viewed in place): nothing is read.
  explicit ListReader(PostingSpan span);
  // count entries of set's file (cindex.db or eindex.db) from byte offset, read on
  // demand, block_entries at a time along a walk (a reader of one document's entries reads
  // a few KiB where it lands, not a whole block). A failed read is reported by the set,
  // and the list then ends where the read failed.
  ListReader(IndexFileSet& set, IndexFile file, uint64_t offset, size_t count, size_t block_entries = kBlockEntries);
  ~ListReader();
  ListReader(const ListReader&) = delete;
  ListReader& operator=(const ListReader&) = delete;

  size_t size() const { return count_; }
  // Key (PostingSpan::key) of entry i, reading the block from i when the window does not
  // hold it; UINT64_MAX when i is at or beyond the end (or a read failed).
  uint64_t key(size_t i) {
    if (i >= begin_ && i < end_) return window_key(i);
    return key_outside(i);
  }
  // The first index at or after from whose key is key or more; size() when none.
  size_t seek(size_t from, uint64_t key);
  // Appends the entries from at on whose document is before end_document to out, read a
  // block at a time; gives the index of the first one left (size() when none is).
  size_t append_before(size_t at, uint64_t end_document, PostingList& out);
  // Keeps entries [begin, end) only (begin <= end <= size()), counted from 0 again.
  void keep(size_t begin, size_t end);

 private:
  uint64_t window_key(size_t i) const { return PostingSpan{data_, 0}.key(i - begin_); }
  uint64_t key_outside(size_t i);
  bool fill(size_t first, size_t n);  // reads up to n entries from first into the window
  bool probe(size_t i, uint64_t& key);  // one entry read alone
  size_t far_seek(size_t from, uint64_t key);
  void end_at(size_t i);  // a read failed: the list ends at i

  IndexFileSet* set_ = nullptr;
  IndexFile file_ = IndexFile::WordIndex;
  uint64_t offset_ = 0;
  size_t count_ = 0;
  size_t block_entries_ = kBlockEntries;
  const unsigned char* data_ = nullptr;  // the window's entries: [begin_, end_)
  size_t begin_ = 0, end_ = 0;
  std::unique_ptr<unsigned char[]> block_;
  size_t window_seeks_ = 0;  // seeks the window answered since it was read
};

// Entries read from a list file into memory that is not set before (a run's part of a
// long list is read straight into it), viewed as a PostingSpan.
class PostingBuffer {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  PostingSpan span() const { return PostingSpan{data_.get(), size_}; }
  // Room for n entries in all, not brought in yet.
  void reserve(size_t n);
  // Room for n more entries at the end (the size grows by n): where they go, its pages
  // brought in.
  unsigned char* extend(size_t n);
  // Keeps the first n entries (n <= size()).
  void truncate(size_t n) { size_ = n; }

 private:
  struct Free {
    void operator()(unsigned char* p) const;
  };
  std::unique_ptr<unsigned char, Free> data_;
  size_t size_ = 0, capacity_ = 0;
};

// Appends the entries of the list of count entries at byte offset of set's file whose
// documents lie in range to out, read from the file (not viewed in the mapping): a query
// over frequent words is searched run by run of documents, and reading a run's part costs
// its copy, where viewing it faulted in the pages around every place a join or a bound
// reached, let go again after each run. The list's places among the range's cursors are
// kept under id (RunCursors): a run's part that begins where the last run ended is read
// straight into out, sized from the run's share of the documents left; a record's one
// document is sought a few KiB at a time. false when the file cannot be read (reported by
// the set).
bool read_list_part(IndexFileSet& set, IndexFile file, uint64_t offset, size_t count, const unsigned char* id,
                    DocumentRange range, PostingList& out);
bool read_list_part(IndexFileSet& set, IndexFile file, uint64_t offset, size_t count, const unsigned char* id,
                    DocumentRange range, PostingBuffer& out);
// The same kept to documents: only their entries are read, each document sought from
// the last (a far one found by a few single-entry reads).
bool read_list_documents(IndexFileSet& set, IndexFile file, uint64_t offset, size_t count, const unsigned char* id,
                         DocumentRange range, const DocumentSet& documents, PostingList& out);

}  // namespace qm
