// Per-database search of the words of a query (see database_search.h).
#include "searcher/database_search.h"

#include <algorithm>
#include <iterator>
#include <malloc.h>
#include <new>
#include <utility>

#include "common/files.h"
#include "common/strings.h"
#include "index/index_format.h"
#include "searcher/english_match.h"
#include "searcher/expression_walk.h"
#include "searcher/keyword_cache.h"
#include "searcher/list_reader.h"
#include "searcher/page_populate.h"
#include "searcher/postings.h"

namespace qm {
namespace {

// A run holds about options.run_postings postings of the largest list a search reads, so
// a search of frequent words holds about that many postings and hit records at a time,
// not one per posting of the database. Runs are few enough that looking the words up
// again for each costs little.
constexpr uint64_t kMostRuns = 64;

// The runs of documents a search over lists of at most largest entries is split into:
// equal shares of the documents, the last taking every document left.
struct DocumentRuns {
  uint64_t count = 1;
  uint64_t width = 0;

  // A set without documents (the lexicon's, which has no cross.db) is one run.
  DocumentRuns(uint64_t largest, uint32_t documents, const SearchOptions& options) {
    const uint64_t per_run = std::max<uint64_t>(options.run_postings, 1);
    if (documents > 0) count = std::clamp<uint64_t>((largest + per_run - 1) / per_run, 1, kMostRuns);
    width = (uint64_t(documents) + count) / count;
  }
  DocumentRange run(uint64_t r, RunCursors* cursors) const {
    DocumentRange range;
    range.cursors = cursors;
    range.first = uint32_t(std::min<uint64_t>(r * width, UINT32_MAX));
    if (r + 1 < count) range.end = (r + 1) * width;
    return range;
  }
};

// Runs allocate and free buffers of about the same sizes one run after another. The heap
// keeps them between runs: large buffers come from the heap rather than mappings of
// their own, and freed memory is not handed back to the kernel, which would fault the
// same pages in again in the next run (about half the page faults of a boolean query
// over frequent words). Peak memory stays that of one run.
void keep_heap_between_runs() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

HitRecord hit_of(const PostingEntry& e, uint16_t database, bool english) {
  HitRecord h;
  h.database = database;
  h.document = e.document;
  h.paragraph = e.paragraph;
  h.position = english ? kNoPosition : e.position;
  h.score = 1;
  h.hit_count = 1;
  return h;
}

HitList hits_from_postings(const PostingList& postings, uint16_t database, bool english) {
  // Every record made at once from one pattern, then the fields of each hit written in.
  HitList hits;
  pages_reserve_more(hits, postings.size());
  hits.assign(postings.size(), hit_of(PostingEntry{}, database, english));
  HitRecord* h = hits.data();
  if (english) {
    for (const PostingEntry& e : postings) {
      h->document = e.document;
      h->paragraph = e.paragraph;
      ++h;
    }
  } else {
    for (const PostingEntry& e : postings) {
      h->document = e.document;
      h->paragraph = e.paragraph;
      h->position = e.position;
      ++h;
    }
  }
  return hits;
}

// The record of a document whose hits are postings: document_record of its last
// posting's hit, scored by the number of hits, as hits_collapse_documents makes it of
// their records.
HitRecord document_of_postings(const PostingEntry& last, uint64_t hits, uint16_t database, bool english) {
  return document_record(hit_of(last, database, english), hits);
}

// One record per document, made from postings in order (document_of_postings). Saves a
// record per hit when nothing but the documents is wanted.
class DocumentRecords {
 public:
  DocumentRecords(uint16_t database, bool english) : database_(database), english_(english) {}
  // Room for n records at once (see documents_from_list).
  void reserve(size_t n) { hits_.reserve(n); }
  void add(const PostingEntry& e) {
    if (count_ > 0 && e.document != last_.document) flush();
    ahead_.step();
    last_ = e;
    ++count_;
  }
  HitList take() {
    flush();
    return std::move(hits_);
  }

 private:
  void flush() {
    if (count_ == 0) return;
    hits_.push_back(document_of_postings(last_, count_, database_, english_));
    count_ = 0;
  }
  uint16_t database_;
  bool english_;
  PostingEntry last_{};
  uint64_t count_ = 0;
  HitList hits_;
  PagesAhead<HitRecord> ahead_{hits_};
};

// The records DocumentRecords makes of the entries of a list whose paragraph passes the
// filter. Without a filter each document's entries are skipped over in one go (a seek):
// its record is its last entry, scored by their number. A list read from eindex.db
// through a window costs the copy of its blocks instead of mapping its pages, and a
// document of many entries is skipped over by a seek, which reads little of what lies
// between. documents: how many the set holds, to make room for the records at once.
HitList documents_from_list(ListReader& list, uint16_t database, bool english, const ParagraphFilter& filter,
                            size_t documents) {
  if (filter.active()) {
    DocumentRecords records(database, english);
    for (size_t e = 0; e < list.size(); ++e) {
      const uint64_t key = list.key(e);
      if (e >= list.size()) break;  // a read failed: the list ends there (reported)
      const PostingEntry entry = posting_of_key(key);
      if (filter.passes(entry.paragraph)) records.add(entry);
    }
    return records.take();
  }
  // Room made at once for as many records as there can be is only address space: the
  // pages the records fill are all they cost, where growing the vector would fill each
  // page of every smaller copy on the way.
  HitList hits;
  hits.reserve(std::min(list.size(), documents));
  PagesAhead<HitRecord> ahead(hits);
  for (size_t at = 0; at < list.size();) {
    ahead.step();
    const uint64_t first = list.key(at);
    if (at >= list.size()) break;
    const size_t end = first >> 32 == UINT32_MAX ? list.size() : list.seek(at + 1, (first | 0xFFFFFFFFu) + 1);
    const uint64_t last = list.key(end - 1);
    if (end - 1 >= list.size()) break;
    hits.push_back(document_of_postings(posting_of_key(last), end - at, database, english));
    at = end;
  }
  return hits;
}

// The same for a join's hits, whose documents mostly hold one or two: one by one.
HitList documents_from_postings(const PostingList& postings, uint16_t database, bool english, size_t documents) {
  DocumentRecords records(database, english);
  records.reserve(std::min(postings.size(), documents));
  for (const PostingEntry& e : postings) records.add(e);
  return records.take();
}

// The records of a join that kept per document its last hit and their number.
HitList documents_from_tally(const std::vector<DocumentHits>& documents, uint16_t database, bool english) {
  HitList hits;
  pages_reserve_more(hits, documents.size());
  for (const DocumentHits& d : documents) hits.push_back(document_of_postings(d.last, d.count, database, english));
  return hits;
}

// The postings of a Chinese word's characters, one list per position: their part within
// a range of documents (or whole) read from cindex.db into a buffer; a position with
// several alternatives found gets the union of their lists, decoded into a buffer; lists
// kept to given documents are copied into buffers too.
struct CharacterLists {
  std::vector<PostingSpan> lists;
  std::vector<PostingBuffer> parts;
  std::vector<PostingList> unions;
  std::vector<PostingList> kept;
};

// Adds the list of character code to position i; false when the index cannot be read.
bool add_character_list(IndexFileSet& set, uint16_t code, size_t i, DocumentRange range, SearchStats* stats,
                        CharacterLists& out) {
  auto lead = static_cast<unsigned char>(code >> 8);
  auto trail = static_cast<unsigned char>(code & 0xFF);
  if (!big5_is_pair(lead, trail)) return true;
  CharHashRecord record;
  if (!set.read_char_hash(index_format::char_slot(lead, trail), record)) return false;
  if (record.count == 0) return true;
  // The list's place in the mapping (checked, not read) names it among the runs' cursors.
  std::string_view bytes;
  if (!set.view_char_postings(record.offset, record.count, bytes)) return false;
  const auto* stored = reinterpret_cast<const unsigned char*>(bytes.data());
  PostingBuffer part;
  if (!read_list_part(set, IndexFile::CharIndex, record.offset, record.count, stored, range, part)) return false;
  const PostingSpan span = part.span();
  if (stats) stats->postings_read += span.size();
  if (span.empty()) return true;
  PostingSpan& list = out.lists[i];
  PostingList& united = out.unions[i];
  if (list.empty()) {
    out.parts[i] = std::move(part);
    list = out.parts[i].span();
    return true;
  }
  if (united.empty()) {
    united.reserve(list.size() + span.size());
    for (size_t e = 0; e < list.size(); ++e) united.push_back(list.entry(e));
  }
  PostingList alternative(span.size());
  for (size_t e = 0; e < span.size(); ++e) alternative[e] = span.entry(e);
  united = postings_union(std::move(united), std::move(alternative));
  list = PostingSpan::of(united);
  return true;
}

// The lists of the word's first n positions; false when the index cannot be read.
bool read_character_lists(IndexFileSet& set, const CharacterSlots& word, size_t n, DocumentRange range,
                          SearchStats* stats, CharacterLists& out) {
  out.lists.resize(n);
  out.parts.resize(n);
  out.unions.resize(n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t c = 0; c < word[i].size(); ++c) {
      const uint16_t code = word[i][c];
      // A code named twice adds nothing: the joins take each place of a list once.
      if (std::find(word[i].begin(), word[i].begin() + long(c), code) != word[i].begin() + long(c)) continue;
      if (!add_character_list(set, code, i, range, stats, out)) return false;
    }
  }
  return true;
}

// Keeps the lists to the given documents: a word is found within one paragraph, so the
// hits in those documents are the same. Worth it only when the documents are few against
// the shortest list: copying many costs more than joining the lists whole.
void keep_to_documents(const DocumentSet& documents, CharacterLists& out) {
  size_t shortest = SIZE_MAX;
  for (const PostingSpan& l : out.lists)
    if (!l.empty()) shortest = std::min(shortest, l.size());
  if (documents.size() * 256 >= shortest) return;
  out.kept.resize(out.lists.size());
  for (size_t i = 0; i < out.lists.size(); ++i) {
    postings_append_documents(out.lists[i], documents, out.kept[i]);
    out.lists[i] = PostingSpan::of(out.kept[i]);
  }
}

// The hits (or documents, per_document) of a word of several characters: its lists
// joined as the options say.
HitList join_character_lists(IndexFileSet& set, uint16_t database, const std::vector<PostingSpan>& lists,
                             const SearchOptions& options, const SearchHooks& hooks, const ParagraphFilter& filter,
                             bool per_document) {
  const bool tolerant = options.flags.fault_tolerant;
  const bool boundary = !tolerant && options.flags.word_boundary && hooks.word_boundary;
  // An exact hit takes one entry of every list: the shortest list sizes the room reserved
  // below for hits or documents (room never written to is never touched; a tolerant join
  // that needs more grows it).
  size_t shortest = SIZE_MAX;
  for (const PostingSpan& l : lists) shortest = std::min(shortest, l.size());
  if (per_document && !filter.active() && !boundary && !tolerant && options.records_on_demand) {
    // Only the documents are wanted now: the first hit of each is enough, and its
    // record is left pending.
    PostingList first;
    pages_reserve_more(first, std::min<size_t>(shortest, set.document_count()));
    postings_join_first_hits(lists, first);
    HitList hits;
    pages_reserve_more(hits, first.size());
    hits.assign(first.size(), hit_of(PostingEntry{}, database, false));
    for (size_t k = 0; k < first.size(); ++k) {
      hits[k].document = first[k].document;
      hits[k].score = 0;
    }
    return hits;
  }
  if (per_document && !filter.active() && !boundary) {
    // Nothing looks at the single hits: the join keeps per document only what its record
    // takes, without a list of every hit.
    std::vector<DocumentHits> documents;
    pages_reserve_more(documents, std::min<size_t>(shortest, set.document_count()));
    postings_join_documents(lists, tolerant, documents);
    return documents_from_tally(documents, database, false);
  }
  PostingList found;
  if (!tolerant) found.reserve(shortest);  // saves growing the vector hit by hit
  postings_join_spans(lists, tolerant, found);
  if (filter.active()) postings_filter_paragraphs(found, filter);
  if (boundary) hooks.word_boundary(set, lists.size(), found);
  return per_document ? documents_from_postings(found, database, false, set.document_count()) : hits_from_postings(found, database, false);
}

// search_chinese_word within a range of documents, the word's first n positions.
HitList search_chinese_range(IndexFileSet& set, uint16_t database, const CharacterSlots& word, size_t n,
                             const SearchOptions& options, const SearchHooks& hooks, SearchStats* stats,
                             const DocumentSet* documents, bool per_document, DocumentRange range) {
  CharacterLists read;
  if (!read_character_lists(set, word, n, range, stats, read)) return {};
  if (documents) keep_to_documents(*documents, read);
  const std::vector<PostingSpan>& lists = read.lists;

  const bool tolerant = options.flags.fault_tolerant;
  size_t empty = 0;
  for (const PostingSpan& l : lists) empty += l.empty() ? 1 : 0;
  if (empty > size_t(tolerant ? character_tolerance(n) : 0)) return {};

  const ParagraphFilter filter = options.paragraphs.empty() ? ParagraphFilter() : ParagraphFilter(options.paragraphs);
  if (n == 1 && per_document) {
    ListReader list(lists[0]);
    return documents_from_list(list, database, false, filter, set.document_count());
  }
  if (n == 1) {
    // Every entry is a hit: straight into records.
    HitList hits;
    hits.reserve(lists[0].size());
    for (size_t e = 0; e < lists[0].size(); ++e) {
      const PostingEntry entry = lists[0].entry(e);
      if (filter.passes(entry.paragraph)) hits.push_back(hit_of(entry, database, false));
    }
    return hits;
  }
  return join_character_lists(set, database, lists, options, hooks, filter, per_document);
}

// The entries of the shortest of the word's position lists (what an exact search of it
// starts from), or of the longest (largest: what reading them all holds at once).
uint64_t chinese_word_size(IndexFileSet& set, const CharacterSlots& word, bool largest = false) {
  uint64_t smallest = UINT64_MAX, most = 0;
  for (size_t i = 0; i < word.size() && i < kChineseWordCharacters && !word[i].empty(); ++i) {
    uint64_t size = 0;
    for (uint16_t code : word[i]) {
      auto lead = static_cast<unsigned char>(code >> 8);
      auto trail = static_cast<unsigned char>(code & 0xFF);
      CharHashRecord record;
      if (big5_is_pair(lead, trail) && set.read_char_hash(index_format::char_slot(lead, trail), record))
        size += record.count;
    }
    smallest = std::min(smallest, size);
    most = std::max(most, size);
  }
  if (largest) return most;
  return smallest == UINT64_MAX ? 0 : smallest;
}

}  // namespace

HitList search_chinese_word(IndexFileSet& set, uint16_t database, const CharacterSlots& word,
                            const SearchOptions& options, const SearchHooks& hooks, SearchStats* stats,
                            const DocumentSet* documents, bool per_document, DocumentRange range) {
  size_t n = 0;
  while (n < word.size() && n < kChineseWordCharacters && !word[n].empty()) ++n;
  if (n == 0) return {};
  if (!range.whole())
    return search_chinese_range(set, database, word, n, options, hooks, stats, documents, per_document, range);
  // The whole lists are read run by run of documents, as a query of several words is: a
  // word of common characters holds one run's part of its lists at a time, however long
  // they grow with the database.
  const DocumentRuns runs(chinese_word_size(set, word, true), set.document_count(), options);
  if (runs.count > 1) keep_heap_between_runs();
  RunCursors cursors;
  HitList hits;
  for (uint64_t r = 0; r < runs.count; ++r) {
    HitList part = search_chinese_range(set, database, word, n, options, hooks, stats, documents, per_document,
                                        runs.count > 1 ? runs.run(r, &cursors) : range);
    if (hits.empty()) {
      hits = std::move(part);
    } else {
      pages_reserve_more(hits, part.size());
      hits.insert(hits.end(), part.begin(), part.end());
    }
  }
  return hits;
}

HitList search_english_word(IndexFileSet& set, uint16_t database, std::string_view word,
                            const SearchOptions& options, SearchStats* stats, const DocumentSet* documents,
                            bool per_document, DocumentRange range, EnglishLookups* lookups) {
  uint64_t offset = 0;
  size_t count = 0;
  if (per_document && !documents && range.whole() &&
      english_lone_word_list(set, word, options.flags.fault_tolerant, options.match_rate, offset, count,
                             stats ? &stats->postings_read : nullptr)) {
    // One word's list read through a window, straight into document records.
    const ParagraphFilter filter =
        options.paragraphs.empty() ? ParagraphFilter() : ParagraphFilter(options.paragraphs);
    ListReader list(set, IndexFile::WordIndex, offset, count);
    return documents_from_list(list, database, true, filter, set.document_count());
  }
  // Only the documents are wanted now (records on demand): a phrase with long lists is
  // walked to the first hit of each document, and the records are left pending. What
  // that saves grows with the lists; filling in the page's records costs the same
  // whatever their length (the words looked up again, a walk per record shown), so
  // short lists are walked whole. A paragraph filter needs every hit.
  const bool pending = per_document && options.records_on_demand && options.paragraphs.empty() &&
                       english_phrase_size(set, word, options.flags.fault_tolerant, options.match_rate, lookups) >=
                           options.phrase_first_hits_from;
  PostingList found = english_phrase_postings(set, word, options.flags.fault_tolerant, options.match_rate,
                                              options.precision, stats ? &stats->postings_read : nullptr, documents,
                                              range, lookups, pending);
  if (!options.paragraphs.empty()) postings_filter_paragraphs(found, ParagraphFilter(options.paragraphs));
  if (!per_document) return hits_from_postings(found, database, true);
  HitList hits = documents_from_postings(found, database, true, set.document_count());
  if (pending)
    for (HitRecord& h : hits) h.score = 0;
  return hits;
}

namespace {

// The documents of one database that a term's hits can reach the result from: the
// expression walked over document sets, a term not searched yet standing for every
// document, each operator keeping the documents its reach says (query_operators.h).
struct ReachableDocuments {
  bool every = false;
  DocumentSet documents;
};

ReachableDocuments reachable_combine(ReachableDocuments left, ReachableDocuments right, const QueryTerm& op) {
  switch (op.op->reach) {
    case QueryReach::Left:
      return left;
    case QueryReach::Both: {
      if (left.every) return right;
      if (right.every) return left;
      DocumentSet both;
      std::set_intersection(left.documents.begin(), left.documents.end(), right.documents.begin(),
                            right.documents.end(), std::back_inserter(both));
      return {false, std::move(both)};
    }
    case QueryReach::Either:
      break;
  }
  if (left.every || right.every) return {true, {}};
  DocumentSet either;
  std::set_union(left.documents.begin(), left.documents.end(), right.documents.begin(), right.documents.end(),
                 std::back_inserter(either));
  return {false, std::move(either)};
}

DocumentSet documents_of(const HitList& hits) {
  DocumentSet documents;
  for (const HitRecord& h : hits)
    if (documents.empty() || documents.back() != h.document) documents.push_back(h.document);
  return documents;
}

// The words of a term table and how each database is searched for them.
class WordSearch {
 public:
  // documents_only: every word is searched into one record per document, left pending
  // where it can be (search_documents).
  WordSearch(const QueryTermTable& table, const HomophoneSlots& slots, const SearchOptions& options,
             const SearchHooks& hooks, SearchStats* stats, bool for_evaluation, bool documents_only = false)
      : table_(table), options_(options), unfiltered_(options), pending_(options), hooks_(hooks), stats_(stats),
        word_of_(table.terms.size(), nullptr) {
    unfiltered_.paragraphs.clear();
    unfiltered_.flags.word_boundary = false;
    pending_.records_on_demand = true;
    if (slots.empty()) plain_ = homophone_slots_plain(table);
    const HomophoneSlots& word_slots = slots.empty() ? plain_ : slots;
    // The words to search, in table order, with their homophone slots (every Chinese word
    // moves the slot cursor, searched or not).
    size_t chinese = 0;
    for (size_t k = 0; k < table.terms.size(); ++k) {
      const QueryTerm& term = table.terms[k];
      narrowing_ = narrowing_ || (term.is_binary() && term.op->reach != QueryReach::Either);
      if (!term.is_word() || term.text.empty()) continue;
      words_.push_back(k);
      if (term.is_chinese()) {
        if (chinese < word_slots.size()) word_of_[k] = &word_slots[chinese];
        ++chinese;
      }
    }
    // A lone word (brackets aside) becomes one record per document in the evaluation, so
    // with nothing to combine it is searched straight into those records. Cached hits are
    // whole lists.
    lone_word_ = for_evaluation && words_.size() == 1 && !options.cache_enabled;
    for (const QueryTerm& term : table.terms)
      if (term.is_binary()) lone_word_ = false;
    // A word that is the right side of "-" (an operator whose result keeps its left side's
    // documents) and nothing else only takes documents away:
    // one record per document gives the evaluation the same result.
    documents_only_.assign(table.terms.size(), documents_only ? 1 : 0);
    if (for_evaluation && !options.cache_enabled && !documents_only) {
      struct Operand {
        long term = -1;  // the word term this operand is, or -1 for a combination
      };
      expression_walk<Operand>(
          table, [](size_t k) { return Operand{long(k)}; },
          [&](Operand, Operand right, const QueryTerm& op) {
            if (op.op->reach == QueryReach::Left && right.term >= 0) documents_only_[size_t(right.term)] = 1;
            return Operand{};
          });
    }
  }

  size_t word_count() const { return words_.size(); }

  // What searching each word costs in the open set (the list its search starts from),
  // by term index.
  std::vector<uint64_t> sizes(IndexFileSet& set) {
    std::vector<uint64_t> size(table_.terms.size(), 0);
    for (size_t k : words_) {
      const QueryTerm& term = table_.terms[k];
      if (term.is_chinese()) {
        size[k] = word_of_[k] ? chinese_word_size(set, *word_of_[k]) : 0;
      } else if (is_alnum_ascii(static_cast<unsigned char>(term.text[0]))) {
        size[k] = english_phrase_size(set, term.text, options_.flags.fault_tolerant, options_.match_rate,
                                      &lookups_);
      }
    }
    return size;
  }

  // Every operator works document by document, so a term needs searching only in the
  // documents the rest of the expression leaves reachable. The cheapest words go first
  // and keep the others to their documents; the hits that reach the result are the
  // same. Cached hits are whole lists, and phrase databases have their own search.
  bool narrows(const SearchDatabase& db) const { return narrowing_ && !options_.cache_enabled && !db.save_file; }

  std::vector<size_t> order(const std::vector<uint64_t>& size) const {
    std::vector<size_t> order = words_;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return size[a] < size[b]; });
    return order;
  }

  // The words in the order they are searched in the open set of db, the cheapest first
  // where they narrow each other. Starts the set's search: lookups of another set go.
  // size, when given, receives what each word costs (sizes), worked out once for both.
  std::vector<size_t> start_set(IndexFileSet& set, const SearchDatabase& db,
                                std::vector<uint64_t>* size = nullptr) {
    lookups_.clear();
    if (!size) return narrows(db) ? order(sizes(set)) : words_;
    *size = sizes(set);
    return narrows(db) ? order(*size) : words_;
  }

  // Searches the open set of db for every word in order (start_set's), within range,
  // appending to hits.
  void search_set(IndexFileSet& set, const SearchDatabase& db, const std::vector<size_t>& order,
                  DocumentRange range, TermHits& hits) {
    const bool narrow = narrows(db);
    std::vector<char> searched(table_.terms.size(), 0);
    std::vector<DocumentSet> found_documents(table_.terms.size());

    for (size_t at = 0; at < order.size(); ++at) {
      const size_t k = order[at];
      const QueryTerm& term = table_.terms[k];
      const CharacterSlots* word = word_of_[k];

      // A cache file holds the word's hits before the request's paragraph filter (k) and
      // word-boundary check (c=9), which are applied to what is read or found, so that
      // requests differing in those share one file (the desktop's property filter finds
      // it by word and flags). A phrase database's records are whole documents, which the
      // paragraph filter cannot be applied to afterwards: with k it is searched uncached.
      const bool cached = options_.cache_enabled && !(db.save_file && term.is_chinese() && !options_.paragraphs.empty());
      std::string cache_path;
      if (cached) {
        cache_path = keyword_cache_path(options_.cache_dir, db.id, term.text, CacheKind::Plain, options_.flags);
        HitList read;
        if (keyword_cache_read_for(set, cache_path, term.text, read)) {
          if (stats_) ++stats_->cache_reads;
          filter_stored(set, db, term, word, read);
          hits[k].insert(hits[k].end(), read.begin(), read.end());
          continue;
        }
      }
      // A word only taken away by "-" gives documents alone: its records may stay pending.
      const SearchOptions& search_options = cached ? unfiltered_ : documents_only_[k] ? pending_ : options_;

      ReachableDocuments reachable{true, {}};
      if (narrow) {
        reachable = expression_walk<ReachableDocuments>(
            table_,
            [&](size_t t) {
              if (table_.terms[t].is_word() && !table_.terms[t].text.empty() && !searched[t])
                return ReachableDocuments{true, {}};
              return ReachableDocuments{false, found_documents[t]};
            },
            reachable_combine);
      }
      const DocumentSet* documents = reachable.every ? nullptr : &reachable.documents;

      HitList found;
      const bool per_document = lone_word_ || documents_only_[k];
      if (term.is_chinese()) {
        if (db.save_file) {
          if (hooks_.phrase_search && word) found = hooks_.phrase_search(set, db, *word, search_options);
        } else if (word) {
          found = search_chinese_word(set, db.id, *word, search_options, hooks_, stats_, documents, per_document,
                                      range);
        }
      } else if (is_alnum_ascii(static_cast<unsigned char>(term.text[0]))) {
        found = search_english_word(set, db.id, term.text, search_options, stats_, documents, per_document, range,
                                    &lookups_);
      }
      if (narrow && at + 1 < order.size()) {  // the last word's documents narrow nothing
        searched[k] = 1;
        found_documents[k] = documents_of(found);
      }

      // A cache file that cannot be written, or hits of a set replaced meanwhile, stay in
      // memory only.
      if (cached) {
        if (keyword_cache_write_for(set, cache_path, term.text, found) && stats_) ++stats_->cache_writes;
        filter_stored(set, db, term, word, found);
      }
      if (hits[k].empty()) {
        hits[k] = std::move(found);
      } else {
        hits[k].insert(hits[k].end(), found.begin(), found.end());
      }
    }
  }

 private:
  // Applies to a word's hits as a cache file holds them what the request adds: the
  // paragraph filter, and for a Chinese word of a character database the word-boundary
  // check, as search_chinese_word would have.
  void filter_stored(IndexFileSet& set, const SearchDatabase& db, const QueryTerm& term, const CharacterSlots* word,
                     HitList& hits) const {
    if (!options_.paragraphs.empty()) {
      const ParagraphFilter filter(options_.paragraphs);
      std::erase_if(hits, [&](const HitRecord& h) { return !filter.passes(h.paragraph); });
    }
    if (!term.is_chinese() || db.save_file || !word || options_.flags.fault_tolerant ||
        !options_.flags.word_boundary || !hooks_.word_boundary)
      return;
    size_t n = 0;
    while (n < word->size() && n < kChineseWordCharacters && !(*word)[n].empty()) ++n;
    if (n < 2) return;
    PostingList found;
    found.reserve(hits.size());
    for (const HitRecord& h : hits) found.push_back(PostingEntry{h.document, h.paragraph, h.position});
    hooks_.word_boundary(set, n, found);
    hits = hits_from_postings(found, db.id, false);
  }

  const QueryTermTable& table_;
  const SearchOptions& options_;
  SearchOptions unfiltered_;  // options_ without the paragraph filter and word-boundary check
  SearchOptions pending_;     // options_ with records_on_demand
  const SearchHooks& hooks_;
  SearchStats* stats_;
  HomophoneSlots plain_;
  std::vector<size_t> words_;
  std::vector<const CharacterSlots*> word_of_;
  bool narrowing_ = false;  // an operator that can keep a side to the other's documents
  bool lone_word_ = false;
  std::vector<char> documents_only_;  // by term index: searched into one record per document
  EnglishLookups lookups_;  // of the set being searched
};

// Calls search(set, db) for each database in order with its open index set: the
// request's, else one opened here and closed after. A set that cannot be opened is
// skipped; the request's sets keep their read errors (IndexFileSet::failed), those of
// the sets opened here are counted in stats.
template <class Search>
void for_each_open_set(const std::vector<SearchDatabase>& databases, SearchStats* stats, Search&& search) {
  IndexFileSet own;
  for (const SearchDatabase& db : databases) {
    IndexFileSet& set = db.set ? *db.set : own;
    if (!db.set) own.open(db.work_dir, search_index_type(db), false);
    if (set.is_open()) search(set, db);
    if (!db.set && own.failed() && stats) ++stats->read_failures;
    own.close();
  }
}

// The documents of an expression from the documents of its words, by each operator's
// meaning over documents (query_operators.h).
DocumentSet documents_combine(const DocumentSet& left, const DocumentSet& right, const QueryTerm& op) {
  return op.op->documents(left, right);
}

TermHits search_all(const QueryTermTable& table, const HomophoneSlots& slots,
                    const std::vector<SearchDatabase>& databases, const SearchOptions& options,
                    const SearchHooks& hooks, SearchStats* stats, bool for_evaluation) {
  TermHits hits(table.terms.size());
  WordSearch search(table, slots, options, hooks, stats, for_evaluation);
  for_each_open_set(databases, stats, [&](IndexFileSet& set, const SearchDatabase& db) {
    search.search_set(set, db, search.start_set(set, db), DocumentRange{}, hits);
  });
  if (hooks.word_boundary_done) hooks.word_boundary_done();
  return hits;
}

// Searches the open set of db run by run of documents: a run holds about
// options.run_postings postings of the query's largest word list, so a query over
// frequent words holds one run's hits and posting pages at a time. block gets each run's
// term lists, runs in order.
template <class Block>
void search_set_by_runs(WordSearch& search, IndexFileSet& set, const SearchDatabase& db, const QueryTermTable& table,
                        const SearchOptions& options, Block&& block) {
  std::vector<uint64_t> size;
  const std::vector<size_t> order = search.start_set(set, db, &size);
  // English words are looked up once per database.
  const DocumentRuns runs(*std::max_element(size.begin(), size.end()), set.document_count(), options);
  RunCursors cursors;
  for (uint64_t r = 0; r < runs.count; ++r) {
    TermHits hits(table.terms.size());
    search.search_set(set, db, order, runs.run(r, &cursors), hits);
    block(hits);
    // The run's posting pages are done with; the next run reads other pages.
    if (runs.count > 1) set.release_posting_pages();
  }
}

void search_runs(const QueryTermTable& table, const HomophoneSlots& slots,
                 const std::vector<SearchDatabase>& databases, const SearchOptions& options,
                 const SearchHooks& hooks, SearchStats* stats, const std::function<void(TermHits&)>& block) {
  keep_heap_between_runs();
  WordSearch search(table, slots, options, hooks, stats, true);
  for_each_open_set(databases, stats, [&](IndexFileSet& set, const SearchDatabase& db) {
    search_set_by_runs(search, set, db, table, options, block);
  });
  if (hooks.word_boundary_done) hooks.word_boundary_done();
}

}  // namespace

TermHits search_database(const SearchContext& context, bool for_evaluation) {
  return search_all(context.table, context.slots, context.databases, context.options, context.hooks,
                    context.stats, for_evaluation);
}

bool search_documents(const SearchContext& context, HitList& out) {
  const QueryTermTable& table = context.table;
  const std::vector<SearchDatabase>& databases = context.databases;
  const SearchOptions& options = context.options;
  if (!options.records_on_demand || options.cache_enabled) return false;
  size_t words = 0;
  for (const QueryTerm& term : table.terms) {
    words += term.is_word() && !term.text.empty() ? 1 : 0;
    // An operator whose result needs more of the hits than their documents (the paragraph
    // operator needs their paragraphs).
    if (term.is_binary() && !term.op->documents) return false;
  }
  // A lone word is searched straight into one record per document anyway (lone_word_).
  if (words < 2) return false;
  for (size_t d = 0; d < databases.size(); ++d) {
    if (databases[d].save_file) return false;
    if (d > 0 && databases[d - 1].id >= databases[d].id) return false;
  }
  out.clear();
  keep_heap_between_runs();
  WordSearch search(table, context.slots, options, context.hooks, context.stats, true, true);
  for_each_open_set(databases, context.stats, [&](IndexFileSet& set, const SearchDatabase& db) {
    // Run by run, as the evaluation's search, so that the posting pages held stay few.
    search_set_by_runs(search, set, db, table, options, [&](TermHits& lists) {
      const DocumentSet documents = expression_walk<DocumentSet>(
          table, [&](size_t k) { return documents_of(lists[k]); }, documents_combine);
      HitRecord pending;
      pending.database = db.id;
      pending.hit_count = 1;
      pages_reserve_more(out, documents.size());
      for (const uint32_t document : documents) {
        pending.document = document;
        out.push_back(pending);
      }
    });
  });
  if (context.hooks.word_boundary_done) context.hooks.word_boundary_done();
  return true;
}

void search_document_lists(const SearchContext& context, const SearchDatabase& db, IndexFileSet& set,
                           const std::vector<uint32_t>& documents,
                           const std::function<void(uint32_t document, TermHits& lists)>& block) {
  SearchOptions options = context.options;
  options.records_on_demand = false;
  // One search for every document: its English lookups are made once.
  WordSearch search(context.table, context.slots, options, context.hooks, nullptr, true);
  const std::vector<size_t> order = search.start_set(set, db);
  // Documents in ascending order (a page's) seek each list on from the last one instead
  // of from its start, which would touch pages across the whole list for every document.
  RunCursors cursors;
  for (const uint32_t document : documents) {
    TermHits lists(context.table.terms.size());
    search.search_set(set, db, order, DocumentRange{document, uint64_t(document) + 1, &cursors}, lists);
    block(document, lists);
  }
}

bool search_database_runs(const SearchContext& context, const std::function<void(TermHits& lists)>& block) {
  const QueryTermTable& table = context.table;
  const std::vector<SearchDatabase>& databases = context.databases;
  const SearchOptions& options = context.options;
  size_t words = 0;
  for (const QueryTerm& term : table.terms) words += term.is_word() && !term.text.empty() ? 1 : 0;
  if (words < 2 || options.cache_enabled) return false;
  for (size_t d = 0; d < databases.size(); ++d) {
    if (databases[d].save_file) return false;
    if (d > 0 && databases[d - 1].id >= databases[d].id) return false;
  }
  search_runs(table, context.slots, databases, options, context.hooks, context.stats, block);
  return true;
}

}  // namespace qm
