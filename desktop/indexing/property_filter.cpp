// The property filter over the searcher's keyword cache; see property_filter.h.
#include "desktop/indexing/property_filter.h"

#include <algorithm>
#include <cstdio>

#include "common/dbid.h"
#include "desktop/catalogue/catalogue.h"
#include "index/doc_property_format.h"
#include "index/index_documents.h"
#include "searcher/keyword_cache_files.h"
#include "searcher/lexicon/lexicon_expansion.h"

namespace qm {

namespace {

// Only ASCII a–z are folded, so bytes of Big5 characters compare exactly.
unsigned char fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The first occurrence of needle in hay at from or later; npos when none.
size_t find_blind(std::string_view hay, std::string_view needle, size_t from) {
  // A from past the last possible start makes the loop run no times, giving npos.
  if (needle.size() > hay.size()) return std::string_view::npos;
  for (size_t i = from; i + needle.size() <= hay.size(); ++i)
    if (same(hay.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

// The leading decimal digits of text (blanks first), at most nine of them.
long long leading_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  long long n = 0;
  // At most nine digits are read, so the value stays below 10^9: "1234567890" gives 123456789, and
  // a text without digits gives 0.
  for (int digits = 0; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 9; ++i, ++digits)
    n = n * 10 + (text[i] - '0');
  return n;
}

}  // namespace

// Each part is an optional leading wildcard plus the literal up to the next '*' or '?'; "a*b?c"
// gives a plain "a", then '*' with "b", then '?' with "c". An empty mask gives no parts, which
// match only an empty name.
WildcardPattern CompileWildcard(std::string_view mask) {
  WildcardPattern out;
  size_t i = 0;
  while (i < mask.size()) {
    WildcardPart part;
    if (mask[i] == '*') {
      part.kind = '*';
      ++i;
      while (i < mask.size() && (mask[i] == '*' || mask[i] == '?')) ++i;
    } else if (mask[i] == '?') {
      part.kind = '?';
      ++i;
    }
    const size_t end = mask.find_first_of("*?", i);
    const size_t stop = end == std::string_view::npos ? mask.size() : end;
    part.literal.assign(mask.substr(i, stop - i));
    i = stop;
    out.parts.push_back(std::move(part));
  }
  return out;
}

bool MatchWildcard(std::string_view s, const WildcardPattern& pattern, size_t d) {
  const size_t count = pattern.parts.size();
  // Past the last part the match holds only if the whole name was used up.
  if (d >= count) return s.empty();
  const WildcardPart& part = pattern.parts[d];
  const std::string_view literal = part.literal;
  const size_t n = literal.size();
  const bool last = d + 1 == count;
  switch (part.kind) {
    case '*': {
      // A '*' with no literal after it is the last part and takes whatever is left.
      if (n == 0) return true;
      // A last '*' part needs only the name to end with its literal.
      if (last) return s.size() >= n && same(s.substr(s.size() - n), literal);
      // Every occurrence of the literal is tried in turn, so a later occurrence can still match
      // when an earlier one fails the following parts.
      for (size_t at = find_blind(s, literal, 0); at != std::string_view::npos; at = find_blind(s, literal, at + 1))
        if (MatchWildcard(s.substr(at + n), pattern, d + 1)) return true;
      return false;
    }
    case '?': {
      if (s.empty()) return false;
      s.remove_prefix(1);
      if (s.size() < n || !same(s.substr(0, n), literal)) return false;
      return MatchWildcard(s.substr(n), pattern, d + 1);
    }
    default:
      // A last plain part must equal the whole remaining name, not just begin it.
      if (last) return same(s, literal);
      if (s.size() < n || !same(s.substr(0, n), literal)) return false;
      return MatchWildcard(s.substr(n), pattern, d + 1);
  }
}

long long ParseDateText(std::string_view text) {
  // Fields missing from the text stay 0: "12/3/4" gives 120304, "12/3" gives 120300, and a text
  // with no '/' gives 0.
  long long y = 0, m = 0, d = 0;
  const size_t first = text.find('/');
  if (first != std::string_view::npos) {
    y = leading_number(text.substr(0, first));
    const std::string_view rest = text.substr(first + 1);
    const size_t second = rest.find('/');
    if (second != std::string_view::npos) {
      m = leading_number(rest.substr(0, second));
      d = leading_number(rest.substr(second + 1));
    } else {
      m = leading_number(rest);
    }
  }
  char buffer[48];
  // Formatting year, month and day with widths 4, 2 and 2 makes the dates compare as plain
  // numbers; the nine-digit fields keep the text inside the buffer.
  std::snprintf(buffer, sizeof buffer, "%04lld%02lld%02lld", y, m, d);
  return std::strtoll(buffer, nullptr, 10);
}

long long RecordDateNumber(int32_t year, int32_t month, int32_t day) {
  // The number "%04d%02d%02d" writes; plain arithmetic while every field fits its width.
  if (year >= 0 && year <= 9999 && month >= 0 && month <= 99 && day >= 0 && day <= 99)
    return year * 10000LL + month * 100LL + day;
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", year, month, day);
  return std::strtoll(buffer, nullptr, 10);
}

PropertyFilter::PropertyFilter(std::string program_dir) : program_dir_(std::move(program_dir)) {}

void PropertyFilter::SetFilterDirectories(const std::string& index_dir, const std::string& document_dir) {
  index_dir_ = index_dir;
  document_dir_ = document_dir;
  // New folders drop the loaded table; the next match or filter run loads the table from the new
  // index folder.
  table_.clear();
  table_loaded_ = false;
}

void PropertyFilter::SetFilterKeywords(const std::string& keywords, int database_id) {
  keywords_ = keywords;
  database_id_ = database_id;
}

bool PropertyFilter::load_settings() {
  // Only a successful load is remembered; a failed one is tried again on the next call.
  if (settings_loaded_) return true;
  // The settings by the search engine's rules (the desktop's own reading leaves out the
  // cache keys), without any database.
  DatabaseCatalog catalogue(program_dir_);
  DatabaseIdSet none;
  none.add(0, true);
  Config config(none);
  std::string error;
  if (!config.load_for_build(catalogue.ConfigPath(), error)) return false;
  settings_ = config.settings;
  settings_loaded_ = true;
  return true;
}

std::string PropertyFilter::CacheFileName(int database_id, std::string_view word) {
  // An empty name means no cache file: the settings could not be read or name no cache folder, and
  // callers skip it.
  if (!load_settings() || settings_.CacheDir.empty()) return {};
  return keyword_cache_path(settings_.CacheDir, uint16_t(database_id), word, CacheKind::Plain, flags_);
}

std::vector<std::string> PropertyFilter::FilterWords() {
  std::vector<std::string> words;
  std::string expression = keywords_;
  // No keywords, or an expression keyword_cache_words rejects, leaves nothing to filter.
  if (expression.empty() || !keyword_cache_words(expression, words)) return {};
  if (flags_.lexicon && load_settings()) {
    // The expansion is parsed again for its normal form; its verdict is not used.
    expression = lexicon_expand_request(program_dir_, expression, flags_, settings_);
    keyword_cache_words(expression, words);
  }
  return words;
}

bool PropertyFilter::LoadPropertyTable() {
  // The flag is set before loading so a missing table is not read again for each hit;
  // qm::LoadPropertyTable clears table_ on failure, and with an empty table MatchProperties
  // rejects every document when a property option is on.
  table_loaded_ = true;
  if (!qm::LoadPropertyTable(index_dir_, table_)) return false;
  restore_cut_paths();
  return true;
}

// property.db keeps a path cut to its field, which may cut off the file name the name
// mask is matched with: such a path is taken whole from the index it was built from,
// when the index's path still begins with the stored one.
void PropertyFilter::restore_cut_paths() {
  // A stored path is at most kPathSize-1 bytes and a Big5 cut may leave one byte fewer, so any
  // path at least this long may have been cut.
  constexpr size_t kMaybeCut = doc_property_format::kPathSize - 2;  // a Big5 cut leaves 198
  std::vector<size_t> cut;
  for (size_t i = 0; i < table_.size(); ++i)
    if (table_[i].path.size() >= kMaybeCut) cut.push_back(i);
  if (cut.empty()) return;
  IndexDocuments set;
  if (!set.open(index_dir_)) return;
  for (size_t i : cut) {
    // cut is in ascending order, so the first document past the index's count ends the loop.
    if (i >= set.count()) break;
    std::string full = doc_property_path(set, uint32_t(i), document_dir_);
    // The stored path is replaced only by a longer one that begins with it, so an index rebuilt
    // since property.db was written cannot put another document's path here.
    if (full.size() > table_[i].path.size() && full.starts_with(table_[i].path)) table_[i].path = std::move(full);
  }
  set.close();
}

bool PropertyFilter::MatchProperties(uint32_t document) {
  // With no options or none switched on, every document passes and the table is not loaded.
  if (!options_ || !options_->any()) return true;
  if (!table_loaded_) LoadPropertyTable();
  // A document without a record is left out.
  if (document >= table_.size()) return false;
  const DocPropertyRecord& r = table_[document];
  if (options_->name_on) {
    // The name is what follows the last '/' or '\'; a path with neither is matched whole.
    const size_t cut = r.path.find_last_of("/\\");
    const std::string_view name = cut == std::string::npos ? std::string_view(r.path)
                                                           : std::string_view(r.path).substr(cut + 1);
    // The mask is compiled again only when its text changes.
    if (!mask_compiled_ || mask_text_ != options_->name_mask) {
      mask_ = CompileWildcard(options_->name_mask);
      mask_text_ = options_->name_mask;
      mask_compiled_ = true;
    }
    if (!MatchWildcard(name, mask_, 0)) return false;
  }
  if (options_->date_on) {
    // The range is read once per pair of texts, not once per hit.
    if (!range_parsed_ || range_from_text_ != options_->from_date || range_to_text_ != options_->to_date) {
      range_from_text_ = options_->from_date;
      range_to_text_ = options_->to_date;
      range_from_ = ParseDateText(range_from_text_);
      range_to_ = ParseDateText(range_to_text_);
      range_parsed_ = true;
    }
    const long long date = RecordDateNumber(r.year, r.month, r.day);
    // Both ends are inclusive; a from text with no '/' parses to 0, so it sets no lower bound.
    if (date < range_from_ || date > range_to_) return false;
  }
  if (options_->size_on) {
    // With at_least a size below the limit fails, otherwise a size above it fails; a size equal to
    // the limit passes either way.
    if (options_->at_least ? r.size_kb < options_->size_limit : r.size_kb > options_->size_limit) return false;
  }
  return true;
}

bool PropertyFilter::FilterCacheFile(const std::string& path) {
  // keyword_cache_keep asks MatchProperties about each document; FilterKeywordCaches counts a true
  // result as one rewritten file.
  return keyword_cache_keep(path, [this](uint32_t document) { return MatchProperties(document); });
}

int PropertyFilter::FilterKeywordCaches() {
  int rewritten = 0;
  // The table is read afresh at the start of each run, so a property.db rebuilt since the last run
  // is used.
  LoadPropertyTable();
  for (const std::string& word : FilterWords()) {
    const std::string path = CacheFileName(database_id_, word);
    // A word with no cache file name is skipped and not counted.
    if (!path.empty() && FilterCacheFile(path)) ++rewritten;
  }
  return rewritten;
}

}  // namespace qm
