// Keyword cache files: path rule, reading and safe writing, and their use for an open
// index set under its directory's lock (see keyword_cache.h). Used by database_search.cpp.
#include "searcher/keyword_cache.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/files.h"
#include "index/index_format.h"
#include "index/index_lock.h"
#include "platform/atomic_file.h"
#include "platform/le.h"
#include "searcher/keyword_cache_format.h"

namespace qm {

std::string keyword_cache_path(std::string_view cache_dir, uint16_t database, std::string_view word,
                               CacheKind kind, const QueryFlags& flags) {
  const auto& kPrefixes = keyword_cache_format::kKindPrefixes;
  std::string path(cache_dir);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%X/", unsigned(database));
  path += buffer;
  const size_t head = word.size() < 6 ? word.size() : 6;
  for (size_t i = 0; i < head; ++i) {
    std::snprintf(buffer, sizeof buffer, "%02X/", unsigned(static_cast<unsigned char>(word[i])));
    path += buffer;
  }
  if (word.size() > 6) {
    for (size_t i = 6; i < word.size(); ++i) {
      std::snprintf(buffer, sizeof buffer, "%02X", unsigned(static_cast<unsigned char>(word[i])));
      path += buffer;
    }
    path += '/';
  }
  if (path.empty() || path.back() != '/') path += '/';
  path += kPrefixes[int(kind)];
  if (flags.homophone) path += "hm";
  if (flags.fault_tolerant) path += "fz";
  return path;
}

namespace {

namespace kcf = keyword_cache_format;

uint32_t records_checksum(std::string_view records) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most 4 GiB - 1 bytes a call.
  for (size_t at = 0; at < records.size();) {
    const size_t part = std::min<size_t>(records.size() - at, size_t(1) << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(records.data() + at), uInt(part));
    at += part;
  }
  return uint32_t(crc);
}

// Whether a link or something else than a file stands under the name: never read through
// or written over (a link would lead the reader to, or the rename past, a file elsewhere).
bool not_a_plain_file(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// The build stamp, word and hits of a cache file; false when it is none (see
// keyword_cache_format.h).
bool read_file(const std::string& path, uint64_t& stamp, std::string& word, HitList& out) {
  out.clear();
  std::string bytes;
  // Hit lists of common words in big databases pass the limit meant for text files.
  constexpr size_t kCacheReadLimit = size_t(2) << 30;
  if (not_a_plain_file(path) || !file_read_regular(path, bytes, kCacheReadLimit)) return false;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  constexpr size_t kWordAt = kcf::kHeaderSize + kcf::kStampSize + kcf::kWordLengthSize;
  if (bytes.size() < kWordAt || std::memcmp(bytes.data(), kcf::kMagic, 4) != 0) return false;
  if (le::get32(data + 4) != records_checksum(std::string_view(bytes).substr(kcf::kHeaderSize))) return false;
  stamp = le::get32(data + kcf::kHeaderSize) | uint64_t(le::get32(data + kcf::kHeaderSize + 4)) << 32;
  const size_t length = le::get16(data + kcf::kHeaderSize + kcf::kStampSize);
  if (bytes.size() - kWordAt < length) return false;
  word.assign(std::string_view(bytes).substr(kWordAt, length));
  if (hits_decode(std::string_view(bytes).substr(kWordAt + length), out)) return true;
  out.clear();
  return false;
}

}  // namespace

bool keyword_cache_read(const std::string& path, std::string_view word, HitList& out, uint64_t stamp) {
  std::string stored;
  uint64_t stored_stamp = 0;
  if (read_file(path, stored_stamp, stored, out) && stored == word && stored_stamp == stamp) return true;
  out.clear();
  return false;
}

bool keyword_cache_write(const std::string& path, std::string_view word, const HitList& hits, uint64_t stamp) {
  if (word.size() > kcf::kMaxWord || not_a_plain_file(path) || dir_make_all(path) == 0) return false;
  std::string records;
  hits_encode(hits, records);
  std::string body;
  le::append32(body, uint32_t(stamp));
  le::append32(body, uint32_t(stamp >> 32));
  le::append16(body, uint16_t(word.size()));
  body += word;
  body += records;
  std::string bytes(kcf::kMagic, 4);
  le::append32(bytes, records_checksum(body));
  bytes += body;
  return atomic_replace(path, bytes);
}

bool keyword_cache_keep(const std::string& path, const std::function<bool(uint32_t document)>& keep) {
  uint64_t stamp = 0;
  std::string word;
  HitList hits;
  if (!read_file(path, stamp, word, hits)) return false;
  HitList kept;
  kept.reserve(hits.size());
  for (const HitRecord& hit : hits)
    if (keep(hit.document)) kept.push_back(hit);
  return keyword_cache_write(path, word, kept, stamp);
}

uint64_t keyword_cache_stamp(const IndexFileSet& set) {
  namespace fmt = index_format;
  static constexpr const char* kFiles[] = {fmt::kCrossFile,     fmt::kPathFile,     fmt::kFulltextFile,
                                           fmt::kCharHashFile,  fmt::kCharPairFile, fmt::kCharIndexFile,
                                           fmt::kWordHashFile,  fmt::kWordSignFile, fmt::kWordIndexFile,
                                           fmt::kPrefixFile};
  uint64_t stamp = 0xCBF29CE484222325u;
  auto mix = [&](uint64_t v) {
    stamp = (stamp ^ v) * 0x100000001B3u;
    stamp ^= stamp >> 29;
  };
  for (const char* name : kFiles) {
    struct stat st {};
    if (::stat((set.directory() + name).c_str(), &st) != 0) {
      mix(0);
      continue;
    }
    mix(uint64_t(st.st_ino));
    mix(uint64_t(st.st_size));
    mix(uint64_t(st.st_mtim.tv_sec));
    mix(uint64_t(st.st_mtim.tv_nsec));
  }
  return stamp == 0 ? 1 : stamp;
}

namespace {

// The shared lock of the set's directory, held while the set is current; not held (and
// false) when the set was replaced or the lock is not had.
bool lock_current(const IndexFileSet& set, IndexLock& lock) {
  lock = IndexLock::acquire(set.directory(), IndexLock::Mode::Shared, kIndexReaderWaitMs);
  if (!lock.held() && lock.state() != IndexLock::State::NoLockFile) return false;
  return set.is_current();
}

}  // namespace

bool keyword_cache_read_for(const IndexFileSet& set, const std::string& path, std::string_view word,
                            HitList& out) {
  out.clear();
  IndexLock lock;
  return lock_current(set, lock) && keyword_cache_read(path, word, out, keyword_cache_stamp(set));
}

bool keyword_cache_write_for(const IndexFileSet& set, const std::string& path, std::string_view word,
                             const HitList& hits) {
  // Lists of a set that met a read error may lack hits: they are never cached.
  if (set.failed()) return false;
  IndexLock lock;
  return lock_current(set, lock) && keyword_cache_write(path, word, hits, keyword_cache_stamp(set));
}

}  // namespace qm
