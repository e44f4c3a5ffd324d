// The searcher program: one CGI request from the environment to one HTML page. The
// request driver (request_driver.cpp) reads the request (searcher/page/cgi_input.h),
// loads the configuration of the requested databases (common/config.h), runs the
// keyword step (keyword_step.cpp, over the search core of searcher/) and either
// forwards the query (searcher/forward) or renders the result page (result_page.cpp,
// with the template engine of searcher/page/page_template.h). Every step returns its
// failure to searcher_main, which alone ends the run: through the error page
// (cgi_error_page, the writer of the fatal sink) or the plain text of fatal_text.
//
// One request is one SearchRun value, made by searcher_main and handed to every step:
// the parameters, the database id set, the configuration loaded for it and the state of
// the run. Nothing below searcher_main keeps or reaches a request of its own, so a test
// makes as many runs as it likes. The keyword step opens each requested database once
// (SearcherState::databases); the search, the property step, the forwarding and the
// result page all read that one open set, so a rebuild during the request is not seen.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/dbid.h"
#include "common/html.h"
#include "index/index_reader.h"
#include "langdata/dictionary.h"
#include "langdata/homophone.h"
#include "searcher/hits.h"
#include "searcher/page/cgi_input.h"
#include "searcher/search_options.h"

namespace qm {

// Messages of the request road.
inline constexpr const char* kMsgNoDatabase = "No database for query !!";
inline constexpr const char* kMsgNoKeyword = "No keyword is input !!";
inline constexpr const char* kMsgBadDatabaseId = "Invalid database ID !";
inline constexpr const char* kMsgBadKeyword = "Invalid keyword !";
inline constexpr const char* kMsgOutsideBig5 =
    "Only characters in Big5 (traditional Chinese) can be searched !";
// A request text at or over kRequestTextLimit (1,024 bytes): the limit in bytes and in
// Chinese characters, each of which a form sends as six bytes ("%B3%F8").
inline constexpr const char* kMsgQueryTooLong =
    "The query is too long: a search may send at most 1,023 bytes, about 168 Chinese "
    "characters or 1,000 English letters. Shorten the keywords and search again.";
// The one-line page of a result template that cannot be loaded begins with this, and
// names the file (template_missing_text).
inline constexpr const char* kMsgNoTemplate = "Template file is not found";
// The one line: kMsgNoTemplate and the path, or the key to set when none is named; then
// why, when known (config_template_problem: the key, the file and what to name).
std::string template_missing_text(const std::string& path, const std::string& problem = {});

// The state of one run.
struct SearcherState {
  std::string program_dir;  // ends with "/"
  int rows = 15;            // hits per page after rows_per_page_setup
  HitList hits;             // the request's hits in rank order
  // The requested databases that could be opened, each with the set it was searched in
  // (keyword step), and the messages of those left out because they could not be.
  std::vector<SearchDatabase> databases;
  struct Skipped {
    uint16_t id = 0;
    std::string message;
  };
  std::vector<Skipped> skipped;
  // The error template path once it is known (read from the file or the loaded
  // configuration); nullopt while the CGI input is read.
  std::optional<std::string> tmpl_error;
  bool config_loaded = false;
  // The key of [VESPRIN] that names the page's template, for the line that says it
  // names no file.
  const char* template_key = "TmplFirstQuery";
  // The word entries of the searched expression's term table, for marking abstracts.
  std::vector<std::string> search_words;
  // Fills in the records of hits[first, end) that the search left pending
  // (search_complete_records); empty when it left none. The page and the forwarding
  // call it for the hits they show.
  std::function<void(HitList& hits, size_t first, size_t end)> complete_hits;
};

// One request of the searcher: what the CGI input asked (params), the databases it
// names (ids), their configuration (config, loaded over ids) and the run's state.
struct SearchRun {
  SearchRequest params;
  DatabaseIdSet ids;
  Config config{ids};
  SearcherState state;
  // The page's header: written once, with the configuration's content type once loaded.
  HtmlResponse response;
  // The homophone slots of the query's Chinese words: filled by the keyword step, read by
  // the search and by the result page's hit marking.
  HomophoneTables homophones;
  // The phrase lists of the word-boundary check: loaded at its first use, freed when the
  // search is done.
  PhraseDictionary phrases;

  SearchRun() = default;
  SearchRun(const SearchRun&) = delete;  // config refers to this run's ids
  SearchRun& operator=(const SearchRun&) = delete;
};

// The open set of the run's database id; null when the keyword step did not open it.
IndexFileSet* searcher_database_set(const SearcherState& state, uint16_t id);

// The road of one request; returns the exit code of an ordinary end (0). Fatal errors
// end the process with 255 (CGI profile).
int searcher_main(int argc, char** argv);

// Fills the run's database id set from s and checks that the request can be searched;
// true, or false with the message (kMsgNoDatabase, kMsgNoKeyword) in error and the
// error template of the configuration file settled.
bool request_database_set(SearchRun& run, std::string& error);
// Settles and returns the rows per page: ParaPerPage, 50 for t "1", a's value when a
// is given, clamped to 5..100.
int rows_per_page_setup(SearchRun& run);
// The template for the page of this request (b, UseOtherSearcher, g), and the key of
// [VESPRIN] that names it.
std::string template_choice(const SearchRun& run);
const char* template_choice_key(const SearchRun& run);
// Why a step ends the run: the message, written as the error page, or (plain_text) as
// the bare text of fatal_text (common/fatal.h).
struct StepFailure {
  std::string message;
  bool plain_text = false;
};
// The keyword step: 1 when the search ran (the hits may be empty); 0 when the keyword
// expression is invalid (failure's message empty), or when a file it needs cannot be
// read: the index files of every requested database, or of one while it is searched
// (database_read_error), or a homophone table (its message, plain text). A requested
// database that cannot be opened while others can is left out, its message in
// SearcherState::skipped.
int search_keywords(SearchRun& run, StepFailure& failure);
// The message for a database of the run whose index files cannot be read, naming it,
// its folder and the command that builds it (index_read_error_text).
std::string database_read_error(const SearchRun& run, uint16_t id);
// Whether the keyword text holds a character reference ("&#23398;", "&#x5B66;") of a
// character that Big5 has no code for: a Big5 form sends such a character that way, and
// searched as it stands the reference would only match its own digits.
bool keywords_outside_big5(std::string_view keywords);
// Writes the error page for message (header first when none was written; the TmplError
// template when known and loadable, else the message and "\n" as plain text) and ends
// the run through the fatal sink.
[[noreturn]] void cgi_error_page(const std::string& message);
// The error page text without the header, or the plain-text form ("message\n") when no
// template can be loaded; what cgi_error_page writes.
std::string error_page_text(const SearchRun& run, const std::string& message);
// Releases the request's texts, hits and open databases.
void request_free(SearchRun& run);
// Writes text as it is on the program's output (prog_output) and flushes it.
void searcher_write(const std::string& text);

// A template path of the configuration: relative paths are taken from the program
// directory (ending in "/").
std::string template_path(const std::string& program_dir, const std::string& configured);

// ---- The result page ----------------------------------------------------------------

// Fills the chosen template with the hits of the requested page and writes it to the
// program's output; consumes the hits. false, with nothing written and the message in
// error, when a hit of the page names a database the configuration does not hold
// (kDatabaseIdError) or cannot be read (kIndexReadError).
bool result_render_page(SearchRun& run, const std::string& template_path, std::string& error);

// The request carried on: HTML hidden inputs, the query string (without address) and the
// Searcher address with its query. The page pass adds m.
enum class RequestTextMode { Record, Page };
struct RequestTexts {
  std::string hidden;
  std::string query;
  std::string searcher_link;
};
RequestTexts result_request_texts(const SearchRun& run, RequestTextMode mode);

// The texts of one hit, read from the hit's database's open set (a database the
// configuration does not hold reads as one with every key at its default).
struct RecordTexts {
  uint32_t fulltext_offset = 0;
  std::string title;         // plain text (escaped where it goes into the page)
  std::string marker_query;  // "s=..&p=..&i=.." and the carried flags
  std::string source;        // address of the document, its path as the file system holds it
  std::string path;          // the stored path alone (empty for a mail database's message)
  std::string link;          // the hit's link (the address with the path percent-escaped)
};
// A hit that opens in the viewer (a mail message, a plain-text file) links to
// result_viewer_address with list_parameter.
RecordTexts result_record_link(const SearchRun& run, IndexFileSet& set, const HitRecord& hit,
                               std::string_view list_parameter = {});
// The result list a hit of the page starting at item start is shown in, as the part
// "&e=<list>" of the viewer's address, so that its way back returns to that list: <list>
// is a request of its own, percent-escaped as one value, of what the list asked beyond the
// viewer's own parameters (s when the list searched other databases than the hit's alone,
// o, t, a, g, z, k, m, and b, as the page's first hit, when the list had one). "" when the
// viewer's parameters make the list again.
std::string result_list_parameter(const SearchRun& run, int start);
// The viewer's address of a hit: the Marker setting, "?", the marker query, the list's
// part (left out where the request would reach kRequestTextLimit) and "&p=NULL" for a
// request without keywords.
std::string result_viewer_address(const SearchRun& run, const std::string& marker_query,
                                  std::string_view list_parameter);

// The abstract of a hit: the window of its paragraph around the first keyword, escaped
// for HTML and marked; sets the hit's position to that keyword's offset.
std::string result_abstract(const SearchRun& run, IndexFileSet& set, HitRecord& hit,
                            uint32_t fulltext_offset);

// Helpers of the result page, exposed for tests.
// Source address of a stored path for a database whose HomeUrl is home_url.
std::string result_source_address(std::string path, const std::string& home_url);
// The address a browser can follow: HomeUrl and the stored path with every byte of the
// path but ASCII letters, digits, "-_.~,/" percent-escaped (UTF-8 and Big5 names, blanks,
// "#", "%", "?"). Stored web addresses are taken as result_source_address gives them.
std::string result_link_address(const std::string& path, const std::string& home_url);
// First and last item of the page (both 0 without hits).
struct PagingRange {
  int start = 0;
  int end = 0;
};
PagingRange result_paging(int total, int rows, const std::optional<std::string>& b);

}  // namespace qm
