// The keyword cache files for callers outside the search engine (see
// keyword_cache_files.h): the request's words through the query parser, the rewrite
// through the cache file reader and writer (keyword_cache.h). Called by the desktop's
// property filter.
#include "searcher/keyword_cache_files.h"

#include <algorithm>

#include "searcher/keyword_cache.h"
#include "searcher/query_parser.h"

namespace qm {

bool keyword_cache_words(std::string& keywords, std::vector<std::string>& words) {
  words.clear();
  const bool any = query_parse(keywords);
  for (const QueryTerm& term : term_table_build(keywords).terms)
    if (term.is_word() && std::find(words.begin(), words.end(), term.text) == words.end())
      words.push_back(term.text);
  return any;
}

bool keyword_cache_keep(const std::string& path, const std::function<bool(uint32_t document)>& keep) {
  HitList hits;
  if (!keyword_cache_read(path, hits)) return false;
  HitList kept;
  kept.reserve(hits.size());
  for (const HitRecord& hit : hits)
    if (keep(hit.document)) kept.push_back(hit);
  return keyword_cache_write(path, kept);
}

}  // namespace qm
