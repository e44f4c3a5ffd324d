// English word matching (see english_match.h).
#include "searcher/english_match.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/strings.h"
#include "index/index_format.h"
#include "index/index_reader.h"
#include "searcher/list_reader.h"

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
  bool operator==(const WordList&) const = default;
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

// Appends one word's list, only the entries of documents when given and of the range,
// read from the file (read_list_part, read_list_documents). postings_read counts the
// entries read.
bool append_word_list(IndexFileSet& set, const WordList& list, const DocumentSet* documents, DocumentRange range,
                      PostingList& out, uint64_t* postings_read) {
  std::string_view bytes;
  if (!set.view_word_postings(list.offset, list.count, bytes)) return false;  // reported by the reader
  const auto* stored = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t before = out.size();
  if (documents ? !read_list_documents(set, IndexFile::WordIndex, list.offset, list.count, stored, range,
                                       *documents, out)
                : !read_list_part(set, IndexFile::WordIndex, list.offset, list.count, stored, range, out))
    return false;
  if (postings_read) *postings_read += out.size() - before;
  return true;
}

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

}  // namespace

PostingList english_word_postings(IndexFileSet& set, std::string_view word, bool fuzzy, int match_rate,
                                  uint64_t* postings_read, const DocumentSet* documents, DocumentRange range,
                                  EnglishLookups* lookups) {
  std::vector<WordList> lists;
  const bool complete = english_word_lists(set, word, fuzzy, match_rate, lists, lookups);
  return postings_of_lists(set, lists, complete, postings_read, documents, range);
}

bool english_lone_word_list(IndexFileSet& set, std::string_view text, bool fuzzy, int match_rate,
                            uint64_t& offset, size_t& count, uint64_t* postings_read) {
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
  offset = 0;
  count = 0;
  if (lists.empty()) return true;
  std::string_view bytes;
  // A list outside eindex.db is reported by the reader and found nothing, as when copied
  // (the view is only checked: none of its pages is read).
  if (!set.view_word_postings(lists[0].offset, lists[0].count, bytes)) return true;
  offset = lists[0].offset;
  count = lists[0].count;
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

namespace {

// One word of a phrase as the walk reads it: the lists of its index words (within the
// range), or the list gathered from them when kept to documents, each with the index the
// walk has reached. A list of eindex.db is read from the file a block at a time as the
// walk moves on (ListReader).
struct PhraseWord {
  struct Cursor {
    ListReader* list = nullptr;  // a twin's is the first word's
    size_t at = 0;
  };
  std::vector<Cursor> lists;
  std::vector<std::unique_ptr<ListReader>> readers;
  std::vector<WordList> found;  // its index words' lists, read from eindex.db
  PostingList owned;
  uint64_t size = 0;  // entries of all its lists

  void add(std::unique_ptr<ListReader> reader) {
    size += reader->size();
    lists.push_back(Cursor{reader.get()});
    readers.push_back(std::move(reader));
  }
  // Moves a list to the first entry at or after key; false when there is none, else
  // found is its key.
  static bool seek_list(Cursor& c, uint64_t key, uint64_t& found) {
    c.at = c.list->seek(c.at, key);
    if (c.at >= c.list->size()) return false;
    found = c.list->key(c.at);
    return true;
  }

  // The first entry's key at or after key over the lists, each moved to it: false when
  // there is none.
  bool next(uint64_t key, uint64_t& found) {
    if (lists.size() == 1) return seek_list(lists[0], key, found);
    bool any = false;
    for (Cursor& c : lists) {
      uint64_t k = 0;
      if (seek_list(c, key, k) && (!any || k < found)) {
        found = k;
        any = true;
      }
    }
    return any;
  }
  // The first paragraph (document << 16 | paragraph) at or after paragraph that holds the
  // word, every list moved to it; UINT64_MAX when none does.
  uint64_t seek(uint64_t paragraph) {
    uint64_t found = 0;
    return next(paragraph << 16, found) ? found >> 16 : UINT64_MAX;
  }
  // The positions of the word in paragraph (which every list stands at or before), in
  // ascending order. Gives the entries read.
  size_t positions(uint64_t paragraph, std::vector<uint16_t>& out) {
    out.clear();
    for (const Cursor& c : lists)
      for (size_t e = c.at; e < c.list->size(); ++e) {
        const uint64_t key = c.list->key(e);
        if (key >> 16 != paragraph) break;
        out.push_back(uint16_t(key));
      }
    if (lists.size() > 1) std::sort(out.begin(), out.end());
    return out.size();
  }
};

// A word the phrase holds twice (its lists the same as an earlier word's) reads them
// through the earlier word's readers, so the walk reads each block of them once; each
// keeps its own place in them.
PhraseWord phrase_word(IndexFileSet& set, std::string_view word, bool fuzzy, int match_rate,
                       const DocumentSet* documents, DocumentRange range, EnglishLookups* lookups,
                       const std::vector<PhraseWord>& earlier) {
  PhraseWord out;
  std::vector<WordList> lists;
  const bool complete = english_word_lists(set, word, fuzzy, match_rate, lists, lookups);
  if (documents) {
    out.owned = postings_of_lists(set, lists, complete, nullptr, documents, range);
    out.add(std::make_unique<ListReader>(PostingSpan::of(out.owned)));
    return out;
  }
  for (const PhraseWord& first : earlier)
    if (!first.readers.empty() && first.found == lists) {
      for (const PhraseWord::Cursor& c : first.lists) out.lists.push_back(PhraseWord::Cursor{c.list});
      out.size = first.size;
      return out;
    }
  const size_t block = ListReader::block_entries_for(range);
  for (const WordList& list : lists) {
    std::string_view bytes;
    if (!set.view_word_postings(list.offset, list.count, bytes)) continue;  // reported by the reader
    if (list.count == 0) continue;
    auto reader = std::make_unique<ListReader>(set, IndexFile::WordIndex, list.offset, list.count, block);
    if (!range.whole()) {
      // Only the range's documents (the list's place among the range's cursors kept under
      // its address in the mapping, which is not read).
      const auto [begin, end] = postings_range_bounds(
          reader->size(), [&](size_t from, uint64_t key) { return reader->seek(from, key); },
          reinterpret_cast<const unsigned char*>(bytes.data()), range);
      if (begin == end) continue;
      reader->keep(begin, end);
    }
    out.add(std::move(reader));
  }
  out.found = std::move(lists);
  return out;
}

// One step of the phrase within a paragraph: next's positions that follow one of
// before's within the window w (phrase_window), paired in order: a pair takes one
// position of each, and a position that can pair with none is passed over.
void phrase_step(const std::vector<uint16_t>& before, const std::vector<uint16_t>& next, int w,
                 std::vector<uint16_t>& out) {
  out.clear();
  size_t i = 0, j = 0;
  while (i < before.size() && j < next.size()) {
    const int d = int(next[j]) - int(before[i]);
    const bool accepted = (w > 0 && d > 0 && d <= w) || (w < 0 && std::abs(d) <= -w) || w == 0;
    if (accepted) {
      out.push_back(next[j]);
      ++i, ++j;
    } else if (d > 0) {
      ++i;
    } else {
      ++j;
    }
  }
}

// The phrase with its words next to each other (window 1): each place of the rarest word
// is kept when every other word stands at the place its distance in the phrase gives,
// sought in its lists. A list holds a place at most once, so these are the places the
// join within paragraphs finds, without reading any paragraph's other places. The other
// words are sought rarest first (the likeliest to be missing), and where one is missing
// the rarest word moves on to the first place the missing word's next entry leaves
// possible, passing over the places in between.
PostingList adjacent_phrase(std::vector<PhraseWord>& words, bool first_per_document, uint64_t& read) {
  size_t rare = 0;
  for (size_t k = 1; k < words.size(); ++k)
    if (words[k].size < words[rare].size) rare = k;
  std::vector<size_t> others;
  for (size_t k = 0; k < words.size(); ++k)
    if (k != rare) others.push_back(k);
  std::stable_sort(others.begin(), others.end(), [&](size_t a, size_t b) { return words[a].size < words[b].size; });
  const uint64_t last = words.size() - 1;
  // A hit per place of the rarest word at most: room for them is only address space, and
  // the pages the hits fill are all they cost.
  PostingList out;
  out.reserve(words[rare].size);
  uint64_t key = 0;
  while (words[rare].next(key, key)) {
    ++read;
    const uint64_t position = key & 0xFFFF, paragraph = key & ~uint64_t(0xFFFF);
    bool all = position >= rare && position - rare + last <= 0xFFFF;
    uint64_t after = key;  // the places of the rarest word up to here cannot hold the phrase
    for (size_t n = 0; all && n < others.size(); ++n) {
      const size_t k = others[n];
      const uint64_t target = paragraph | (position - rare + k);
      uint64_t found = 0;
      // A word with no entry left: no later place holds the phrase.
      if (!words[k].next(target, found)) return out;
      if (found == target) continue;
      all = false;
      // Word k's next entry stands at found, so a place of the rarest word holds the
      // phrase only where word k's place (its distance on) is found or later.
      if (k > rare) {
        after = found - (k - rare) - 1;  // found > target >= k - rare
      } else if (found > UINT64_MAX - (rare - k)) {
        return out;
      } else {
        after = found + (rare - k) - 1;
      }
    }
    if (all) {
      const uint64_t hit = paragraph | (position - rare + last);
      out.push_back(posting_of_key(hit));
      if (first_per_document) {
        // On to the next document.
        if (key >> 32 == UINT32_MAX) break;
        key = ((key >> 32) + 1) << 32;
        continue;
      }
    }
    if (after == UINT64_MAX) break;
    key = after + 1;
  }
  return out;
}

// The words of a phrase's text that begin with a letter or digit.
std::vector<std::string> phrase_words(std::string_view text) {
  const std::string owned(text);
  std::string word;
  std::vector<std::string> words;
  for (const char* p = owned.c_str(); (p = string_next_word(p, word, 30)) != nullptr;)
    if (is_alnum_ascii(static_cast<unsigned char>(word[0]))) words.push_back(word);
  return words;
}

// Only paragraphs that hold every word can hold the phrase, and within a paragraph the
// words are joined left to right. The paragraphs are found starting from the rarest
// word, each other word's lists galloping to the paragraph proposed, so a common word
// is read only where the rarer ones stand.
PostingList paragraph_phrase(std::vector<PhraseWord>& lists, int w, bool first_per_document, uint64_t& read) {
  std::vector<size_t> order(lists.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lists[a].size < lists[b].size; });

  constexpr uint64_t kLastParagraph = uint64_t(UINT32_MAX) << 16 | 0xFFFF;
  PostingList out;
  std::vector<uint16_t> before, next, joined;
  uint64_t paragraph = 0;
  size_t agreed = 0;
  for (size_t k = 0;; k = (k + 1) % order.size()) {
    const uint64_t found = lists[order[k]].seek(paragraph);
    if (found == UINT64_MAX) break;
    if (found != paragraph) {
      paragraph = found;
      agreed = 1;
    } else if (++agreed < lists.size()) {
      continue;
    }
    if (agreed < lists.size()) continue;
    // Every word stands in this paragraph: join them in phrase order.
    read += lists[0].positions(paragraph, before);
    for (size_t n = 1; n < lists.size() && !before.empty(); ++n) {
      read += lists[n].positions(paragraph, next);
      phrase_step(before, next, w, joined);
      std::swap(before, joined);
    }
    const uint32_t document = uint32_t(paragraph >> 16);
    const uint16_t number = uint16_t(paragraph);
    if (!before.empty() && first_per_document) {
      // Only the document's first hit: on to the next document.
      out.push_back(PostingEntry{document, number, before.front()});
      if (document == UINT32_MAX) break;
      paragraph = (uint64_t(document) + 1) << 16;
    } else {
      for (const uint16_t position : before) out.push_back(PostingEntry{document, number, position});
      if (paragraph == kLastParagraph) break;
      ++paragraph;
    }
    agreed = 0;
  }
  return out;
}

}  // namespace

PostingList english_phrase_postings(IndexFileSet& set, std::string_view text, bool fuzzy, int match_rate,
                                    int precision, uint64_t* postings_read, const DocumentSet* documents,
                                    DocumentRange range, EnglishLookups* lookups, bool first_per_document) {
  const std::vector<std::string> words = phrase_words(text);
  if (words.empty()) return {};
  if (words.size() == 1)
    return english_word_postings(set, words[0], fuzzy, match_rate, postings_read, documents, range, lookups);

  std::vector<PhraseWord> lists;
  lists.reserve(words.size());
  for (const std::string& w_text : words) {
    lists.push_back(phrase_word(set, w_text, fuzzy, match_rate, documents, range, lookups, lists));
    if (lists.back().size == 0) return {};
  }
  const int w = phrase_window(precision);
  uint64_t read = 0;
  PostingList out = w == 1 ? adjacent_phrase(lists, first_per_document, read)
                           : paragraph_phrase(lists, w, first_per_document, read);
  if (postings_read) *postings_read += read;
  return out;
}

}  // namespace qm
