// Posting-list operations (see postings.h).
#include "searcher/postings.h"

#include <algorithm>

namespace qm {
namespace {

// (document, paragraph) order only.
int paragraph_compare(const PostingEntry& a, const PostingEntry& b) {
  if (a.document != b.document) return a.document < b.document ? -1 : 1;
  if (a.paragraph != b.paragraph) return a.paragraph < b.paragraph ? -1 : 1;
  return 0;
}

uint64_t paragraph_of(uint64_t key) { return key >> 16; }
int position_of(uint64_t key) { return int(key & 0xFFFF); }

// The first index after from (which is before the key) whose key is key or more:
// galloping, then a binary search; l.size() when there is none.
size_t gallop_on(const PostingSpan& l, size_t from, uint64_t key) {
  size_t lo = from, step = 1, hi = lo + 1;
  while (hi < l.size() && l.key(hi) < key) {
    lo = hi;
    step *= 2;
    hi = lo + step;
  }
  if (hi > l.size()) hi = l.size();
  // l[lo] is before the key; l[hi] (when there is one) is not.
  while (hi - lo > 1) {
    const size_t half = (hi - lo) / 2, mid = lo + half;
    // Both places the next step may read are asked for now, so the wait for memory is
    // paid once per two steps instead of once per step (in a long list the places a
    // binary search reads lie far apart: each is a wait).
    if (half >= 8) {
      __builtin_prefetch(l.data + (lo + half / 2) * 8);
      __builtin_prefetch(l.data + (mid + (hi - mid) / 2) * 8);
    }
    if (l.key(mid) < key) lo = mid; else hi = mid;
  }
  return hi;
}

// The first index at or after from whose key is key or more; l.size() when there is none.
inline size_t gallop(const PostingSpan& l, size_t from, uint64_t key) {
  if (from >= l.size() || l.key(from) >= key) return from;
  return gallop_on(l, from, key);
}

// The first index after from whose key is key or more, and that key (not read when the
// index is l.size()). A few entries are stepped through one by one (lists of like size
// mostly move a step or two), then gallop_on takes the rest.
inline size_t step_on(const PostingSpan& l, size_t from, uint64_t key, uint64_t& found) {
  const size_t near = std::min(l.size(), from + 9);
  for (size_t i = from + 1; i < near; ++i) {
    found = l.key(i);
    if (found >= key) return i;
  }
  if (near == l.size()) return near;
  const size_t i = gallop_on(l, near - 1, key);
  if (i < l.size()) found = l.key(i);
  return i;
}

// Where a join's hits go: every hit into a list, or per document its last hit and their
// number (hits come in list order, so a document's hits come together). A stored hit has
// the bytes of a PostingEntry: u32 document, u16 paragraph, u16 position, little-endian.
// kFirstOnly: the join moves on to the next document after a hit.
class EveryHit {
 public:
  static constexpr bool kFirstOnly = false;
  explicit EveryHit(PostingList& out) : out_(out) {}
  void add(const PostingEntry& hit) { out_.push_back(hit); }
  void add_stored(uint64_t stored) { std::memcpy(static_cast<void*>(&out_.emplace_back()), &stored, 8); }
  void finish() {}

 private:
  PostingList& out_;
};

class FirstHitPerDocument : public EveryHit {
 public:
  static constexpr bool kFirstOnly = true;
  using EveryHit::EveryHit;
};

class HitsPerDocument {
 public:
  static constexpr bool kFirstOnly = false;
  explicit HitsPerDocument(std::vector<DocumentHits>& out) : out_(out) {}
  void add(const PostingEntry& hit) {
    uint64_t stored;
    std::memcpy(&stored, &hit, 8);
    add_stored(stored);
  }
  void add_stored(uint64_t stored) {
    // The document is the low 32 bits; a count of 0 means no document yet.
    if (count_ > 0 && uint32_t(stored) == uint32_t(last_)) {
      last_ = stored;
      ++count_;
      return;
    }
    finish();
    last_ = stored;
    count_ = 1;
  }
  // Hands over the document in hand.
  void finish() {
    if (count_ == 0) return;
    DocumentHits& d = out_.emplace_back();
    std::memcpy(static_cast<void*>(&d.last), &last_, 8);
    d.count = count_;
    count_ = 0;
  }

 private:
  std::vector<DocumentHits>& out_;
  uint64_t last_ = 0;
  uint64_t count_ = 0;
};

// Exact join of any number of lists: a hit starts at s when list i holds s + 2i (one
// paragraph) for every i. Each list in turn seeks to where the current start puts it;
// one that stands beyond moves the start on to what its entry allows. The start only
// grows, so each list is walked once, galloping over what no start can use, and a place
// two lists hold alike (overlapping alternatives, a character twice) is no different
// from any other.
template <class Out>
void join_exact(const std::vector<PostingSpan>& lists, Out& out) {
  const size_t n = lists.size();
  for (const PostingSpan& l : lists)
    if (l.empty()) return;
  constexpr uint64_t kLastParagraph = (uint64_t(1) << 48) - 1;
  std::vector<size_t> at(n, 0);
  uint64_t start = 0;
  size_t i = 0, agreed = 0;
  for (;;) {
    const uint64_t offset = 2 * uint64_t(i);
    if (uint64_t(position_of(start)) + offset > 0xFFFF) {
      // No later start of this paragraph leaves room for character i.
      if (paragraph_of(start) == kLastParagraph) return;
      start = (paragraph_of(start) + 1) << 16;
      agreed = 0;
      continue;
    }
    const uint64_t want = start + offset;
    const PostingSpan& list = lists[i];
    uint64_t found = list.key(at[i]);
    if (found < want) {
      at[i] = step_on(list, at[i], want, found);
      if (at[i] >= list.size()) return;
    }
    if (found == want) {
      if (++agreed == n) {
        out.add(lists[0].entry(at[0]));
        if constexpr (Out::kFirstOnly) {
          if (start >> 32 == UINT32_MAX) return;
          start = ((start >> 32) + 1) << 32;  // the next document's first place
        } else {
          if (start == ~uint64_t(0)) return;
          ++start;  // carries into the next paragraph after position 0xFFFF
        }
        agreed = 0;
      }
    } else if (uint64_t(position_of(found)) >= offset) {
      start = found - offset;
      agreed = 1;
    } else {
      start = paragraph_of(found) << 16;  // too near the paragraph's start for character i
      agreed = 0;
    }
    i = i + 1 == n ? 0 : i + 1;
  }
}

// The exact join of two lists, with the two current entries in registers.
// A hit is tested on the stored form (document, paragraph and position 2 further on: the
// second entry is the first plus 2 in its position field), so the entries of a run of
// hits are never reordered into keys; a hit is copied as stored (the bytes of a
// PostingEntry). Each list moves on up to where the other's entry would pair with it.
// Each list holds a place at most once (postings_join_spans).
template <class Out>
void join_pair(const PostingSpan& a, const PostingSpan& b, Out& out) {
  constexpr uint64_t kNextPosition = uint64_t(2) << 48;
  constexpr uint64_t kLastPosition = 0xFFFD;
  auto stored = [](const PostingSpan& l, size_t i) {
    uint64_t v;
    std::memcpy(&v, l.data + i * 8, 8);
    return v;
  };
  const size_t na = a.size(), nb = b.size();
  if (na == 0 || nb == 0) return;
  size_t i = 0, j = 0;
  uint64_t ra = stored(a, 0), rb = stored(b, 0);
  for (;;) {
    if (rb == ra + kNextPosition && (ra >> 48) <= kLastPosition) {
      out.add_stored(ra);
      if constexpr (Out::kFirstOnly) {
        // Both lists on to the next document (the document is the low 32 bits).
        if (uint32_t(ra) == UINT32_MAX) return;
        // A document's other entries are mostly a few: stepped over, more galloped.
        const uint64_t next = (uint64_t(uint32_t(ra)) + 1) << 32;
        uint64_t found = 0;
        i = step_on(a, i, next, found);
        j = step_on(b, j, next, found);
        if (i >= na || j >= nb) return;
        ra = stored(a, i);
        rb = stored(b, j);
        continue;
      }
      if (++i >= na || ++j >= nb) return;
      ra = stored(a, i);
      rb = stored(b, j);
      continue;
    }
    uint64_t ka = a.key(i), kb = b.key(j);
    if (kb < ka + 2) {
      // (Past position 0xFFFD, ka + 2 is a place of the next paragraph that no entry of
      // the first list pairs with: the second list skips nothing it needs. At the very
      // last key ka + 2 wraps and the first list moves on instead.)
      j = step_on(b, j, ka + 2, kb);
      if (j >= nb) return;
      rb = stored(b, j);
    } else {
      // The second list stands beyond ka + 2: the first moves on to where it would pair
      // with that entry, or to that paragraph's start.
      const uint64_t target = position_of(kb) >= 2 ? kb - 2 : kb & ~uint64_t(0xFFFF);
      i = step_on(a, i, target, ka);
      if (i >= na) return;
      ra = stored(a, i);
    }
  }
}

// The k-th smallest of the first count values (1 <= k <= count), which it reorders: an
// insertion sort, as the values are few (one per character of a word).
template <class T>
T kth_smallest(T* values, size_t count, size_t k) {
  for (size_t i = 1; i < count; ++i)
    for (size_t j = i; j > 0 && values[j] < values[j - 1]; --j) std::swap(values[j], values[j - 1]);
  return values[k - 1];
}

// The fault-tolerant hits of one paragraph. The positions of each list's entries in the
// paragraph are copied out (list i: positions_[begin_[i], end_[i])); a hit starts at
// every position p where some list i holds p and needed characters, i first, stand at
// strictly increasing positions in word order within span bytes of p.
class TolerantParagraph {
 public:
  TolerantParagraph(size_t n, size_t needed, int span)
      : n_(n), needed_(needed), span_(span), begin_(n), end_(n), at_(n), best_(needed + 1), near_(n) {}

  template <class Out>
  void scan(const std::vector<PostingSpan>& lists, uint64_t paragraph, const std::vector<size_t>& from,
            const std::vector<size_t>& to, Out& out) {
    positions_.clear();
    for (size_t i = 0; i < n_; ++i) {
      begin_[i] = at_[i] = positions_.size();
      for (size_t e = from[i]; e < to[i]; ++e) positions_.push_back(position_of(lists[i].key(e)));
      end_[i] = positions_.size();
    }
    const PostingEntry place{uint32_t(paragraph >> 16), uint16_t(paragraph), 0};
    int p = 0;
    for (;;) {
      // Every list on to its first position at p or beyond; how many reach p + span.
      size_t reach = 0, left = 0;
      int next = 0x10000;
      for (size_t i = 0; i < n_; ++i) {
        size_t e = at_[i];
        while (e < end_[i] && positions_[e] < p) ++e;
        at_[i] = e;
        if (e >= end_[i]) continue;
        const int q = positions_[e];
        near_[left++] = q;
        next = std::min(next, q);
        reach += q <= p + span_ ? 1 : 0;
      }
      if (left < needed_) return;
      if (next > p) {
        p = next;  // the first place of the paragraph from p on
        continue;
      }
      if (reach < needed_) {
        // No hit starts before span bytes ahead of the needed-th nearest list.
        p = kth_smallest(near_.data(), left, needed_) - span_;
        continue;
      }
      for (size_t s = 0; s < n_; ++s) {
        if (at_[s] < end_[s] && positions_[at_[s]] == p && chain_from(s, p)) {
          PostingEntry hit = place;
          hit.position = uint16_t(p);
          out.add(hit);
          break;
        }
      }
      ++p;
    }
  }

 private:
  // Whether a chain of needed characters starts with character s at p. best_[L]: the
  // smallest last position of a chain of L characters among those taken so far (a chain
  // ending earlier leaves every later choice open that one ending later does).
  bool chain_from(size_t s, int p) {
    constexpr int kNone = 0x20000;
    std::fill(best_.begin(), best_.end(), kNone);
    best_[1] = p;
    size_t longest = 1;
    const int last = p + span_;
    for (size_t c = s + 1; c < n_ && longest + (n_ - c) >= needed_; ++c) {
      for (size_t length = std::min(longest, needed_ - 1); length >= 1; --length) {
        const int after = best_[length];
        if (after == kNone) continue;
        size_t e = at_[c];
        while (e < end_[c] && positions_[e] <= after) ++e;
        if (e >= end_[c]) continue;
        const int q = positions_[e];
        if (q > last) continue;
        if (q < best_[length + 1]) best_[length + 1] = q;
        longest = std::max(longest, length + 1);
      }
      if (longest >= needed_) return true;
    }
    return longest >= needed_;
  }

  const size_t n_;
  const size_t needed_;
  const int span_;
  std::vector<int> positions_;
  std::vector<size_t> begin_, end_, at_;
  std::vector<int> best_;
  std::vector<int> near_;
};

// Fault-tolerant join: paragraph by paragraph, only where at least needed lists have
// entries, each such paragraph scanned whole (TolerantParagraph).
template <class Out>
void join_tolerant(const std::vector<PostingSpan>& lists, Out& out) {
  const size_t n = lists.size();
  const size_t needed = n - size_t(character_tolerance(n));
  if (needed == 0) return;
  const int span = int(4 * n) - 2;
  constexpr uint64_t kLastParagraph = (uint64_t(1) << 48) - 1;
  std::vector<size_t> at(n, 0), to(n, 0);
  std::vector<uint64_t> paragraphs(n);
  TolerantParagraph scanner(n, needed, span);
  for (;;) {
    size_t count = 0;
    for (size_t i = 0; i < n; ++i)
      if (at[i] < lists[i].size()) paragraphs[count++] = paragraph_of(lists[i].key(at[i]));
    if (count < needed) return;
    const uint64_t paragraph = kth_smallest(paragraphs.data(), count, needed);
    size_t here = 0;
    for (size_t i = 0; i < n; ++i) {
      at[i] = gallop(lists[i], at[i], paragraph << 16);
      to[i] = at[i];
      if (at[i] >= lists[i].size() || paragraph_of(lists[i].key(at[i])) != paragraph) continue;
      ++here;
      to[i] = paragraph == kLastParagraph ? lists[i].size() : gallop(lists[i], at[i], (paragraph + 1) << 16);
    }
    if (here < needed) continue;  // the needed-th smallest paragraph now lies further on
    scanner.scan(lists, paragraph, at, to, out);
    if (paragraph == kLastParagraph) return;
    for (size_t i = 0; i < n; ++i) at[i] = to[i];
  }
}

}  // namespace

int character_tolerance(size_t n) { return n < kCharacterTolerance.size() ? kCharacterTolerance[n] : 3; }

PostingList postings_union(PostingList a, PostingList b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  PostingList out;
  out.reserve(a.size() + b.size());
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    int c = posting_compare(a[i], b[j]);
    if (c < 0) {
      out.push_back(a[i++]);
    } else if (c > 0) {
      out.push_back(b[j++]);
    } else {
      out.push_back(a[i++]);
      out.push_back(b[j++]);
    }
  }
  out.insert(out.end(), a.begin() + long(i), a.end());
  out.insert(out.end(), b.begin() + long(j), b.end());
  return out;
}

namespace {

// Reads a whole decimal number at k[i]; false when no digit stands there. Values are
// capped so that an overlong number stays out of range instead of wrapping.
bool read_number(std::string_view k, size_t& i, uint32_t& value) {
  size_t start = i;
  uint64_t v = 0;
  while (i < k.size() && k[i] >= '0' && k[i] <= '9') {
    if (v < 1000000) v = v * 10 + uint64_t(k[i] - '0');
    ++i;
  }
  value = uint32_t(v);
  return i > start;
}

bool in_range(uint32_t v) { return v >= 1 && v <= 65535; }

}  // namespace

ParagraphFilter::ParagraphFilter(std::string_view k) : active_(!k.empty()), marks_(65536, false) {
  size_t i = 0;
  while (i < k.size()) {
    while (i < k.size() && k[i] == ',') ++i;
    if (i >= k.size()) break;
    uint32_t a = 0;
    if (read_number(k, i, a)) {
      if (i < k.size() && k[i] == '~') {
        ++i;
        uint32_t b = 0;
        if (!read_number(k, i, b)) {
          if (in_range(a)) open_start_ = a - 1;
        } else if (in_range(a) && in_range(b) && b - 1 <= open_start_ && a - 1 < b) {
          for (uint32_t p = a - 1; p <= b - 1; ++p) marks_[p] = true;
        }
      } else if (in_range(a)) {
        marks_[a - 1] = true;
      }
    }
    // Anything else up to the next comma is not part of an item.
    while (i < k.size() && k[i] != ',') ++i;
  }
}

size_t postings_filter_paragraphs(PostingList& list, const ParagraphFilter& filter) {
  if (!filter.active()) return list.size();
  std::erase_if(list, [&](const PostingEntry& e) { return !filter.passes(e.paragraph); });
  return list.size();
}

void postings_restrict_to_shortest(std::vector<PostingList>& lists) {
  if (lists.size() < 2) return;
  size_t s = 0;
  for (size_t i = 1; i < lists.size(); ++i)
    if (lists[i].size() < lists[s].size()) s = i;
  const PostingList& shortest = lists[s];
  for (size_t l = 0; l < lists.size(); ++l) {
    if (l == s) continue;
    PostingList& list = lists[l];
    size_t read = 0, kept = 0;
    for (const PostingEntry& e : shortest) {
      while (read < list.size() && paragraph_compare(list[read], e) < 0) ++read;
      while (read < list.size() && paragraph_compare(list[read], e) == 0) list[kept++] = list[read++];
      if (read >= list.size()) break;
    }
    list.resize(kept);
  }
}

PostingList postings_join_characters(const std::vector<PostingList>& lists, bool fault_tolerant) {
  std::vector<PostingSpan> spans;
  spans.reserve(lists.size());
  for (const PostingList& l : lists) spans.push_back(PostingSpan::of(l));
  PostingList out;
  postings_join_spans(spans, fault_tolerant, out);
  return out;
}

namespace {

template <class Out>
void join_spans(const std::vector<PostingSpan>& lists, bool fault_tolerant, Out& out) {
  if (lists.empty()) return;
  if (fault_tolerant) {
    join_tolerant(lists, out);
    return;
  }
  // Two lists step side by side (a few entries one by one, then galloping, which serves
  // lists of any sizes); more lists each seek where the current start puts them.
  if (lists.size() == 2) {
    join_pair(lists[0], lists[1], out);
    return;
  }
  join_exact(lists, out);
}

}  // namespace

void postings_join_spans(const std::vector<PostingSpan>& lists, bool fault_tolerant, PostingList& out) {
  EveryHit sink(out);
  join_spans(lists, fault_tolerant, sink);
}

void postings_join_first_hits(const std::vector<PostingSpan>& lists, PostingList& out) {
  FirstHitPerDocument sink(out);
  join_spans(lists, false, sink);
}

void postings_join_documents(const std::vector<PostingSpan>& lists, bool fault_tolerant,
                             std::vector<DocumentHits>& out) {
  HitsPerDocument sink(out);
  join_spans(lists, fault_tolerant, sink);
  sink.finish();
}

size_t postings_seek(PostingSpan list, size_t from, uint64_t key) { return gallop(list, from, key); }

size_t postings_document_end(PostingSpan list, size_t from) {
  const uint64_t key = list.key(from);
  if (key >> 32 == UINT32_MAX) return list.size();
  return gallop_on(list, from, (key | 0xFFFFFFFFu) + 1);
}

PostingSpan postings_within(PostingSpan list, DocumentRange range) {
  if (range.whole() || list.empty()) return list;
  const auto [begin, end] = postings_range_bounds(
      list.size(), [&](size_t from, uint64_t key) { return gallop(list, from, key); }, list.data, range);
  return PostingSpan{list.data + begin * 8, end - begin};
}

void postings_append_documents(PostingSpan list, const DocumentSet& documents, PostingList& out) {
  size_t at = 0;
  for (const uint32_t document : documents) {
    const uint64_t first = uint64_t(document) << 32;
    // Gallop to the first entry of the document, then search the last step.
    size_t step = 1, low = at;
    while (low + step < list.size() && list.key(low + step) < first) {
      low += step;
      step *= 2;
    }
    size_t high = std::min(low + step, list.size());
    while (low < high) {
      const size_t mid = low + (high - low) / 2;
      if (list.key(mid) < first) low = mid + 1; else high = mid;
    }
    at = low;
    if (at == list.size()) return;
    for (; at < list.size() && list.key(at) >> 32 == document; ++at) out.push_back(list.entry(at));
  }
}

}  // namespace qm
