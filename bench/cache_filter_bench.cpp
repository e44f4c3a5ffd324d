// Timing of the advanced search's filter over the keyword cache: one cache file of
// 100,000 hits filtered against a property.db of 100,000 records by the name mask, the
// date range and the size limit together (desktop/indexing/property_filter.h, through the
// filter loop of desktop/indexing/advanced_search.h, as the main window runs it between
// the searcher's two runs). The cache file is written anew before every run. Plain
// program (no Google Benchmark); prints the median of several runs and whether it stays
// under the 0.3 s aim.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/strings.h"
#include "desktop/catalogue/catalogue.h"
#include "desktop/indexing/advanced_search.h"
#include "desktop/indexing/property_file.h"
#include "searcher/keyword_cache.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  int runs = 7;
  constexpr uint32_t kCount = 100000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[++i]));
  std::string dir = (fs::temp_directory_path() / "qm-cache-filter-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) return 1;
  dir += "/";
  const std::string work = dir + "db/";
  fs::create_directories(work);
  std::ofstream(dir + "vesprin.ini") << "[VESPRIN]\nCacheFile=1\nCacheDir=" << dir
                                     << "Cache/\n[INDEX]\n1=1\n[DB-1]\nDescription=Bench\nWorkDir=" << work
                                     << "\nHtmlDir=" << dir << "docs/\n";
  // property.db: names d<i>.htm or .txt, dates over ten years, sizes 1-64 KB.
  {
    std::string bytes(size_t(kCount) * 232, '\0');
    for (uint32_t i = 0; i < kCount; ++i) {
      qm::DocPropertyRecord r;
      r.path = dir + "docs/d" + std::to_string(i) + (i % 3 ? ".htm" : ".txt");
      r.size_kb = static_cast<uint16_t>(1 + i % 64);
      r.year = 1995 + int(i % 10);
      r.month = 1 + int(i % 12);
      r.day = 1 + int(i % 28);
      r.ampm = "AM";
      qm::doc_property_encode(r, reinterpret_cast<unsigned char*>(&bytes[size_t(i) * 232]));
    }
    std::ofstream(work + "property.db", std::ios::binary) << bytes;
  }
  qm::HitList hits;
  for (uint32_t i = 0; i < kCount; ++i) hits.push_back({1, (i * 7919u) % kCount, 1, 0, 1, 1});
  std::sort(hits.begin(), hits.end(), [](const qm::HitRecord& a, const qm::HitRecord& b) { return a.document < b.document; });
  const std::string cache = qm::keyword_cache_path(dir + "Cache/", 1, "TEA", qm::CacheKind::Plain, qm::QueryFlags{});
  fs::create_directories(fs::path(cache).parent_path());

  qm::PropertyFilterOptions options;
  options.name_on = options.date_on = options.size_on = true;
  options.name_mask = "*.htm";
  options.from_date = "1997/1/1";
  options.to_date = "2002/12/31";
  options.size_limit = 8;
  options.at_least = true;
  std::vector<double> times;
  size_t kept = 0;
  for (int run = 0; run < runs; ++run) {
    qm::keyword_cache_write(cache, "TEA", hits);
    qm::DatabaseCatalog catalogue(dir);
    const auto start = std::chrono::steady_clock::now();
    qm::AdvFilterCaches(dir, catalogue, {1}, "tea", qm::QueryFlags{}, options, {});
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    qm::HitList out;
    qm::keyword_cache_read(cache, "TEA", out);
    kept = out.size();
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  std::printf("cache filter: %u hits against %u records, %zu kept: median %.1f ms over %d runs (%s 300 ms)\n",
              kCount, kCount, kept, median, runs, median < 300 ? "under" : "NOT under");
  fs::remove_all(dir);
  return 0;
}
