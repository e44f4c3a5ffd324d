// The lexicon expansion for callers outside the search engine (see lexicon_expansion.h):
// the search options of the settings (search_options.h), then lexicon_expand_query
// (lexicon.h). Called by the desktop's property filter.
#include "searcher/lexicon/lexicon_expansion.h"

#include "searcher/lexicon/lexicon.h"
#include "searcher/search_options.h"

namespace qm {

std::string lexicon_expand_request(const std::string& program_dir, const std::string& expression,
                                   const QueryFlags& flags, const SearchSettings& settings) {
  return lexicon_expand_query(program_dir, expression, search_options_from_settings(settings, flags, ""));
}

}  // namespace qm
