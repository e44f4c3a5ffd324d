// Whether the folders a configuration names keep apart (see config.h): the keyword cache
// folder must hold no database's documents or index, nor lie inside them, since a build
// removes the cache files of its database; two databases must not share an index folder,
// since each build replaces the files there. Called by Config::load (search engine, which
// looks at every database of INDEX for the ones a request names) and by the index builder.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/dbid.h"
#include "common/strings.h"

namespace qm {

namespace {

// The folder with the links of its longest existing part resolved (the rest as written),
// without repeated "/", ending in "/".
std::string folder_key(const std::string& folder) {
  std::string head = folder, tail;
  while (!head.empty()) {
    while (head.size() > 1 && head.back() == '/') head.pop_back();
    if (char* real = realpath(head.c_str(), nullptr)) {
      head = real;
      std::free(real);
      break;
    }
    const size_t slash = head.rfind('/');
    if (slash == std::string::npos || slash == 0) break;
    tail = head.substr(slash) + tail;
    head.resize(slash);
  }
  const std::string key = head + tail;
  std::string out;
  for (char c : key)
    if (c != '/' || out.empty() || out.back() != '/') out += c;
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

// Whether one of the two folders is the other or lies inside it.
bool nested(const std::string& a, const std::string& b) {
  const std::string ka = folder_key(a), kb = folder_key(b);
  return ka.compare(0, kb.size(), kb) == 0 || kb.compare(0, ka.size(), ka) == 0;
}

std::string section(const DatabaseEntry& e) { return "[DB-" + std::to_string(e.Id) + "]"; }

bool is_folder(std::string value) { return !value.empty() && !url_is_http(value); }

// The two sections by their ids, the folder as the first names it.
std::string same_work_dir(const DatabaseEntry& a, const DatabaseEntry& b) {
  const DatabaseEntry& first = a.Id < b.Id ? a : b;
  const DatabaseEntry& second = a.Id < b.Id ? b : a;
  return section(first) + " and " + section(second) + " have the same WorkDir, " + first.WorkDir +
         ": each database needs an index folder of its own";
}

}  // namespace

std::string config_folder_overlap(const SearchSettings& settings, const DatabaseTable& table,
                                  bool index_folders) {
  const std::string& cache = settings.CacheDir;
  for (size_t i = 0; i < table.entries.size(); ++i) {
    const DatabaseEntry& e = table.entries[i];
    if (!cache.empty()) {
      if (is_folder(e.HtmlDir) && nested(cache, e.HtmlDir))
        return "CacheDir " + cache + " and the HtmlDir of " + section(e) + ", " + e.HtmlDir +
               ", lie one inside the other: the keyword cache needs a folder of its own";
      if (!e.WorkDir.empty() && nested(cache, e.WorkDir))
        return "CacheDir " + cache + " and the WorkDir of " + section(e) + ", " + e.WorkDir +
               ", lie one inside the other: the keyword cache needs a folder of its own";
    }
    if (!index_folders || e.WorkDir.empty()) continue;
    for (size_t j = i + 1; j < table.entries.size(); ++j) {
      const DatabaseEntry& other = table.entries[j];
      if (!other.WorkDir.empty() && folder_key(e.WorkDir) == folder_key(other.WorkDir))
        return same_work_dir(e, other);
    }
  }
  return {};
}

std::string config_work_dir_shared(const IniTree& tree, const DatabaseTable& requested) {
  std::vector<std::string> keys;
  for (const DatabaseEntry& e : requested.entries)
    keys.push_back(e.WorkDir.empty() ? std::string() : folder_key(e.WorkDir));
  if (std::all_of(keys.begin(), keys.end(), [](const std::string& k) { return k.empty(); })) return {};
  // Every database of INDEX, read by the same rules.
  DatabaseIdSet every;
  every.reset(true);
  every.load_index(tree);
  Config whole(every);
  for (size_t slot = 0; slot < every.count(); ++slot) {
    if (!whole.read_database(tree, slot, every.id(slot))) continue;
    const DatabaseEntry& other = whole.table.entries[slot];
    if (other.WorkDir.empty()) continue;
    const std::string key = folder_key(other.WorkDir);
    for (size_t i = 0; i < requested.entries.size(); ++i)
      if (requested.entries[i].Id != other.Id && keys[i] == key) return same_work_dir(requested.entries[i], other);
  }
  return {};
}

}  // namespace qm
