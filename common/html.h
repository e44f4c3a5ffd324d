// HTML output helpers of the common library: the Content-Type header of a response,
// character and text output on the program's output (prog_output(), flushed after each
// write), escaping of text for a page, decoding of entities, and a scanner over tags,
// comments and script blocks that hit marking uses so it never marks inside markup.
// Builds on common/strings.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// The content type a response's header names until the configuration names another.
inline constexpr const char* kDefaultContentType = "text/html";

// One response of a CGI program: the content type its header names and whether the header
// is written. The program's run holds it and hands it to the header writer, to the fatal
// text (common/files.h) and to its error page; the run gives it the configuration's
// content type (SearchSettings::ContentType) once the configuration is read.
struct HtmlResponse {
  std::string content_type = kDefaultContentType;
  bool header_written = false;
};

// The first call for a response writes "Content-Type: %s\r\n\r\n" through prog_print
// and flushes; later calls write nothing.
void html_content_type(HtmlResponse& response);

void html_put_char(int c);
void html_put_text(std::string_view text);
void html_put_bytes(const void* buffer, size_t n);
void html_put_line(std::string_view text);  // text + "<BR>\n"

// Escapes text for a page: Big5 pairs copied, 0xFF or a zero byte ends, CR -> "<BR>\r",
// "&" -> "&amp;", "<" -> "&lt;", ">" -> "&gt;", LF dropped.
void html_encode(std::string_view text, std::string& out);
size_t html_encoded_size(std::string_view text);
// "&", "<", ">", the double quote and the single quote become "&amp;", "&lt;", "&gt;",
// "&quot;" and "&#39;"; every other byte is copied (no Big5 trail byte is one of them).
// For values inside HTML text and attribute values quoted either way.
std::string html_escape_value(std::string_view text);
// Replaces &nbsp; &amp; &lt; &gt; &quot; (case-blind); other "&" are copied.
void html_decode_entities(std::string_view text, std::string& out);
// The numeric character reference "&#N" or "&#xH" at pos (its ";" not included): the bytes
// it takes, 0 when none stands there; value gets the number, held at 0x110000 once it
// passes the last code point.
size_t html_numeric_reference(std::string_view text, size_t pos, uint32_t& value);
bool html_is_tag_char(int c);

// Scanner over a zero-ended text; positions are pointers into it, nullptr for none.
const char* html_skip_comment(const char* p);
const char* html_skip_tag(const char* p);
const char* html_skip_to_end_tag(const char* p, std::string_view name);
const char* html_find_outside_markup(const char* p, std::string_view text);

// Fixed script blocks for generated pages.
void html_script_begin();
void html_script_end();
void html_script_checkanswer();
void html_script_alertanswer();
void html_script_images();

}  // namespace qm
