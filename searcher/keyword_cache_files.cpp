// The keyword cache files for callers outside the search engine (see
// keyword_cache_files.h): the request's words through the query parser. Called by the
// desktop's property filter.
#include "searcher/keyword_cache_files.h"

#include <algorithm>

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

}  // namespace qm
