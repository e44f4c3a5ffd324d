// Posting lists read through a window (see list_reader.h).
#include "searcher/list_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "searcher/page_populate.h"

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
  if (!block_) {
    block_ = std::make_unique_for_overwrite<unsigned char[]>(kBlockEntries * 8);
    pages_populate(block_.get(), kBlockEntries * 8);
  }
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

void PostingBuffer::Free::operator()(unsigned char* p) const { std::free(p); }

void PostingBuffer::reserve(size_t n) {
  if (n <= capacity_) return;
  auto* grown = static_cast<unsigned char*>(std::realloc(data_.get(), n * 8));
  if (!grown) throw std::bad_alloc();
  (void)data_.release();
  data_.reset(grown);
  capacity_ = n;
}

unsigned char* PostingBuffer::extend(size_t n) {
  if (size_ + n > capacity_) reserve(std::max(size_ + n, capacity_ + capacity_ / 2));
  unsigned char* at = data_.get() + size_ * 8;
  pages_populate(at, n * 8);
  size_ += n;
  return at;
}

namespace {

// The room of the two kinds of output, n entries more at the end, and giving it back.
unsigned char* extend(PostingList& out, size_t n) {
  pages_reserve_more(out, n);
  out.resize(out.size() + n);
  return reinterpret_cast<unsigned char*>(out.data() + (out.size() - n));
}
unsigned char* extend(PostingBuffer& out, size_t n) { return out.extend(n); }
void reserve(PostingList& out, size_t n) { out.reserve(n); }
void reserve(PostingBuffer& out, size_t n) { out.reserve(n); }
void truncate(PostingList& out, size_t n) { out.resize(n); }
void truncate(PostingBuffer& out, size_t n) { out.truncate(n); }
size_t append_before(ListReader& list, size_t at, uint64_t end_document, PostingList& out) {
  return list.append_before(at, end_document, out);
}
size_t append_before(ListReader& list, size_t at, uint64_t end_document, PostingBuffer& out) {
  PostingList found;
  at = list.append_before(at, end_document, found);
  if (!found.empty()) std::memcpy(out.extend(found.size()), found.data(), found.size() * 8);
  return at;
}

// How many entries of a list a run from begin likely takes: as many per document as the
// list's last run took (neighbouring runs hold alike documents), else its share of the
// documents left.
size_t run_entries_likely(IndexFileSet& set, size_t count, size_t begin, const unsigned char* id,
                          DocumentRange range) {
  const size_t left = count - begin;
  const uint64_t documents = set.document_count(), width = range.end - range.first;
  if (range.end >= documents || range.first >= documents) return left;  // the last run
  uint64_t last_documents = 0;
  size_t last_entries = 0;
  if (range.cursors && range.cursors->last_run(id, last_documents, last_entries) && last_documents > 0)
    return std::min(left, size_t(double(last_entries) * double(width) / double(last_documents)));
  return size_t(double(left) * double(width) / double(documents - range.first));
}

// Reads the entries of a run from begin, the run's first, straight into out: as many as
// it likely takes, and more while the run goes on beyond them; those read beyond the run
// are given back. end: the index of the run's end. false on a failed read (what was read
// before it kept).
template <class Out>
bool read_run(IndexFileSet& set, IndexFile file, uint64_t offset, size_t count, size_t begin, const unsigned char* id,
              DocumentRange range, Out& out, size_t& end) {
  end = begin;
  if (range.end <= range.first) return true;
  const size_t want = run_entries_likely(set, count, begin, id, range);
  size_t chunk = std::min(count - begin, want + want / 8 + 64);
  // Room for twice as many as likely (only what is read is brought in), so that a run
  // beyond the likely is read on without copying what was read.
  reserve(out, out.size() + std::min(count - begin, 2 * chunk + 1024));
  size_t at = begin;
  while (at < count) {
    const size_t n = std::min(chunk, count - at), before = out.size();
    unsigned char* into = extend(out, n);
    if (!set.read_list_bytes(file, offset + uint64_t(at) * 8, n * 8, into)) {
      truncate(out, before);
      end = at;
      return false;
    }
    const size_t in_run = range.end > UINT32_MAX ? n : postings_seek(PostingSpan{into, n}, 0, range.end << 32);
    at += in_run;
    if (in_run < n) {
      truncate(out, before + in_run);
      break;
    }
    chunk = std::max<size_t>(n, 1024);  // the run goes on: as much again
  }
  end = at;
  return true;
}

template <class Out>
bool read_part(IndexFileSet& set, IndexFile file, uint64_t offset, size_t count, const unsigned char* id,
               DocumentRange range, Out& out) {
  if (range.whole()) {
    // The whole list, read straight into out.
    const size_t old = out.size();
    if (set.read_list_bytes(file, offset, count * 8, extend(out, count))) return true;
    truncate(out, old);
    return false;
  }
  bool exact = false;
  const size_t from = postings_range_from(count, id, range, exact);
  if (exact && ListReader::block_entries_for(range) == ListReader::kBlockEntries) {
    size_t end = from;
    if (!read_run(set, file, offset, count, from, id, range, out, end)) return false;
    if (range.cursors) range.cursors->set(id, {range.first, from, true}, {range_end(range), end, true});
    return true;
  }
  ListReader list(set, file, offset, count, ListReader::block_entries_for(range));
  const size_t begin = exact ? from : list.seek(from, uint64_t(range.first) << 32);
  const size_t end = range.end <= range.first ? begin : append_before(list, begin, range.end, out);
  if (range.cursors) range.cursors->set(id, {range.first, begin, true}, {range_end(range), end, true});
  return list.size() == count;  // a read failed where it ends early
}

}  // namespace

bool read_list_part(IndexFileSet& set, IndexFile file, uint64_t offset, size_t count, const unsigned char* id,
                    DocumentRange range, PostingList& out) {
  return read_part(set, file, offset, count, id, range, out);
}

bool read_list_part(IndexFileSet& set, IndexFile file, uint64_t offset, size_t count, const unsigned char* id,
                    DocumentRange range, PostingBuffer& out) {
  return read_part(set, file, offset, count, id, range, out);
}

bool read_list_documents(IndexFileSet& set, IndexFile file, uint64_t offset, size_t count, const unsigned char* id,
                         DocumentRange range, const DocumentSet& documents, PostingList& out) {
  ListReader list(set, file, offset, count, ListReader::block_entries_for(range));
  bool exact = false;
  const size_t from = postings_range_from(list.size(), id, range, exact);
  size_t at = from;
  for (auto d = std::lower_bound(documents.begin(), documents.end(), range.first);
       d != documents.end() && *d < range.end && at < list.size(); ++d) {
    at = list.seek(at, uint64_t(*d) << 32);
    at = list.append_before(at, uint64_t(*d) + 1, out);
  }
  // Every entry before at lies before the range's end: the next range may be read from it.
  if (range.cursors) range.cursors->set(id, {range.first, from, exact}, {range.end, std::max(at, from), false});
  return list.size() == count;
}

}  // namespace qm
