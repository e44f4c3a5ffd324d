// The keyword step of the searcher: parses the request's keywords, searches every
// requested database through the search core (searcher/query_parser.h,
// database_search.h, query_evaluate.h), and gives the hits their property values, range
// filter, grouping and order (searcher/property), with the lexicon expansion of
// searcher/lexicon and the homophone, word-boundary and phrase steps of searcher/phrase.
// A request without keywords lists the documents whose property value lies in the range z.
// Called by the request driver (request_driver.cpp) with the run; fills its state's hits. The
// driver first refuses keywords with characters outside Big5 (keywords_outside_big5).
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/charset.h"
#include "common/html.h"
#include "common/strings.h"
#include "langdata/homophone.h"
#include "searcher/app/searcher_app.h"
#include "searcher/database_search.h"
#include "searcher/lexicon/lexicon.h"
#include "searcher/phrase/phrase_hooks.h"
#include "searcher/property/property_step.h"
#include "searcher/query_evaluate.h"
#include "searcher/query_parser.h"
#include "searcher/search_options.h"

namespace qm {

bool keywords_outside_big5(std::string_view keywords) {
  for (size_t at = keywords.find("&#"); at != std::string_view::npos; at = keywords.find("&#", at + 2)) {
    uint32_t code = 0;
    const size_t taken = html_numeric_reference(keywords, at, code);
    const size_t end = at + taken;
    // The keyword text has lost a last ";" to the trimming of its ends.
    if (taken == 0 || (end < keywords.size() && keywords[end] != ';')) continue;  // no reference
    std::string big5;
    if (code > 0x10FFFF || !big5_append_code_point(big5, char32_t(code))) return true;
  }
  return false;
}

namespace {

// "Database 1 (My notes)", or "Database 1" for a database without a description.
std::string database_named(const DatabaseEntry& db, uint16_t id) {
  std::string name = "Database " + std::to_string(id);
  if (!db.Description.empty()) name += " (" + db.Description + ")";
  return name;
}

// Whether the documents a database names (its folder, or a mail database's mailbox) are
// missing; web addresses are not looked at.
bool documents_missing(const DatabaseEntry& db) {
  std::string html = db.HtmlDir;
  if (html.empty() || url_is_http(html)) return false;
  if (db.Mail != 0 && html.size() > 1 && html.back() == '/') html.pop_back();
  struct stat st {};
  return ::stat(html.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

std::string database_read_error(const SearchRun& run, uint16_t id) {
  const int slot = run.config.table.slot_of(id);
  if (slot < 0) return kIndexReadError;
  const DatabaseEntry& db = run.config.table.entries[static_cast<size_t>(slot)];
  const std::string build = (db.Mail != 0 ? "indexer -ncl -x" : "indexer -x") + std::to_string(id);
  // A section that lacks a folder was never built: "build it" would fail the same way.
  const std::string incomplete = run.config.section_problem(id);
  const IndexOpenProblem problem = index_open_problem(db.WorkDir);
  const bool never_built = problem == IndexOpenProblem::NotBuilt || problem == IndexOpenProblem::NoFolder ||
                           problem == IndexOpenProblem::NoDirectory;
  if (!incomplete.empty() && never_built)
    return database_named(db, id) + " cannot be built or searched: its section " + incomplete +
           ". Add the key, then build the database with " + build + ".";
  // So would a build of documents that are not there.
  if (never_built && documents_missing(db)) {
    std::string documents = db.HtmlDir;
    if (db.Mail != 0 && documents.size() > 1 && documents.back() == '/') documents.pop_back();
    return database_named(db, id) + " has not been built, and cannot be: its " +
           (db.Mail != 0 ? "mailbox " : "document folder ") + documents + " (HtmlDir in [DB-" +
           std::to_string(id) + "] of " + run.config.loaded_file() +
           ") does not exist. Correct HtmlDir, then build the database with " + build + ".";
  }
  return index_read_error_text(id, db.Description, db.WorkDir, db.Mail != 0);
}

int search_keywords(SearchRun& run, StepFailure& failure) {
  const SearchRequest& request = run.params;
  SearcherState& state = run.state;
  state.search_words.clear();
  std::string keywords = request.keywords.value_or(std::string());
  const PropertyRequest property = property_request(request.value('z'), request.value('m'), request.value('o'));
  // The parser rewrites its text; the request keeps the keywords as the user gave them.
  std::string expression = keywords;
  if (!keywords.empty() && !query_parse(expression)) return 0;
  // Every database is opened once, here, for the whole request. One that cannot be
  // opened is left out when others can be searched (the page names it), and ends the run
  // with its message when none can.
  state.databases.clear();
  state.skipped.clear();
  std::vector<SearchDatabase> requested = search_databases_from_table(run.config.table);
  search_open_databases(requested);
  std::string first_problem;
  for (SearchDatabase& db : requested) {
    if (!db.set->failed()) {
      state.databases.push_back(std::move(db));
      continue;
    }
    const std::string message = database_read_error(run, db.id);
    if (first_problem.empty()) first_problem = message;
    state.skipped.push_back({db.id, message});
  }
  if (state.databases.empty() && !first_problem.empty()) {
    failure = {first_problem, false};
    return 0;
  }
  const std::vector<SearchDatabase>& databases = state.databases;
  // A database that fails in a read ends the run (before anything is cached).
  auto read_failed = [&] {
    for (const SearchDatabase& db : databases) {
      if (!db.set || !db.set->failed()) continue;
      failure = {database_read_error(run, db.id), false};
      return true;
    }
    return false;
  };
  if (keywords.empty()) {
    state.hits = search_by_property(databases, property);
    return read_failed() ? 0 : 1;
  }

  const QueryFlags flags = query_flags_from_request(request.value('h'), request.value('f'),
                                                    request.value('c'), request.value('l'));
  SearchOptions options = search_options_from_settings(run.config.settings, flags, request.value('k'));
  // The page shows one page of hits; unless they are grouped or ordered by what the
  // records hold (score, paragraph), only the documents of the others count. (The
  // word-boundary check keeps its dictionary for the search alone.)
  options.records_on_demand = !property.group && property.order != '1' && property.order != '2' &&
                              property.order != '5' && !flags.word_boundary;
  if (request.is('l', "1")) {
    // Near-concept search: every word becomes the or-group the lexicon lists for it. The
    // expansion is parsed again for its normal form; its verdict is not used.
    expression = lexicon_expand_query(state.program_dir, expression, options);
    query_parse(expression);
  }
  const QueryTermTable table = term_table_build(expression);

  for (const QueryTerm& term : table.terms)
    if (term.is_word()) state.search_words.push_back(term.text);
  // The slots stay in the run's tables for the abstracts' hit marking.
  const HomophoneSlots slots = phrase_prepare_query(table, flags, state.program_dir, run.homophones);
  // Tables that cannot be read end the run before anything is searched (or cached).
  if (!run.homophones.error().empty()) {
    failure = {run.homophones.error(), true};
    return 0;
  }

  SearchHooks hooks;
  install_phrase_hooks(hooks, state.program_dir, table, options, run.homophones, run.phrases);
  hooks.property_step = property_step_hook(databases, property);
  state.hits = search_evaluate({table, slots, databases, options, hooks});
  state.complete_hits = nullptr;
  if (options.records_on_demand && std::any_of(state.hits.begin(), state.hits.end(), hit_pending)) {
    // The property step put property values in the hit counts where it needs them.
    const bool values = property.group || !property.range.empty() || property.order == '3' || property.order == '4';
    state.complete_hits = [table, slots, databases, options, values](HitList& hits, size_t first, size_t end) {
      search_complete_records({table, slots, databases, options, SearchHooks{}}, hits, first, end, values);
    };
  }
  return read_failed() ? 0 : 1;
}

}  // namespace qm
