// Helpers of the phrase tests: the keyword road with the phrase hooks installed, and
// the writer of fixture phrase files; the homophone table writer comes from
// testsupport/homophone_tables.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "langdata/dictionary.h"
#include "langdata/homophone.h"
#include "searcher/hits.h"
#include "searcher/search_options.h"
#include "testsupport/homophone_tables.h"
#include "testsupport/test_files.h"

namespace qm::test {

// The language state of one query, as the searcher's run holds it.
struct QueryLanguage {
  HomophoneTables homophones;
  PhraseDictionary phrases;
};

// Parses the keywords and searches the databases as the request driver does: term table,
// homophone slots, phrase hooks, search, evaluation; with the given language state, left
// as the search leaves it (a fresh one of the call's own when none is given).
HitList phrase_run_query(const std::string& keywords, const std::vector<SearchDatabase>& databases,
                         const SearchOptions& options, const std::string& program_dir,
                         QueryLanguage* language = nullptr);

// The documents of a result, in order.
std::vector<uint32_t> hit_documents(const HitList& hits);

// phrase-<n>.txt in dir, one word per line, CR LF, sorted as given.
void write_phrase_file(const std::string& dir, int n, const std::vector<std::string>& words);

}  // namespace qm::test
