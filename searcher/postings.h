// Posting-list operations of the word searches: the union of alternative characters'
// lists, the paragraph filter of request value k, the reduction to the shortest list's
// (document, paragraph) pairs, and the join that finds a Chinese word from the lists of
// its characters, exactly or with missing characters tolerated. Lists are ordered by
// document, then paragraph, then position (posting_compare, common/posting.h).
// The joins work on PostingSpans: lists read from the index file into buffers (or
// decoded vectors), viewed as stored and moved through with galloping skips; they give
// every hit, or per document its first or last hit and their number.
// Used by database_search.cpp and english_match.cpp; reads no file itself.
#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/posting.h"

namespace qm {

using PostingList = std::vector<PostingEntry>;

// The entry of a key ordered like posting_compare (document, paragraph, position).
inline PostingEntry posting_of_key(uint64_t key) {
  return PostingEntry{uint32_t(key >> 32), uint16_t(key >> 16), uint16_t(key)};
}

// A posting list as the index stores it, read in place: entries of 8 bytes, u32 document,
// u16 paragraph, u16 position, little-endian. On a little-endian machine a PostingList
// has the same bytes, so a span can view a decoded list too.
struct PostingSpan {
  const unsigned char* data = nullptr;
  size_t count = 0;

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  // The entry as one number ordered like posting_compare: document, paragraph, position.
  uint64_t key(size_t i) const {
    uint64_t v;
    std::memcpy(&v, data + i * 8, 8);
    return v << 32 | (v >> 16 & 0xFFFF0000u) | v >> 48;
  }
  PostingEntry entry(size_t i) const { return posting_of_key(key(i)); }
  static PostingSpan of(const PostingList& list) {
    return PostingSpan{reinterpret_cast<const unsigned char*>(list.data()), list.size()};
  }
};
static_assert(std::endian::native == std::endian::little && sizeof(PostingEntry) == 8,
              "PostingSpan views PostingEntry vectors as stored bytes");

// The documents a search is kept to (database_search.cpp): ascending, each once.
using DocumentSet = std::vector<uint32_t>;

// Where the lists of one database stood in the last run of documents searched: by the
// address of a list's first entry, the indexes of its first entries at or beyond that
// run's first and end documents. Runs are searched in ascending order, so a list's part
// for the next run begins where the last run ended, and a list searched twice in one run
// (a character two words share) begins where it began: neither is sought in the list
// again, which would read or touch its entries across the whole list in every run.
class RunCursors {
 public:
  // A place in a list: every entry before index lies before document; exact: index is
  // the first entry at or beyond it.
  struct Mark {
    uint64_t document = 0;
    size_t index = 0;
    bool exact = false;
  };
  // Where the list may be read from for a run starting at document: the last run's mark
  // at document when exact, else the farthest mark at or before document (0 when none).
  size_t at(const unsigned char* list, uint32_t document, bool& exact) const {
    exact = false;
    const auto it = at_.find(list);
    if (it == at_.end()) return 0;
    size_t from = 0;
    for (const Mark& m : {it->second.end, it->second.first}) {
      if (m.document > document) continue;
      if (m.document == document && m.exact) {
        exact = true;
        return m.index;
      }
      from = std::max(from, m.index);
    }
    return from;
  }
  // The last run of the list began and ended at these marks.
  void set(const unsigned char* list, Mark first, Mark end) { at_[list] = Place{first, end}; }
  // The documents and the entries of the list's last run, when both its ends are exact.
  bool last_run(const unsigned char* list, uint64_t& documents, size_t& entries) const {
    const auto it = at_.find(list);
    if (it == at_.end() || !it->second.first.exact || !it->second.end.exact) return false;
    documents = it->second.end.document - it->second.first.document;
    entries = it->second.end.index - it->second.first.index;
    return true;
  }

 private:
  struct Place {
    Mark first, end;
  };
  std::unordered_map<const unsigned char*, Place> at_;
};

// A run of document numbers [first, end) a search is kept to; the whole list by default.
// Searching run after run gives the hits of searching whole, run by run, since every hit
// lies within one document. cursors, when given, carries the lists' places from run to
// run (postings_within).
struct DocumentRange {
  uint32_t first = 0;
  uint64_t end = uint64_t(UINT32_MAX) + 1;
  RunCursors* cursors = nullptr;
  bool whole() const { return first == 0 && end > UINT32_MAX; }
};

// The document a run ends at (an end before its first is its first: the run is empty).
inline uint64_t range_end(DocumentRange range) { return std::max<uint64_t>(range.end, range.first); }

// Where a list of size entries may be read from for range (RunCursors::at; exact: the
// place is the range's first entry), else its start.
inline size_t postings_range_from(size_t size, const unsigned char* id, DocumentRange range, bool& exact) {
  exact = range.first == 0;
  if (exact) return 0;
  const size_t from = range.cursors ? range.cursors->at(id, range.first, exact) : 0;
  if (from > size) {  // a list cut short by a failed read
    exact = false;
    return 0;
  }
  return from;
}

// The indexes [begin, end) of the entries of a list of size entries whose documents lie
// in range. seek(from, key) is the first index at or after from whose key (PostingSpan::
// key) is key or more (size when none); id names the list among the range's cursors.
// With the cursors the list is sought from where the last run left it, and the run's
// places are kept for the next.
template <class Seek>
std::pair<size_t, size_t> postings_range_bounds(size_t size, Seek seek, const unsigned char* id, DocumentRange range) {
  bool exact = false;
  const size_t from = postings_range_from(size, id, range, exact);
  auto first_of = [&](size_t at, uint64_t document) { return document > UINT32_MAX ? size : seek(at, document << 32); };
  const size_t begin = exact ? from : first_of(from, range.first);
  const size_t end = range.end <= range.first ? begin : first_of(begin, range.end);
  if (range.cursors) range.cursors->set(id, {range.first, begin, true}, {range_end(range), end, true});
  return {begin, end};
}

// The part of list whose documents lie in range (a view of the same entries), sought as
// postings_range_bounds seeks.
PostingSpan postings_within(PostingSpan list, DocumentRange range);

// The first index at or after from whose key (PostingSpan::key) is key or more, found by
// galloping; list.size() when there is none.
size_t postings_seek(PostingSpan list, size_t from, uint64_t key);

// The index just after the last entry of the document of entry from (from < list.size()),
// found by galloping.
size_t postings_document_end(PostingSpan list, size_t from);

// Appends the entries of list whose document is in documents, in list order, skipping
// ahead in the list from one document to the next.
void postings_append_documents(PostingSpan list, const DocumentSet& documents, PostingList& out);

// Characters that may be missing from a word of n characters in fault-tolerant mode.
inline constexpr std::array<int, 11> kCharacterTolerance = {0, 0, 0, 0, 1, 2, 2, 2, 3, 3, 3};
int character_tolerance(size_t n);

// Sorted union; entries equal in both are both kept, a's first.
PostingList postings_union(PostingList a, PostingList b);

// The paragraph filter of request value k: items separated by ",", each a paragraph
// number a, a range a~b or an open range a~ (paragraphs counted from 1; numbers outside
// 1..65,535 are ignored).
class ParagraphFilter {
 public:
  ParagraphFilter() = default;  // inactive: every paragraph passes
  explicit ParagraphFilter(std::string_view k);

  bool active() const { return active_; }
  // Paragraph numbers as postings hold them, counted from 0.
  bool passes(uint16_t paragraph) const { return !active_ || paragraph >= open_start_ || marks_[paragraph]; }

 private:
  bool active_ = false;
  uint32_t open_start_ = 65535;
  std::vector<bool> marks_;
};

// Keeps the entries whose paragraph passes; gives the new count.
size_t postings_filter_paragraphs(PostingList& list, const ParagraphFilter& filter);

// Shortens every list but the shortest (the first on ties) to the entries whose
// (document, paragraph) occurs in the shortest list.
void postings_restrict_to_shortest(std::vector<PostingList>& lists);

// The hits of a word from the lists of its characters (list i: character i and its
// alternatives, positions in bytes; two lists may hold the same place). Exact: a hit
// starts at p where list i holds p + 2i in one paragraph, for every i. Fault-tolerant: a
// hit starts at p where some list i holds p and at least n - character_tolerance(n)
// characters, i first, stand at strictly increasing positions in word order within
// 4n - 2 bytes of p, in one paragraph. One entry per hit, in list order: the place p
// (each place once, however many lists hold it). A list holds each place at most once
// (the lists of one character's alternatives, each code once, never share a place).
PostingList postings_join_characters(const std::vector<PostingList>& lists, bool fault_tolerant);

// The same join over lists read in place, with the hits appended to out.
void postings_join_spans(const std::vector<PostingSpan>& lists, bool fault_tolerant, PostingList& out);

// The exact join, appending per document only its first hit (in list order): which
// documents hold the word, without finding the rest of their hits (each list skips to
// the next document after a hit).
void postings_join_first_hits(const std::vector<PostingSpan>& lists, PostingList& out);

// A document's hits as a join found them: the last one (in list order) and how many.
struct DocumentHits {
  PostingEntry last;
  uint64_t count = 0;
};

// The same join, appending to out one entry per document that has hits instead of one
// per hit: what postings_join_spans's hits give, taken document by document.
void postings_join_documents(const std::vector<PostingSpan>& lists, bool fault_tolerant,
                             std::vector<DocumentHits>& out);

}  // namespace qm
