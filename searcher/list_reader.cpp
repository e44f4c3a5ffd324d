// Posting lists read through a window (see list_reader.h).
#include "searcher/list_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qm {

namespace {

// Blocks of the readers that ended, for the next ones: the pages of a new block would
// each have to be brought into the process again, and a walk makes a reader per list
// of every record it fills in.
constexpr size_t kSpareBlocks = 16;
std::vector<std::unique_ptr<unsigned char[]>>& spare_blocks() {
  thread_local std::vector<std::unique_ptr<unsigned char[]>> spare;
  return spare;
}

}  // namespace

ListReader::~ListReader() {
  if (block_ && spare_blocks().size() < kSpareBlocks) spare_blocks().push_back(std::move(block_));
}

ListReader::ListReader(PostingSpan span) : count_(span.size()), data_(span.data), end_(span.size()) {}

ListReader::ListReader(IndexFileSet& set, IndexFile file, uint64_t offset, size_t count, size_t block_entries)
    : set_(&set),
      file_(file),
      offset_(offset),
      count_(count),
      block_entries_(std::clamp<size_t>(block_entries, 1, kBlockEntries)) {}

uint64_t ListReader::key_outside(size_t i) {
  if (i >= count_ || !fill(i, block_entries_)) return UINT64_MAX;
  return window_key(i);
}

size_t ListReader::seek(size_t from, uint64_t key) {
  for (;;) {
    if (from >= count_) return count_;
    // Every entry before the window's first is less than it: a key past that is sought
    // from the window (another cursor on the list may have moved it on).
    if (from < begin_ && begin_ < end_ && window_key(begin_) < key) from = begin_;
    if (from >= begin_ && from < end_) {
      if (window_key(end_ - 1) >= key) {
        ++window_seeks_;
        // The usual step of a list denser than the one proposing the keys is a few
        // entries: those are stepped through, a farther key galloped to.
        for (const size_t near = std::min(end_, from + 4); from < near; ++from)
          if (window_key(from) >= key) return from;
        return begin_ + postings_seek(PostingSpan{data_, end_ - begin_}, from - begin_, key);
      }
      from = end_;  // the rest of the window lies before key
      if (from >= count_) return count_;
    }
    // A walk that found several of its places in the block it read last reads the list
    // densely: the next block is read straight away. Else the place is found first.
    if (from != end_ || window_seeks_ < 2) return far_seek(from, key);
    if (!fill(from, block_entries_)) return count_;
  }
}

// Gallops over the file a block's length at a time, reading single entries: a target far
// ahead costs a few small reads instead of reading every block on the way.
size_t ListReader::far_seek(size_t from, uint64_t key) {
  size_t lo = from, hi = count_, step = kBlockEntries;  // the answer lies in [lo, hi]
  for (;;) {
    if (step > count_ - lo) break;
    const size_t p = lo + step - 1;
    uint64_t k = 0;
    if (!probe(p, k)) return count_;
    if (k >= key) {
      hi = p;
      break;
    }
    lo = p + 1;
    step *= 2;
  }
  // Within a block of from: that block is read (what the walk reads next, most likely).
  // Farther: the span is halved down to a few KiB, and those are read.
  const size_t read = hi - lo < block_entries_ ? block_entries_ : std::min(block_entries_, kFoundEntries);
  while (hi - lo >= read) {
    const size_t mid = lo + (hi - lo) / 2;
    uint64_t k = 0;
    if (!probe(mid, k)) return count_;
    if (k >= key) hi = mid; else lo = mid + 1;
  }
  if (lo >= count_ || !fill(lo, read)) return count_;
  ++window_seeks_;
  return begin_ + postings_seek(PostingSpan{data_, end_ - begin_}, lo - begin_, key);
}

bool ListReader::fill(size_t first, size_t n) {
  if (!set_) return false;  // a list in memory is all window
  // A list of one block is read whole whatever place is asked for.
  if (count_ <= block_entries_) first = 0, n = count_;
  n = std::min(n, count_ - first);
  if (!block_ && !spare_blocks().empty()) {
    block_ = std::move(spare_blocks().back());
    spare_blocks().pop_back();
  }
  if (!block_) block_ = std::make_unique_for_overwrite<unsigned char[]>(kBlockEntries * 8);
  if (!set_->read_list_bytes(file_, offset_ + uint64_t(first) * 8, n * 8, block_.get())) {
    end_at(first);
    return false;
  }
  data_ = block_.get();
  begin_ = first;
  end_ = first + n;
  window_seeks_ = 0;
  return true;
}

bool ListReader::probe(size_t i, uint64_t& key) {
  if (i >= begin_ && i < end_) {
    key = window_key(i);
    return true;
  }
  unsigned char entry[8];
  if (!set_ || !set_->read_list_bytes(file_, offset_ + uint64_t(i) * 8, 8, entry)) {
    end_at(i);
    return false;
  }
  key = PostingSpan{entry, 1}.key(0);
  return true;
}

size_t ListReader::append_before(size_t at, uint64_t end_document, PostingList& out) {
  const uint64_t end_key = end_document > UINT32_MAX ? UINT64_MAX : end_document << 32;
  while (at < count_) {
    if ((at < begin_ || at >= end_) && !fill(at, block_entries_)) break;
    const PostingSpan window{data_, end_ - begin_};
    // Every key of a document before end_document is below end_key (UINT64_MAX too).
    const size_t stop = end_document > UINT32_MAX ? window.size() : postings_seek(window, at - begin_, end_key);
    const size_t n = stop - (at - begin_), old = out.size();
    out.resize(old + n);
    if (n > 0) std::memcpy(static_cast<void*>(out.data() + old), window.data + (at - begin_) * 8, n * 8);
    at = begin_ + stop;
    if (stop < window.size()) break;
  }
  return std::min(at, count_);
}

void ListReader::keep(size_t begin, size_t end) {
  offset_ += uint64_t(begin) * 8;
  count_ = end - begin;
  if (!set_) {
    data_ += begin * 8;
    begin_ = 0, end_ = count_;
    return;
  }
  // The window's entries within the part kept stay read.
  const size_t from = std::clamp(begin_, begin, end), to = std::clamp(end_, begin, end);
  data_ += (from - begin_) * 8;
  begin_ = from - begin, end_ = to - begin;
  window_seeks_ = 0;
}

void ListReader::end_at(size_t i) {
  count_ = std::min(count_, i);
  end_ = std::min(end_, count_);
  begin_ = std::min(begin_, end_);
}

bool read_list_part(IndexFileSet& set, IndexFile file, uint64_t offset, size_t count, const unsigned char* id,
                    DocumentRange range, PostingList& out) {
  if (range.whole()) {
    // The whole list, read straight into out.
    const size_t old = out.size();
    out.resize(old + count);
    if (set.read_list_bytes(file, offset, count * 8, reinterpret_cast<unsigned char*>(out.data() + old))) return true;
    out.resize(old);
    return false;
  }
  ListReader list(set, file, offset, count, ListReader::block_entries_for(range));
  const size_t from = postings_range_from(list.size(), [&](size_t i) { return list.key(i); }, id, range);
  const size_t begin = list.seek(from, uint64_t(range.first) << 32);
  const size_t end = range.end <= range.first ? begin : list.append_before(begin, range.end, out);
  if (range.cursors) range.cursors->set(id, end);
  return list.size() == count;  // a read failed where it ends early
}

bool read_list_documents(IndexFileSet& set, IndexFile file, uint64_t offset, size_t count, const unsigned char* id,
                         DocumentRange range, const DocumentSet& documents, PostingList& out) {
  ListReader list(set, file, offset, count, ListReader::block_entries_for(range));
  size_t at = postings_range_from(list.size(), [&](size_t i) { return list.key(i); }, id, range);
  for (auto d = std::lower_bound(documents.begin(), documents.end(), range.first);
       d != documents.end() && *d < range.end && at < list.size(); ++d) {
    at = list.seek(at, uint64_t(*d) << 32);
    at = list.append_before(at, uint64_t(*d) + 1, out);
  }
  // Every entry before at lies before the range's end: the next range is sought from it.
  if (range.cursors) range.cursors->set(id, at);
  return list.size() == count;
}

}  // namespace qm
