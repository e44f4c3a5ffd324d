// KeywordCacheFile: the hits of one word in one database as the word search produced
// them (before the request's paragraph filter and word-boundary check), kept under the
// CacheDir setting so that a later request with the same flags reads them instead of
// searching. The desktop's property filter rewrites these files between its two runs of
// the search engine through keyword_cache_files.h, which shares the path rule and the
// functions below with it.
//
// Layout (keyword_cache_format.h): a header with the magic and a CRC-32, the build stamp
// of the index set the hits were found in, the word the file answers, then n x HitRecord
// (hits.h). A file that is short, has another magic, does not match its checksum, holds
// another build's hits or answers another word is read as no cache file (a miss): the
// word is searched again and the file rewritten.
//
// Path: CacheDir, the database id in upper-case hexadecimal, "/", each of the word's
// first six bytes as two upper-case hexadecimal digits and "/", the remaining bytes (if
// any) as hexadecimal digits in one directory name and "/", then the file name: a kind
// prefix ("nos", "num", "wet", "dat"), "hm" with homophones on, "fz" with fault
// tolerance on. Example: id 0x1A, word AB, no flags: <CacheDir>1A/41/42/nos.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "index/index_reader.h"
#include "searcher/hits.h"
#include "searcher/keyword_cache_files.h"
#include "searcher/query_parser.h"

namespace qm {

// keyword_cache_path (the rule above) and CacheKind are in keyword_cache_files.h.

// The build stamp of an open set (IndexFileSet::is_current, under the directory's lock):
// the identity, size and time of last change of each of its files, mixed. Every build
// renames new files in, so another build of the database has another stamp, whichever
// configuration built it. Never 0.
uint64_t keyword_cache_stamp(const IndexFileSet& set);

// Reads the cache file of word whole, found in the set of the build stamp given (0 for
// none). false when it does not exist, is a link or no regular file, cannot be read,
// fails its checksum, holds another word or the hits of another build, or does not hold a
// whole number of records (then it is searched again and rewritten).
bool keyword_cache_read(const std::string& path, std::string_view word, HitList& out, uint64_t stamp = 0);

// Writes the hits of word (no records for no hits) found in the set of the build stamp,
// creating the missing directories. The file is written under a temporary name and
// renamed, so a concurrent request never reads half a file. false when it cannot be
// written, or a link or something else than a regular file stands under the name.
bool keyword_cache_write(const std::string& path, std::string_view word, const HitList& hits, uint64_t stamp = 0);

// The same for hits of the open set searched: only while the set is still the one in its
// directory (IndexFileSet::is_current), checked under the directory's shared lock
// (index_lock.h) and kept for the read or the rename. The indexer removes the database's
// cache files under the exclusive lock as soon as a new set stands, so hits of an old set
// are never paired with a new one: neither read after the replacement nor written by a
// request that searched the old set. Without a lock file (a folder that cannot be
// written, where nothing replaces the set) only the identity is checked. false, using
// no cache file, when the set was replaced or the lock is not had in time.
bool keyword_cache_read_for(const IndexFileSet& set, const std::string& path, std::string_view word,
                            HitList& out);
bool keyword_cache_write_for(const IndexFileSet& set, const std::string& path, std::string_view word,
                             const HitList& hits);

}  // namespace qm
