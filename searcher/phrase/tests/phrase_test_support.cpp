// Helpers of the phrase tests (see phrase_test_support.h).
#include "searcher/phrase/tests/phrase_test_support.h"

#include <stdexcept>

#include "langdata/dictionary.h"
#include "index/index_reader.h"
#include "langdata/homophone.h"
#include "searcher/database_search.h"
#include "searcher/phrase/phrase_hooks.h"
#include "searcher/query_evaluate.h"
#include "searcher/query_parser.h"
#include "platform/fatal.h"

namespace qm::test {

HitList phrase_run_query(const std::string& keywords, const std::vector<SearchDatabase>& databases,
                         const SearchOptions& options, const std::string& program_dir,
                         QueryLanguage* language) {
  QueryLanguage own;
  // Taking the caller's state lets a test read what the search left behind, such as the homophone
  // tables' error or whether the phrase lists were freed.
  QueryLanguage& state = language ? *language : own;
  std::string expression = keywords;
  // query_parse rewrites the expression in place; when it returns false, the error names the
  // keywords as given, not the rewritten text.
  if (!query_parse(expression)) throw std::runtime_error("invalid keywords: " + keywords);
  QueryTermTable table = term_table_build(expression);
  HomophoneTables& tables = state.homophones;
  // The slots must be built before the hooks are installed, because the word-boundary hook reads
  // the slots that the tables hold.
  HomophoneSlots slots = phrase_prepare_query(table, options.flags, program_dir, tables);
  SearchHooks hooks;
  install_phrase_hooks(hooks, program_dir, table, options, tables, state.phrases);
  SearchStats stats;
  // Read failures are only counted in stats here; the search itself returns normally.
  TermHits lists = search_database({table, slots, databases, options, hooks, &stats});
  // The read error ends the search here, as the searcher's entry ends its run with it.
  if (stats.read_failures > 0) throw FatalError(kIndexReadError);
  return query_evaluate(table, std::move(lists), hooks);
}

std::vector<uint32_t> hit_documents(const HitList& hits) {
  std::vector<uint32_t> out;
  for (const HitRecord& h : hits) out.push_back(h.document);
  return out;
}

void write_phrase_file(const std::string& dir, int n, const std::vector<std::string>& words) {
  std::string text;
  // Every word, the last one included, ends in CR LF, so {X, Y} gives "X\r\nY\r\n" and an empty
  // list gives an empty file.
  for (const std::string& w : words) text += w + "\r\n";
  write_file(dir + "phrase-" + std::to_string(n) + ".txt", text);
}

}  // namespace qm::test
