// The marker's page and run (marker_page.h).
#include "marker/marker_page.h"

#include <algorithm>
#include <charconv>

#include "common/dbid.h"
#include "common/fatal.h"
#include "common/files.h"
#include "common/html.h"
#include "common/strings.h"
#include "langdata/homophone.h"
#include "platform/fatal.h"
#include "platform/paths.h"
#include "searcher/english_match.h"
#include "searcher/lexicon/lexicon.h"
#include "searcher/marking/document_title.h"
#include "searcher/page/page_escape.h"
#include "searcher/query_parser.h"

namespace qm {

namespace {

// A decimal number of digits only, within [low, high].
template <typename T>
bool parse_number(const std::string& text, T low, T high, T& out) {
  // Digits only, so empty text, a sign, a space or a trailing letter fails here rather than being
  // cut short by from_chars; leading zeros pass, e.g. "007" gives 7.
  unsigned long long value = 0;
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for unsigned long long gives result_out_of_range here, so
  // "99999999999999999999999" fails instead of wrapping.
  if (error != std::errc() || end != text.data() + text.size()) return false;
  // The bounds are checked before the narrowing cast, so for uint16_t with high 65535 the text
  // "65536" fails rather than turning into 0.
  if (value < low || value > high) return false;
  out = T(value);
  return true;
}

// Every LF that the wrapping wrote becomes CR LF, so each line of the page ends alike.
void lf_to_crlf(const std::string& in, std::string& out) {
  // Appends to out without clearing it, so callers can stream into a page; "a\nb" adds "a\r\nb",
  // and a CR already before an LF is kept, giving CR CR LF.
  for (char c : in) {
    if (c == '\n') out += '\r';
    out += c;
  }
}

}  // namespace

std::vector<std::string> marker_keywords(const std::string& keywords, const LexiconUse* lexicon) {
  std::vector<std::string> words;
  std::string text = keywords;
  // Checked before parsing, so the literal word NULL is never searched for.
  if (text == "NULL") return words;  // the result page's "no keywords"
  if (!query_parse(text)) return words;
  if (lexicon != nullptr) {
    // The expanded text is parsed again; its result is ignored, so a failed re-parse still feeds
    // whatever text the expansion gave to the term table.
    text = lexicon_expand_query(lexicon->program_dir, text, lexicon->options);
    query_parse(text);
  }
  // Only word terms are kept, in term-table order; operators and other terms give nothing to mark.
  for (const QueryTerm& term : term_table_build(text).terms)
    if (term.is_word()) words.push_back(term.text);
  return words;
}

bool marker_page(IndexFileSet& set, uint32_t document, const HitQuery& query,
                 const MarkTexts& marks, std::string& page, const MarkerFrame& frame) {
  // Cleared first, so every false return below leaves page empty.
  page.clear();
  CrossRecord cross;
  uint16_t count = 0;
  // The document number is bounded before read_cross, and the short-circuit keeps later reads from
  // running on a failed step.
  if (document >= set.document_count() || !set.read_cross(document, cross) ||
      !set.read_paragraph_count(cross.fulltext_offset, count))
    return false;
  std::string title = document_title(set, cross.fulltext_offset, frame.title_paragraph, 0);
  if (title.empty()) {
    set.read_path(document, title);
    title = path_backslash_to_slash(title);
  }

  std::string body;
  body += "<HTML>\r\n<HEAD>\r\n";
  body += "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=big5\">\r\n";
  body += "<TITLE>" + html_escape_value(title) + "</TITLE>\r\n</HEAD>\r\n<BODY>\r\n";
  if (!frame.back_link.empty())
    body += "<P><A HREF=\"" + html_escape_value(frame.back_link) + "\">Back to the result list</A>\r\n";
  std::string encoded;
  // last is cut to the final paragraph: count 5 with last_paragraph 0xFFFFFFFF gives 4, k "2,3"
  // gives 2 and 3. With count 0 the loop guard stops instead, and first above last shows no
  // paragraphs.
  const uint32_t last = std::min<uint32_t>(frame.last_paragraph, uint32_t(count) - (count > 0 ? 1 : 0));
  for (uint32_t i = frame.first_paragraph; count > 0 && i <= last; ++i) {
    uint16_t kind = 0;
    std::string_view text;
    // Any unreadable paragraph aborts the whole page; body is only moved into page at the end, so
    // nothing partial escapes.
    if (!set.view_paragraph(cross.fulltext_offset, i, kind, text)) return false;
    // Text is escaped before marking, so the mark texts go into the page as given, not escaped.
    html_encode(text, encoded);
    body += "<P>";
    lf_to_crlf(hits_mark(query, encoded, true, marks), body);
    body += "\r\n";
  }
  body += "</BODY>\r\n</html>\r\n";
  // Reached only when every paragraph was read, keeping page empty on failure.
  page = std::move(body);
  return true;
}

bool marker_parse_range(const std::string& k, uint32_t& first, uint32_t& last) {
  const size_t comma = k.find(',');
  // Without a comma substr takes the whole text, so "7" gives first 7.
  if (!parse_number<uint32_t>(k.substr(0, comma), 0, 65535, first)) return false;
  if (comma == std::string::npos) {
    // The open end is cut to the document's last paragraph by marker_page.
    last = 0xFFFFFFFFu;
    return true;
  }
  // last must lie in [first, 65535]: "3,3" shows one paragraph, while "3,2" and "3," fail.
  return parse_number<uint32_t>(k.substr(comma + 1), first, 65535, last);
}

std::string marker_back_link(const SearchRequest& request, const std::string& searcher) {
  // The list the hit was shown in, as the result page carries it (e).
  SearchRequest list;
  // e is one percent-escaped value holding a whole request, decoded and parsed into its own
  // SearchRequest.
  const std::string list_text = url_decode(request.value('e'));
  if (!list_text.empty()) cgi_parse_params(list, list_text, "");
  std::string keywords = request.keywords.value_or("");
  if (keywords == "NULL") keywords.clear();  // the result page's "no keywords"
  // Without keywords only a list of a date range can be made again.
  if (keywords.empty() && list.value('z').empty()) return {};
  // The list's own database wins; the request's s is the fallback when e is missing or has no s.
  const std::string s = list.present('s') ? list.value('s') : request.value('s');
  std::string link = searcher + "?s=" + url_escape_value(s);
  if (!keywords.empty()) link += "&p=" + url_escape_value(keywords);
  if (request.is('h', "1")) link += "&h=1";
  if (request.is('f', "1")) link += "&f=1";
  if (request.is('l', "1")) {
    link += "&l=1";
    const std::string c = url_decode(request.value('c'));
    if (!c.empty()) link += "&c=" + url_escape_value(c);
  }
  // d adds the request's config_path, not the raw value sent as d.
  if (request.present('d')) link += "&d=" + url_escape_value(request.config_path);
  // The rest of the list: its order, switches, range, filter and page. s, z and k come
  // decoded from the request's parser, the others as sent.
  const auto add = [&link](char letter, const std::string& value) {
    link += '&';
    link += letter;
    link += '=' + url_escape_value(value);
  };
  const std::string o = url_decode(list.value('o'));
  // Only the first character of o is kept, and an order starting with '0' is left out; "2x" adds
  // "&o=2".
  if (!o.empty() && o[0] != '0') add('o', o.substr(0, 1));
  if (list.is('t', "1")) add('t', "1");
  // a and g are added whenever present, even when empty.
  for (char letter : {'a', 'g'})
    if (list.present(letter)) add(letter, url_decode(list.value(letter)));
  // z and k are added only when non-empty and are not decoded again.
  for (char letter : {'z', 'k'})
    if (!list.value(letter).empty()) add(letter, list.value(letter));
  const std::string m = url_decode(list.value('m'));
  if (!m.empty() && m != "0") add('m', m);
  if (list.present('b')) add('b', url_decode(list.value('b')));
  return link;
}

std::string marker_unknown_database(uint16_t id, const std::string& config_path) {
  return "Database " + std::to_string(id) + " is not listed in [INDEX] of " + config_path + ".";
}

std::optional<MarkerFailure> marker_run(const SearchRequest& request, const std::string& program_dir,
                                        HtmlResponse& response) {
  uint16_t id = 0;
  uint32_t document = 0;
  // The database id is checked before any configuration is read; 0 and anything above 65535 fail.
  if (!parse_number<uint16_t>(request.value('s'), 1, 65535, id)) return MarkerFailure{kMsgBadDatabase};

  // Only the requested database, active or not: the viewer shows what a list offered.
  DatabaseIdSet ids;
  ids.reset(true);
  ids.add(id, true);
  Config config(ids);
  config.set_program_dir(program_dir);
  const bool loaded = config.load(request.config_path);
  // Taken before the load result is checked, so a failure reply still carries the content type the
  // settings hold.
  response.content_type = config.settings.ContentType;
  // Messages are chosen in order: the configuration's own error, then its database problem, then
  // the generic unknown-database text.
  if (!loaded || config.table.entries.empty()) {
    if (!config.error().empty()) return MarkerFailure{config.error()};
    // Which database INDEX does not list, and which it does.
    if (!config.database_problem().empty()) return MarkerFailure{config.database_problem() + "."};
    return MarkerFailure{marker_unknown_database(id, request.config_path)};
  }
  // entries is non-empty here because of the check above.
  const DatabaseEntry& database = config.table.entries[0];
  // The document is judged once its database is known, so that an unknown database is
  // named whatever document the request asks for.
  if (!parse_number<uint32_t>(request.value('i'), 0, 0xFFFFFFFFu, document))
    return MarkerFailure{kMsgBadDocument};
  // One message serves both the open failure and a later read failure, each sent as the framed
  // error page.
  const std::string unreadable =
      index_read_error_text(id, database.Description, database.WorkDir, database.Mail != 0);

  IndexFileSet set;
  if (!set.open(database.WorkDir, database.IndexType, false)) return MarkerFailure{unreadable, true};

  const QueryFlags flags = query_flags_from_request(request.value('h'), request.value('f'),
                                                    request.value('c'), request.value('l'));
  HitQuery query;
  // With l "1" the search looked for the lexicon's related words too: mark them as well.
  const LexiconUse lexicon{program_dir, search_options_from_settings(config.settings, flags, "")};
  // The lexicon is passed only when the request asked for related words, so without l only the
  // parsed words are marked.
  query.words = marker_keywords(request.keywords.value_or(""), flags.lexicon ? &lexicon : nullptr);
  query.fault_tolerant = flags.fault_tolerant;
  query.homophone = flags.homophone;
  query.match_rate = config.settings.MatchRate;
  query.similarity = word_similarity;
  std::vector<std::string> chinese;
  // Words starting with a byte of 0x80 or more are the non-ASCII ones; homophone tables are built
  // only for these.
  for (const std::string& w : query.words)
    if (!w.empty() && static_cast<unsigned char>(w[0]) >= 0x80) chinese.push_back(w);
  HomophoneTables tables;
  tables.set_paths(program_dir);
  tables.table_build(chinese, flags.homophone);
  if (!tables.error().empty()) return MarkerFailure{tables.error()};
  // The query points at tables, which stays alive until marker_page below has used it.
  query.homophones = &tables;

  std::string page;
  MarkerFrame frame{database.TitleParagraph, marker_back_link(request, config.settings.Searcher)};
  const std::string k = url_decode(request.value('k'));
  // An empty or missing k leaves the whole-document defaults of MarkerFrame.
  if (!k.empty() && !marker_parse_range(k, frame.first_paragraph, frame.last_paragraph))
    return MarkerFailure{kMsgBadRange};
  const bool built = marker_page(set, document, query,
                                 {config.settings.MarkBeginText, config.settings.MarkEndText}, page, frame);
  // Checked before built, so an index read error reports an unreadable database rather than a bad
  // document.
  if (set.failed()) return MarkerFailure{unreadable, true};
  if (!built) return MarkerFailure{kMsgBadDocument};
  // The header and the page are written only on success; each failure above returns having written
  // nothing.
  html_content_type(response);
  html_put_text(page);
  return std::nullopt;
}

void marker_end_run(HtmlResponse& response, const MarkerFailure& failure) {
  // page failures go through the framed, HTML-escaped writer set in marker_main; the others go out
  // as plain text.
  if (failure.page)
    fatal(failure.message);
  else
    fatal_text(response, failure.message);
}

int marker_main(int argc, char** argv) {
  static constexpr const char* kErrorHead = "<HTML><BODY>\r\n";
  static constexpr const char* kErrorTail = "</BODY>\r\n</html>\r\n";
  // Profile and frame are set before anything that can fail, so every error below uses them.
  fatal_set_profile(FatalProfile::Cgi);
  fatal_set_frame(kErrorHead, kErrorTail);
  // The response of this run: the error page's writer and the page share its header.
  HtmlResponse response;
  // The writer sends the response header itself and escapes the message before framing it.
  fatal_set_writer([&response](const std::string& message) {
    html_content_type(response);
    std::string text;
    html_encode(message, text);
    html_put_text(kErrorHead + text + "\r\n" + kErrorTail);
  });
  // argc can be 0, so an empty argv[0] is passed in that case.
  const std::string program_dir = program_dir_from_argv0(argc > 0 ? argv[0] : "");
  SearchRequest request;
  std::string error;
  // A failed input read is reported as the framed error page.
  if (!cgi_read_input(request, cgi_process_environment(), program_dir, error)) {
    marker_end_run(response, {error, true});
    return 255;
  }
  if (auto failure = marker_run(request, program_dir, response)) {
    marker_end_run(response, *failure);
    return 255;
  }
  return 0;
}

}  // namespace qm
