// A mail page read back into paragraphs (see mail_document.h): the tagged subject,
// sender and body of the page's layout (mail/mail_page_format.h), the body and the
// attachment sections through the plain-text and HTML readers of text_blocks.h and
// html_text.h. Called by mail_build.cpp for each page the gateway hands out.
#include "indexer/mail_document.h"

#include <algorithm>

#include "common/document_formats.h"
#include "common/strings.h"
#include "indexer/html_text.h"
#include "indexer/text_blocks.h"
#include "mail/mail_page_format.h"
#include "platform/big5.h"

namespace qm {

namespace fmt = mail_page_format;
namespace {

constexpr size_t kPathLimit = 259;

// The text between open and close at pos (pos moves past close); empty when not there.
std::string_view take_tagged(std::string_view page, size_t& pos, std::string_view open,
                             std::string_view close) {
  if (page.compare(pos, open.size(), open) != 0) return {};
  const size_t start = pos + open.size();
  const size_t end = page.find(close, start);
  if (end == std::string_view::npos) return {};
  pos = end + close.size();
  return page.substr(start, end - start);
}

// The body's paragraphs: its blocks joined by blanks, as one paragraph while they fit,
// else split into paragraphs of at most kParagraphLimit bytes at sentence ends, as a
// long paragraph of a document is (split_long_block). The text is split as it grows, so
// a body of tens of megabytes is not held twice over; the pieces are those of the whole
// text, since a piece is decided by the limit's worth of text from its start. An empty
// body is one empty paragraph, so the sections after it keep their places.
std::vector<std::string> body_paragraphs(const ExtractedText& text) {
  std::vector<std::string> out;
  std::string current = text.title;
  const auto settle = [&](bool last) {
    std::vector<std::string> pieces = split_long_block(current);
    current.clear();
    if (!last && !pieces.empty()) {
      current = std::move(pieces.back());
      pieces.pop_back();
    }
    for (std::string& piece : pieces) out.push_back(std::move(piece));
  };
  for (const std::string& b : text.blocks) {
    if (!current.empty()) current += ' ';
    current += b;
    if (current.size() >= 2 * kParagraphLimit) settle(false);
  }
  settle(true);
  if (out.empty()) out.emplace_back();
  return out;
}

// Plain text as blocks only: no line is taken apart as a title.
ExtractedText plain_blocks(std::string_view text) {
  BlockBuilder builder;
  PlainTextFeeder feeder(builder);
  feeder.feed(text);
  feeder.finish();
  ExtractedText out;
  out.blocks = builder.take();
  return out;
}

// A body is HTML when it opens with a document's tag or, as web mailers write a message
// without <html> (Gmail's <div dir="ltr">), with one of the tags such a fragment starts with.
bool looks_like_html(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  const std::string_view rest = text.substr(i);
  if (string_starts_nocase(rest, "<!doctype html")) return true;
  for (std::string_view tag : {"html", "head", "body", "meta", "style", "div", "p", "span", "table", "font",
                               "br", "center", "blockquote", "pre", "title"}) {
    if (rest.size() <= tag.size() + 1 || !string_starts_nocase(rest.substr(1), tag) || rest[0] != '<') continue;
    const char after = rest[tag.size() + 1];
    if (after == '>' || after == '/' || after == ' ' || after == '\t' || after == '\r' || after == '\n')
      return true;
  }
  return false;
}

// The converter's page without its header cells: docpress writes a sheet's row numbers
// and column labels, and nothing else, as <TH> cells. They stay on the page but are no
// text of the attachment.
std::string without_header_cells(std::string_view page) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t open = pos;
    for (; open + 3 < page.size(); ++open)
      if (page[open] == '<' && (page[open + 1] | 0x20) == 't' && (page[open + 2] | 0x20) == 'h' &&
          (page[open + 3] == '>' || page[open + 3] == ' '))
        break;
    if (open + 3 >= page.size()) break;
    size_t close = open;
    for (; close + 4 < page.size(); ++close)
      if (page[close] == '<' && page[close + 1] == '/' && (page[close + 2] | 0x20) == 't' &&
          (page[close + 3] | 0x20) == 'h' && page[close + 4] == '>')
        break;
    if (close + 4 >= page.size()) break;
    out.append(page.substr(pos, open - pos));
    out += "<TD></TD>";
    pos = close + 5;
  }
  out.append(page.substr(pos));
  return out;
}

// One line of plain text for the subject and sender paragraphs.
std::string one_line(std::string_view text) {
  BlockBuilder b;
  b.text(text);
  std::string out;
  for (const std::string& s : b.take()) {
    if (!out.empty()) out += ' ';
    out += s;
  }
  return out;
}


}  // namespace

MailDocument mail_page_document(std::string_view page) {
  MailDocument doc;
  size_t pos = 0;
  const std::string_view subject = take_tagged(page, pos, fmt::kTitleOpen, fmt::kTitleClose);
  const std::string_view sender = take_tagged(page, pos, fmt::kSenderOpen, fmt::kSenderClose);
  // The body runs to the "</BODY>\n" that opens the first section or else the last one.
  std::string_view body;
  if (page.compare(pos, fmt::kBodyOpen.size(), fmt::kBodyOpen) == 0) {
    const size_t start = pos + fmt::kBodyOpen.size();
    size_t end = page.find(fmt::kBodyClose, start);
    while (end != std::string_view::npos && !page.substr(end + fmt::kBodyClose.size()).starts_with(fmt::kAttachOpen))
      end = page.find(fmt::kBodyClose, end + 1);
    if (end == std::string_view::npos) end = page.rfind(fmt::kBodyClose);
    if (end == std::string_view::npos || end < start) end = page.size();
    body = page.substr(start, end - start);
    pos = std::min(page.size(), end + fmt::kBodyClose.size());
  }
  doc.paragraphs.push_back(one_line(subject));
  doc.paragraphs.push_back(one_line(sender));
  for (std::string& p : body_paragraphs(looks_like_html(body) ? html_extract(body) : plain_blocks(body)))
    doc.paragraphs.push_back(std::move(p));
  const std::string section_close = std::string(fmt::kAttachClose) + std::string(fmt::kAttachLineEnd);
  while (pos < page.size()) {
    const size_t open = page.find(fmt::kAttachOpen, pos);
    if (open == std::string_view::npos) break;
    size_t at = open;
    const std::string_view name = take_tagged(page, at, fmt::kAttachOpen, section_close);
    if (at == open) break;
    size_t next = page.find(fmt::kAttachOpen, at);
    if (next == std::string_view::npos) next = page.size();
    const std::string_view text = page.substr(at, next - at);
    doc.sections.push_back({std::string(name), doc.paragraphs.size()});
    doc.paragraphs.push_back(one_line(name));
    // A copied plain-text attachment is text; web pages and the converter's pages are HTML,
    // the converter's without their sheets' row and column labels.
    const DocumentFormat format = document_format_of_name(name);
    const ExtractedText extracted = format == DocumentFormat::Text   ? text_extract(text)
                                    : format == DocumentFormat::Html ? html_extract(text)
                                                                     : html_extract(without_header_cells(text));
    if (!extracted.title.empty()) doc.paragraphs.push_back(extracted.title);
    for (const std::string& b : extracted.blocks)
      for (std::string& piece : split_long_block(b)) doc.paragraphs.push_back(std::move(piece));
    pos = next;
  }
  return doc;
}

std::string mail_document_path(std::string_view subject, std::string_view page_name) {
  std::string_view path = subject.empty() ? page_name : subject;
  return std::string(path.substr(0, big5_prefix_length(path, kPathLimit)));
}

}  // namespace qm
