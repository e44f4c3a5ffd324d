// The lexicon expansion (request value l "1") for callers outside the search engine: the
// desktop's property filter expands a request's keywords as the searcher's keyword step
// does, to find the words whose keyword cache files the search reads
// (searcher/keyword_cache_files.h). Builds on lexicon.h, whose lexicon_expand_query it
// calls with the options of the settings; implemented in lexicon_expansion.cpp.
#pragma once
#include <string>

#include "searcher/query_flags.h"

namespace qm {

struct SearchSettings;  // common/config.h

// A parsed keyword expression with every word replaced by its group in program_dir's
// lexicon (lexicon_expand_query), with the options of the loaded settings (MatchRate,
// Precision, CacheFile, CacheDir) and the request's flags; the expression as it was when
// program_dir has no lexicon. Parse the result again (keyword_cache_words) for its
// normal form.
std::string lexicon_expand_request(const std::string& program_dir, const std::string& expression,
                                   const QueryFlags& flags, const SearchSettings& settings);

}  // namespace qm
