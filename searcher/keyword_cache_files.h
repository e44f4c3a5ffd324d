// The keyword cache files of a request as callers outside the search engine reach them:
// the desktop's property filter rewrites them between its two runs of the searcher. The
// words whose files a search reads, the path of a word's file, and the rewrite of a file
// that keeps the hits of chosen documents. Layout and path rule in keyword_cache.h, which
// includes this; builds on query_flags.h. Implemented in keyword_cache_files.cpp (words,
// rewrite) and keyword_cache.cpp (path).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "searcher/query_flags.h"

namespace qm {

enum class CacheKind { Plain = 0, Number = 1, Weight = 2, Date = 3 };  // nos num wet dat

std::string keyword_cache_path(std::string_view cache_dir, uint16_t database, std::string_view word,
                               CacheKind kind, const QueryFlags& flags);

// Rewrites keywords in place as the search parses them (query_parse) and gives the words
// of their term table, each once, in table order: the words whose cache files the search
// reads. false when the keywords hold no word (the table then has none either).
bool keyword_cache_words(std::string& keywords, std::vector<std::string>& words);

// Rewrites the cache file with its hits whose document keep accepts, in their order (keep
// is asked once per hit, in file order). false when the file cannot be read as a cache
// file (keyword_cache_read) or the rewrite cannot be written (the file then stays).
bool keyword_cache_keep(const std::string& path, const std::function<bool(uint32_t document)>& keep);

}  // namespace qm
