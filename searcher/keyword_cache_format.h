// The layout of a keyword cache file, shared by its reader and writer (keyword_cache.cpp)
// and by the removal of a database's cache files (keyword_cache_clear.cpp).
//
//   0  4  magic "QMKB"
//   4  4  CRC-32 (zlib's) of every byte from offset 8 on, little-endian
//   8  8  the build stamp of the index set the hits were found in, little-endian
//  16  2  n: the length of the word the file answers, little-endian
//  18  n  the word's bytes
//  18+n   the hits: records of hits.h to the end of the file
//
// A file whose word is not the word asked for is a miss, so a file moved under another
// word's name is never served; so is a file of another build of the database (a rebuild
// through another configuration, whose cache folder is elsewhere, leaves this one's
// files behind). Files of the earlier layouts ("QMKW": no build stamp; "QMKC": no word
// either) are misses too: the word is searched again and the file rewritten.
//
// File names: a kind prefix ("nos", "num", "wet", "dat"), then "hm" with homophones on,
// then "fz" with fault tolerance on; a file being written is "." + name + ".tmp" + digits
// (platform/atomic_file.h). Folders: upper-case hexadecimal byte pairs (keyword_cache.h).
#pragma once
#include <cstddef>
#include <string_view>

namespace qm::keyword_cache_format {

inline constexpr char kMagic[4] = {'Q', 'M', 'K', 'B'};
inline constexpr char kWordMagic[4] = {'Q', 'M', 'K', 'W'};   // the layout without the build stamp
inline constexpr char kFirstMagic[4] = {'Q', 'M', 'K', 'C'};  // the layout without the word
inline constexpr size_t kHeaderSize = 8;  // magic and checksum
inline constexpr size_t kStampSize = 8;
inline constexpr size_t kWordLengthSize = 2;
inline constexpr size_t kMaxWord = 0xFFFF;
inline constexpr const char* kKindPrefixes[] = {"nos", "num", "wet", "dat"};

// Whether name is the name of a cache file, or of one being written.
inline bool is_file_name(std::string_view name) {
  if (name.size() > 1 && name[0] == '.') {
    const size_t tmp = name.rfind(".tmp");
    if (tmp == std::string_view::npos || tmp + 4 == name.size()) return false;
    for (char c : name.substr(tmp + 4))
      if (c < '0' || c > '9') return false;
    name = name.substr(1, tmp - 1);
  }
  bool kind = false;
  for (const char* prefix : kKindPrefixes)
    if (name.substr(0, 3) == prefix) kind = true;
  if (!kind) return false;
  name.remove_prefix(3);
  if (name.substr(0, 2) == "hm") name.remove_prefix(2);
  if (name.substr(0, 2) == "fz") name.remove_prefix(2);
  return name.empty();
}

// Whether name is a folder name of the path rule: upper-case hexadecimal byte pairs.
inline bool is_folder_name(std::string_view name) {
  if (name.empty() || name.size() % 2 != 0) return false;
  for (char c : name)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// Whether the first bytes of a file are those of a cache file, of any layout.
inline bool has_magic(std::string_view head) {
  if (head.size() < 4) return false;
  head = head.substr(0, 4);
  return head == std::string_view(kMagic, 4) || head == std::string_view(kWordMagic, 4) ||
         head == std::string_view(kFirstMagic, 4);
}

}  // namespace qm::keyword_cache_format
