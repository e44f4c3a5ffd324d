// The keyword cache files of a request as callers outside the search engine reach them:
// the desktop's property filter rewrites them between its two runs of the searcher, the
// index builder removes a database's files once a new set stands. The words whose files
// a search reads, the path of a word's file, the rewrite of a file that keeps the hits of
// chosen documents, and the removal. Layout in keyword_cache_format.h, path rule in
// keyword_cache.h, which includes this; builds on query_flags.h. Implemented in
// keyword_cache_files.cpp (words), keyword_cache.cpp (path, rewrite) and
// keyword_cache_clear.cpp (removal).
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
// is asked once per hit, in file order), for the word and build it holds. false when the
// file cannot be read as a cache file (keyword_cache_read) or the rewrite cannot be
// written (the file then stays).
bool keyword_cache_keep(const std::string& path, const std::function<bool(uint32_t document)>& keep);

// Removes the cache files of one database from its folder (CacheDir and the id in
// hexadecimal, keyword_cache.h) and below: only files with a cache file's name and first
// bytes, then the folders of the path rule left empty, then the folder when it is empty.
// Anything else there stays; links are never followed. false when a cache file could not
// be removed or a folder not read (error names it); other contents are no error.
bool keyword_cache_clear(const std::string& database_dir, std::string& error);

}  // namespace qm
