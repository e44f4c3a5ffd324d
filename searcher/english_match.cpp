// English word matching (see english_match.h).
#include "searcher/english_match.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "common/strings.h"
#include "index/index_format.h"

namespace qm {

int bits_similarity(uint32_t a, uint32_t b) {
  uint32_t any = a | b;
  if (any == 0) return 0;
  return int(100 * std::popcount(a & b) / std::popcount(any));
}

int signature_score(const WordSignature& query, const WordSignature& word) {
  int s1 = bits_similarity(query.letters, word.letters);
  int s2 = bits_similarity(query.transitions & kSignatureTransitionMask,
                           word.transitions & kSignatureTransitionMask);
  if (s1 == 100) {
    uint32_t a = signature_length(query), b = signature_length(word);
    uint32_t longer = std::max(a, b);
    if (longer > 0) s1 = int(100 * std::min(a, b) / longer);
  }
  return s1 * s2 / 100 + s1 / 2;
}

int word_similarity(std::string_view a, std::string_view b) {
  return signature_score(word_signature(a), word_signature(b));
}

int phrase_window(int precision) {
  if (precision >= 1) return 51 - precision / 2;
  if (precision < 0) return -51 - precision / 2;
  return 0;
}

const EnglishLookups::Found* EnglishLookups::find(std::string_view word, bool fuzzy, int match_rate) const {
  auto it = found_.find(std::tuple(std::string(word), fuzzy, match_rate));
  return it == found_.end() ? nullptr : &it->second;
}

void EnglishLookups::keep(std::string_view word, bool fuzzy, int match_rate, Found found) {
  found_[std::tuple(std::string(word), fuzzy, match_rate)] = std::move(found);
}

namespace {

struct WordList {
  uint32_t offset = 0, count = 0;
};

bool find_word_lists(IndexFileSet& set, std::string_view word, bool fuzzy, int match_rate,
                     std::vector<WordList>& out);

// The eindex.db lists of the index words matching a query word; false when a file fails.
// Taken from lookups when the word was looked up before, else kept there.
bool english_word_lists(IndexFileSet& set, std::string_view word, bool fuzzy, int match_rate,
                        std::vector<WordList>& out, EnglishLookups* lookups = nullptr) {
  if (word.size() > index_format::kMaxWordLength) word = word.substr(0, index_format::kMaxWordLength);
  if (lookups) {
    if (const EnglishLookups::Found* found = lookups->find(word, fuzzy, match_rate)) {
      out.clear();
      for (const auto& [offset, count] : found->lists) out.push_back(WordList{offset, count});
      return found->complete;
    }
  }
  const bool complete = find_word_lists(set, word, fuzzy, match_rate, out);
  if (lookups) {
    EnglishLookups::Found found;
    found.complete = complete;
    for (const WordList& list : out) found.lists.emplace_back(list.offset, list.count);
    lookups->keep(word, fuzzy, match_rate, std::move(found));
  }
  return complete;
}

bool find_word_lists(IndexFileSet& set, std::string_view word, bool fuzzy, int match_rate,
                     std::vector<WordList>& out) {
  out.clear();
  if (word.empty()) return true;
  const WordSignature query = word_signature(word);
  const int threshold = fuzzy ? match_rate : 100;

  // The words sharing the query's prefix, else every word of the set.
  uint32_t first = 0;
  std::vector<WordSignature> signatures;
  auto prefix = index_load_prefix_signatures(set, word);
  if (prefix && uint64_t(prefix->first) + prefix->count <= set.word_count()) {
    first = prefix->first;
    signatures = std::move(prefix->signatures);
  } else if (!set.read_word_signatures(0, set.word_count(), signatures)) {
    return false;
  }

  WordHashRecord record;
  for (size_t k = 0; k < signatures.size(); ++k) {
    if (signature_score(query, signatures[k]) < threshold) continue;
    const uint32_t index = first + uint32_t(k);
    if (!fuzzy) {
      if (!set.read_word_hash(index, record)) return false;
      if (string_icmp(record.word, word) != 0) continue;
    }
    WordList list;
    if (!set.word_list_range(index, list.offset, list.count)) return false;
    out.push_back(list);
  }
  return true;
}

// Appends one word's list (read in place), only the entries of documents when given and
// of the range. postings_read counts the entries within the range.
bool append_word_list(IndexFileSet& set, const WordList& list, const DocumentSet* documents, DocumentRange range,
                      PostingList& out, uint64_t* postings_read) {
  if (!documents && range.whole()) {
    if (!set.append_word_postings(list.offset, list.count, out)) return false;
    if (postings_read) *postings_read += list.count;
    return true;
  }
  std::string_view bytes;
  if (!set.view_word_postings(list.offset, list.count, bytes)) return false;  // reported by the reader
  const PostingSpan span =
      postings_within(PostingSpan{reinterpret_cast<const unsigned char*>(bytes.data()), list.count}, range);
  if (postings_read) *postings_read += span.size();
  if (documents) {
    postings_append_documents(span, *documents, out);
  } else {
    out.reserve(out.size() + span.size());
    for (size_t e = 0; e < span.size(); ++e) out.push_back(span.entry(e));
  }
  return true;
}

}  // namespace

namespace {

// The postings of the lists of one query word (english_word_lists; complete: every file
// read on the way).
PostingList postings_of_lists(IndexFileSet& set, const std::vector<WordList>& lists, bool complete,
                              uint64_t* postings_read, const DocumentSet* documents, DocumentRange range) {
  PostingList out;
  for (const WordList& list : lists)
    if (!append_word_list(set, list, documents, range, out, postings_read)) return out;
  if (!complete) return out;
  // Several words' lists make one ordered list for the phrase walk and the hits.
  if (lists.size() > 1)
    std::stable_sort(out.begin(), out.end(),
                     [](const PostingEntry& a, const PostingEntry& b) { return posting_compare(a, b) < 0; });
  return out;
}

// The same for the phrase walk: a word matching one index word, not kept to documents,
// is viewed in place in eindex.db (its part within range); else its postings are
// gathered into owned.
PostingSpan phrase_word_postings(IndexFileSet& set, std::string_view word, bool fuzzy, int match_rate,
                                 uint64_t* postings_read, const DocumentSet* documents, DocumentRange range,
                                 EnglishLookups* lookups, PostingList& owned) {
  std::vector<WordList> lists;
  const bool complete = english_word_lists(set, word, fuzzy, match_rate, lists, lookups);
  if (lists.size() == 1 && !documents) {
    std::string_view bytes;
    if (!set.view_word_postings(lists[0].offset, lists[0].count, bytes)) return {};  // reported by the reader
    const PostingSpan span =
        postings_within(PostingSpan{reinterpret_cast<const unsigned char*>(bytes.data()), lists[0].count}, range);
    if (postings_read) *postings_read += span.size();
    return span;
  }
  owned = postings_of_lists(set, lists, complete, postings_read, documents, range);
  return PostingSpan::of(owned);
}

}  // namespace

PostingList english_word_postings(IndexFileSet& set, std::string_view word, bool fuzzy, int match_rate,
                                  uint64_t* postings_read, const DocumentSet* documents, DocumentRange range,
                                  EnglishLookups* lookups) {
  std::vector<WordList> lists;
  const bool complete = english_word_lists(set, word, fuzzy, match_rate, lists, lookups);
  return postings_of_lists(set, lists, complete, postings_read, documents, range);
}

bool english_lone_word_span(IndexFileSet& set, std::string_view text, bool fuzzy, int match_rate,
                            PostingSpan& out, uint64_t* postings_read) {
  const std::string owned(text);
  std::string word, lone;
  for (const char* p = owned.c_str(); (p = string_next_word(p, word, 30)) != nullptr;) {
    if (!is_alnum_ascii(static_cast<unsigned char>(word[0]))) continue;
    if (!lone.empty()) return false;
    lone = word;
  }
  std::vector<WordList> lists;
  if (lone.empty()) return false;
  // A failing file is reported by the reader; the lists found before it still count.
  english_word_lists(set, lone, fuzzy, match_rate, lists);
  if (lists.size() > 1) return false;
  out = PostingSpan{};
  if (lists.empty()) return true;
  std::string_view bytes;
  // A list outside eindex.db is reported by the reader and found nothing, as when copied.
  if (!set.view_word_postings(lists[0].offset, lists[0].count, bytes)) return true;
  out = PostingSpan{reinterpret_cast<const unsigned char*>(bytes.data()), lists[0].count};
  if (postings_read) *postings_read += lists[0].count;
  return true;
}

uint64_t english_phrase_size(IndexFileSet& set, std::string_view text, bool fuzzy, int match_rate,
                             EnglishLookups* lookups) {
  const std::string owned(text);
  std::string word;
  uint64_t smallest = UINT64_MAX;
  std::vector<WordList> lists;
  for (const char* p = owned.c_str(); (p = string_next_word(p, word, 30)) != nullptr;) {
    if (!is_alnum_ascii(static_cast<unsigned char>(word[0]))) continue;
    uint64_t size = 0;
    if (english_word_lists(set, word, fuzzy, match_rate, lists, lookups))
      for (const WordList& list : lists) size += list.count;
    smallest = std::min(smallest, size);
  }
  return smallest == UINT64_MAX ? 0 : smallest;
}

PostingList english_phrase_postings(IndexFileSet& set, std::string_view text, bool fuzzy, int match_rate,
                                    int precision, uint64_t* postings_read, const DocumentSet* documents,
                                    DocumentRange range, EnglishLookups* lookups, bool first_per_document) {
  const int w = phrase_window(precision);
  const std::string owned(text);
  std::string word;
  std::vector<std::string> words;
  for (const char* p = owned.c_str(); (p = string_next_word(p, word, 30)) != nullptr;)
    if (is_alnum_ascii(static_cast<unsigned char>(word[0]))) words.push_back(word);
  // The walk's lists are read in place where they can be: the postings so far (result,
  // in result_owned or in eindex.db) and the next word's.
  PostingList result_owned, next_owned;
  PostingSpan result;
  bool first = true;
  for (size_t k = 0; k < words.size(); ++k) {
    const PostingSpan next = phrase_word_postings(set, words[k], fuzzy, match_rate, postings_read, documents, range,
                                                  lookups, next_owned);
    // A later word may follow any hit of the words before it: only the last join keeps
    // a document's first hit alone.
    const bool first_only = first_per_document && k + 1 == words.size();
    if (first) {
      result = next;
      std::swap(result_owned, next_owned);
      first = false;
    } else {
      // Keys order entries by document, paragraph and position; key >> 16 is the
      // paragraph of one document.
      PostingList joined;
      const size_t nr = result.size(), nn = next.size();
      size_t i = 0, j = 0;
      uint64_t kr = nr ? result.key(0) : 0, kn = nn ? next.key(0) : 0;
      while (i < nr && j < nn) {
        if (kr >> 16 != kn >> 16) {
          if (kr < kn) {
            if (++i < nr) kr = result.key(i);
          } else if (++j < nn) {
            kn = next.key(j);
          }
          continue;
        }
        const int d = int(kn & 0xFFFF) - int(kr & 0xFFFF);
        const bool accepted = (w > 0 && d > 0 && d <= w) || (w < 0 && std::abs(d) <= -w) || w == 0;
        const bool step_result = accepted || d > 0;
        const bool step_next = accepted || d <= 0;
        if (accepted) joined.push_back(next.entry(j));
        if (accepted && first_only) {
          // Both lists on to the next document.
          if (kn >> 32 == UINT32_MAX) break;
          const uint64_t next_document = ((kn >> 32) + 1) << 32;
          i = postings_seek(result, i, next_document);
          j = postings_seek(next, j, next_document);
          if (i < nr) kr = result.key(i);
          if (j < nn) kn = next.key(j);
          continue;
        }
        if (step_result && ++i < nr) kr = result.key(i);
        if (step_next && ++j < nn) kn = next.key(j);
      }
      result_owned = std::move(joined);
      result = PostingSpan::of(result_owned);
    }
    if (result.empty()) return {};
  }
  if (result.data == reinterpret_cast<const unsigned char*>(result_owned.data())) return result_owned;
  // Read in place: the stored entries have a PostingEntry's bytes (postings.h).
  PostingList out(result.size());
  std::memcpy(static_cast<void*>(out.data()), result.data, result.size() * sizeof(PostingEntry));
  return out;
}

}  // namespace qm
