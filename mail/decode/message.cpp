// Message decoding (see message.h): the header texts, the body by its transfer encoding,
// uuencoded blocks in a plain body, the recursive multipart split with its limits (16
// levels of nesting, 256 parts), enclosed and digest messages, a message that is one
// attachment, and distinct names for the parts.
#include "mail/decode/message.h"

#include <map>
#include <set>
#include <utility>

#include "mail/decode/codecs.h"
#include "mail/decode/date.h"
#include "mail/decode/header.h"
#include "mail/decode/names.h"

namespace qm::mail {

namespace {

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// A header text decoded for showing: encoded words, controls blanked, cut on Big5.
std::string header_text(const std::vector<HeaderField>& fields, std::string_view name, size_t max) {
  const std::string* value = find_field(fields, name);
  if (!value) return {};
  std::string text = decode_encoded_words(big5_cut(*value, 4096));
  blank_controls(text);
  // Blanks at the ends (of a decoded word, of a control byte) go, as on every road.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, first);
  return std::string(big5_cut(text, max));
}

PartEncoding transfer_encoding(const std::vector<HeaderField>& fields) {
  const std::string* cte = find_field(fields, "Content-Transfer-Encoding");
  if (!cte) return PartEncoding::None;
  const std::string v = lower_ascii(field_main_value(*cte, 64));
  if (v == "base64") return PartEncoding::Base64;
  if (v == "quoted-printable") return PartEncoding::QuotedPrintable;
  if (v == "x-uuencode") return PartEncoding::Uuencode;
  return PartEncoding::None;
}

// Content type from a uuencoded file's name.
std::string type_of_extension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string ext = lower_ascii(name.substr(dot + 1));
  if (ext == "gif" || ext == "jpg") return "image/" + ext;
  if (ext == "txt") return "text/plain";
  if (ext == "htm" || ext == "html") return "text/html";
  return {};
}

// A line "begin <octal mode> <name>" at text[at]: the name, empty when the line is not one.
std::string begin_line_name(std::string_view text, size_t at) {
  if (text.substr(at, 6) != "begin ") return {};
  size_t i = at + 6;
  unsigned mode = 0;
  const size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '7' && i - digits < 6) mode = mode * 8 + unsigned(text[i++] - '0');
  if (i == digits || mode == 0 || i >= text.size() || text[i] != ' ') return {};
  ++i;
  size_t end = text.find("\r\n", i);
  if (end == std::string_view::npos) end = text.size();
  return std::string(text.substr(i, end - i));
}

// Whether uuencoded lines hold their closing "end" line (any case).
bool holds_end_line(std::string_view lines) {
  for (size_t pos = 0; pos < lines.size();) {
    size_t end = lines.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = lines.size();
    if (end - pos == 3 && iequals(lines.substr(pos, 3), "end")) return true;
    pos = end + 1;
  }
  return false;
}

// The first uuencoded block's begin line: at the body's start or after a blank line.
size_t find_uu_start(std::string_view body) {
  if (!begin_line_name(body, 0).empty()) return 0;
  for (size_t at = body.find("\r\n\r\nbegin "); at != std::string_view::npos;
       at = body.find("\r\n\r\nbegin ", at + 4))
    if (!begin_line_name(body, at + 4).empty()) return at + 4;
  return std::string_view::npos;
}

void add_part(MessageRecord& rec, MessagePart part) {
  if (rec.parts.size() < kMaxParts) rec.parts.push_back(std::move(part));
}

// A safe name from a part's name text (already made Big5).
std::string part_name(std::string_view text, size_t index) {
  return safe_attachment_name(text, "NoName" + std::to_string(index));
}

// Where a header block ends: {end of the header, start of the body}. The header ends at
// the first empty line, the body following it; or at the first line that is neither a
// field ("name:", the name of printable bytes), a continuation nor a "From " envelope
// line, which then opens the body (as Python's email parser reads such a message). The
// body start is npos when the text is all header.
std::pair<size_t, size_t> header_extent(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find("\r\n", pos);
    if (eol == std::string_view::npos) eol = text.size();
    const std::string_view line = text.substr(pos, eol - pos);
    if (line.empty()) return {pos, eol + 2 <= text.size() ? eol + 2 : text.size()};
    bool header = line[0] == ' ' || line[0] == '\t' || line.starts_with("From ");
    if (!header) {
      size_t i = 0;
      while (i < line.size() && line[i] > 0x20 && line[i] < 0x7F && line[i] != ':') ++i;
      header = i < line.size() && line[i] == ':';
    }
    if (!header) return {pos, pos};
    pos = eol + 2;
  }
  return {text.size(), std::string_view::npos};
}

// The uuencoded blocks of a plain body, from its first begin line on.
void read_uu_blocks(MessageRecord& rec, std::string_view body, size_t at) {
  while (at < body.size() && rec.parts.size() < kMaxParts) {
    while (body.substr(at, 2) == "\r\n") at += 2;  // blank lines
    const std::string name = begin_line_name(body, at);
    if (name.empty()) {
      const size_t next = body.find("\r\nbegin ", at);
      if (next == std::string_view::npos) return;
      at = next + 2;
      continue;
    }
    const size_t data = body.find("\r\n", at);
    if (data == std::string_view::npos) return;
    // The data runs to an "end" line; a block without one ends the walk.
    size_t end_line = std::string_view::npos;
    for (size_t p = data; p != std::string_view::npos && p < body.size(); p = body.find("\r\n", p + 2)) {
      const std::string_view rest = body.substr(p + 2);
      if (rest.size() >= 3 && iequals(rest.substr(0, 3), "end") && (rest.size() == 3 || rest.substr(3, 2) == "\r\n")) {
        end_line = p + 2;
        break;
      }
    }
    // A block without one was cut: it is kept as far as it goes, and the walk ends.
    const size_t data_end = end_line == std::string_view::npos ? body.size() : end_line;
    std::string bytes;
    bool cut = end_line == std::string_view::npos;
    bool short_line = false;
    uu_decode_lines(body.substr(std::min(data + 2, data_end), data_end - std::min(data + 2, data_end)), bytes,
                    &short_line);
    MessagePart part;
    part.encoding = PartEncoding::Uuencode;
    part.name = part_name(decode_encoded_words(name), rec.parts.size());
    part.content_type = type_of_extension(part.name);
    part.data = std::move(bytes);
    if (cut || short_line) part.note = kNoteCut;
    add_part(rec, std::move(part));
    if (end_line == std::string_view::npos) return;
    at = end_line + 3;
  }
}

// The delimiter line "--boundary" at a line start, from `from` on.
size_t find_delimiter(std::string_view text, std::string_view delimiter, size_t from) {
  for (size_t at = text.find(delimiter, from); at != std::string_view::npos; at = text.find(delimiter, at + 1)) {
    if (at != 0 && text[at - 1] != '\n') continue;
    // "--b1" is no delimiter of "--b10": the boundary ends the line, or "--" follows.
    const size_t after = at + delimiter.size();
    if (after == text.size() || text.substr(after, 2) == "--" || text[after] == '\r' || text[after] == '\n' ||
        text[after] == ' ' || text[after] == '\t')
      return at;
  }
  return std::string_view::npos;
}

MessageRecord parse_at_depth(std::string_view raw, int depth);

// Where a multipart's parts stand: its depth of nesting, whether it is a digest (a part
// without a type is an enclosed message), and whether it or one around it holds
// alternative forms of one text.
struct Nesting {
  int depth = 0;
  bool digest = false;
  bool alternative = false;
};

void split_multipart(MessageRecord& rec, std::string_view text, std::string_view boundary, Nesting nesting);

// The content of a part by its transfer encoding; false when it cannot be decoded. A
// text labelled base64 that is not base64 at all stays as it stands; uuencoded data cut
// short is kept as far as it goes, with the note kNoteCut.
bool decode_content(PartEncoding encoding, std::string_view content, std::string& out, std::string* note = nullptr) {
  switch (encoding) {
    case PartEncoding::Uuencode: {
      const size_t first = content.find("\r\n");
      if (first == std::string_view::npos) return false;
      const std::string_view lines = content.substr(first + 2);
      bool cut = false;
      uu_decode_lines(lines, out, &cut);
      // Without its "end" line the file was cut too.
      if (note && (cut || !holds_end_line(lines))) *note = kNoteCut;
      return true;
    }
    case PartEncoding::Base64:
      if (!looks_like_base64(content)) break;
      return base64_decode(content, out);
    case PartEncoding::QuotedPrintable:
      out = quoted_printable_decode(content);
      return true;
    case PartEncoding::BinHex:
      if (!binhex_decode(content, out)) out.assign(content);  // the plain copy
      return true;
    case PartEncoding::None:
      break;
  }
  out.assign(content);
  return true;
}

// The name a part gives itself: the disposition's "filename", else the type's "name".
std::string raw_part_name(const std::vector<HeaderField>& fields, const std::string* ct) {
  std::string name;
  if (const std::string* cd = find_field(fields, "Content-Disposition")) name = field_parameter_text(*cd, "filename");
  if (name.empty() && ct) name = field_parameter_text(*ct, "name");
  return name;
}

// An enclosed message (message/rfc822, already decoded): its text goes to body, its
// named parts follow ours.
void read_enclosed(MessageRecord& rec, std::string_view content, int depth, std::string& body) {
  if (depth + 1 >= kMaxNesting) return;
  MessageRecord inner = parse_at_depth(content, depth + 1);
  for (MessagePart& p : inner.parts)
    if (!p.name.empty()) add_part(rec, std::move(p));
  body = std::move(inner.body);
}

// One part of a multipart body: its header fields and raw content. In a digest a part
// without a type is an enclosed message (RFC 2046 5.1.5), elsewhere plain text.
void read_part(MessageRecord& rec, std::string_view header, std::string_view content, Nesting nesting) {
  const int depth = nesting.depth;
  const std::vector<HeaderField> fields = parse_header_block(header);
  const std::string* ct = find_field(fields, "Content-Type");
  std::string type = ct ? field_main_value(*ct, 79) : std::string();
  if (type.empty()) type = nesting.digest ? "message/rfc822" : "text/plain";
  if (type.find('/') == std::string::npos) type = "text/plain";  // "text" and other types without a subtype
  const std::string ltype = lower_ascii(type);
  if (ltype.rfind("multipart/", 0) == 0) {
    const std::string inner = ct ? field_parameter(*ct, "boundary") : std::string();
    if (!inner.empty()) {
      split_multipart(rec, content, inner,
                      {depth + 1, ltype == "multipart/digest", nesting.alternative || ltype == "multipart/alternative"});
      return;
    }
  }
  // A pointer to data kept elsewhere: its content is only the placeholder's header.
  if (ltype == "message/external-body") return;
  MessagePart part;
  part.content_type = type;
  const std::string raw_name = raw_part_name(fields, ct);
  part.encoding = transfer_encoding(fields);
  if (ltype.rfind("application/", 0) == 0 && ltype.find("binhex") != std::string::npos)
    part.encoding = PartEncoding::BinHex;
  if (!raw_name.empty()) part.name = part_name(raw_name, rec.parts.size());
  if (ltype.rfind("text/", 0) == 0 && ct) part.charset = std::string(big5_cut(field_parameter(*ct, "charset"), 79));
  part.alternative = nesting.alternative;
  // A part the mailbox reader left out of a message past the size limit: named, no data.
  if (const std::string* skipped = find_field(fields, kSkippedPartField)) {
    part.note = std::string(big5_cut(*skipped, kNoteMax));
    add_part(rec, std::move(part));
    return;
  }
  if (!decode_content(part.encoding, content, part.data, &part.note)) return;  // dropped; the split goes on
  if (ltype == "message/rfc822") {
    // A forwarded message, named or not, is read: its text joins the body.
    std::string body;
    read_enclosed(rec, part.data, depth, body);
    if (body.empty()) return;
    part.name.clear();
    part.encoding = PartEncoding::None;
    part.content_type = "text/plain";
    part.data = std::move(body);
    add_part(rec, std::move(part));
    return;
  }
  if (part.name.empty() && iequals(part.content_type, "text/plain")) part.data = mail_text_to_big5(part.data, part.charset);
  add_part(rec, std::move(part));
}

void split_multipart(MessageRecord& rec, std::string_view text, std::string_view boundary, Nesting nesting) {
  if (nesting.depth >= kMaxNesting) return;
  const std::string delimiter = "--" + std::string(boundary);
  size_t at = find_delimiter(text, delimiter, 0);
  while (at != std::string_view::npos && rec.parts.size() < kMaxParts) {
    const size_t after = at + delimiter.size();
    if (text.substr(after, 2) == "--") return;  // the closing delimiter
    const size_t line_end = text.find("\r\n", after);
    if (line_end == std::string_view::npos) return;
    const size_t part_at = line_end + 2;
    const size_t next = find_delimiter(text, delimiter, part_at);
    size_t part_end = next == std::string_view::npos ? text.size() : next;
    // The line end before a delimiter belongs to the delimiter.
    if (next != std::string_view::npos && part_end >= part_at + 2 && text.substr(part_end - 2, 2) == "\r\n")
      part_end -= 2;
    const std::string_view whole = text.substr(part_at, part_end - part_at);
    const auto [header_end, body_at] = header_extent(whole);
    const std::string_view content = body_at == std::string_view::npos ? std::string_view() : whole.substr(body_at);
    read_part(rec, whole.substr(0, header_end), content, nesting);
    at = next;
  }
}

// A message whose whole body is one non-text part with a name or an "attachment"
// disposition (a scanner's mail, a forwarded file): that part is its one attachment.
bool read_single_attachment(MessageRecord& rec, const std::vector<HeaderField>& fields, const std::string& type,
                            std::string_view body) {
  if (type.empty() || type.rfind("text/", 0) == 0 || type.rfind("message/", 0) == 0 ||
      type.rfind("multipart/", 0) == 0)
    return false;
  const std::string* ct = find_field(fields, "Content-Type");
  std::string name = raw_part_name(fields, ct);
  if (name.empty()) {
    const std::string* cd = find_field(fields, "Content-Disposition");
    if (!cd || !iequals(field_main_value(*cd, 64), "attachment")) return false;
    const size_t slash = type.find('/');
    name = "NoName0." + (slash == std::string::npos ? type : type.substr(slash + 1));
  }
  MessagePart part;
  part.content_type = ct ? field_main_value(*ct, 79) : type;
  part.encoding = transfer_encoding(fields);
  if (type.rfind("application/", 0) == 0 && type.find("binhex") != std::string::npos)
    part.encoding = PartEncoding::BinHex;
  part.name = part_name(name, 0);
  if (const std::string* skipped = find_field(fields, kSkippedPartField)) {
    part.note = std::string(big5_cut(*skipped, kNoteMax));
    add_part(rec, std::move(part));
  } else if (decode_content(part.encoding, body, part.data, &part.note)) {
    add_part(rec, std::move(part));
  }
  return true;
}

// Names for parts without one of their own: the first part, when it is no plain text,
// "NoName0.<subtype>" (an HTML-only message's HTML); beside a plain body, an HTML part
// that is no alternative form of it (the second text of a mixed message)
// "NoName<index>.html", so its words are indexed as an attachment's.
void name_unnamed_parts(MessageRecord& rec, bool plain_body) {
  for (size_t i = 0; i < rec.parts.size(); ++i) {
    MessagePart& part = rec.parts[i];
    if (!part.name.empty()) continue;
    const size_t slash = part.content_type.find('/');
    const std::string index = std::to_string(i);
    if (i == 0 && slash != std::string::npos && !iequals(part.content_type, "text/plain"))
      part.name = safe_attachment_name("NoName0." + part.content_type.substr(slash + 1), "NoName0");
    else if (plain_body && !part.alternative && iequals(part.content_type, "text/html"))
      part.name = safe_attachment_name("NoName" + index + ".html", "NoName" + index);
  }
}

void decode_body(MessageRecord& rec, const std::vector<HeaderField>& fields, std::string_view body, int depth) {
  const std::string* ct = find_field(fields, "Content-Type");
  std::string type = lower_ascii(ct ? field_main_value(*ct, 79) : std::string());
  if (type.find('/') == std::string::npos) type.clear();  // no subtype: plain text
  const std::string charset = ct ? field_parameter(*ct, "charset") : std::string();
  const bool text = type.empty() || type.rfind("text/", 0) == 0;
  // An HTML text keeps its tags; its charset may come from the page itself.
  auto as_text = [&](std::string_view bytes) {
    return type == "text/html" ? mail_html_to_big5(bytes, charset) : mail_text_to_big5(bytes, charset);
  };
  const std::string boundary = ct ? field_parameter(*ct, "boundary") : std::string();
  if (type.rfind("multipart/", 0) == 0 && !boundary.empty()) {
    split_multipart(rec, body, boundary, {depth, type == "multipart/digest", type == "multipart/alternative"});
    for (const MessagePart& p : rec.parts)
      if (p.name.empty() && iequals(p.content_type, "text/plain")) rec.body += p.data + "\r\n";
    const bool plain = !rec.body.empty();
    // Without plain text, the first HTML part without a name of its own is the text.
    for (const MessagePart& p : rec.parts) {
      if (!rec.body.empty()) break;
      if (p.name.empty() && iequals(p.content_type, "text/html")) rec.body = mail_html_to_big5(p.data, p.charset);
    }
    name_unnamed_parts(rec, plain);
    return;
  }
  if (type == "message/external-body") return;  // only a pointer to the data
  if (type == "message/rfc822") {
    std::string inner;
    if (decode_content(transfer_encoding(fields), body, inner)) read_enclosed(rec, inner, depth, rec.body);
    return;
  }
  if (read_single_attachment(rec, fields, type, body)) return;
  switch (transfer_encoding(fields)) {
    case PartEncoding::Base64: {
      if (!looks_like_base64(body)) break;  // a text under a wrong label: read as it stands
      std::string bytes;
      base64_decode(body, bytes);
      rec.body = text ? as_text(bytes) : bytes;
      return;
    }
    case PartEncoding::QuotedPrintable: {
      const std::string bytes = quoted_printable_decode(body);
      rec.body = text ? as_text(bytes) : bytes;
      return;
    }
    default:
      break;
  }
  const size_t uu = find_uu_start(body);
  if (uu != std::string_view::npos) {
    rec.body = mail_text_to_big5(body.substr(0, uu == 0 ? 0 : uu - 2), charset);
    read_uu_blocks(rec, body, uu);
    return;
  }
  rec.body = text ? as_text(body) : std::string(body);
}

MessageRecord parse_at_depth(std::string_view raw, int depth) {
  MessageRecord rec;
  // Without a body the message is all header (RFC 5322 allows a message without one):
  // its fields are read and the body is empty.
  const auto [header_end, body_at] = header_extent(raw);
  const std::vector<HeaderField> fields = parse_header_block(raw.substr(0, header_end));
  rec.subject = header_text(fields, "Subject", kSubjectMax);
  rec.sender = header_text(fields, "From", kSenderMax);
  rec.recipients = header_text(fields, "To", kRecipientsMax);
  if (const std::string* date = find_field(fields, "Date")) {
    rec.date_text = std::string(big5_cut(*date, kDateTextMax));
    rec.date = mail_date_value(rec.date_text);
  }
  if (const std::string* id = find_field(fields, "Message-ID")) {
    std::string_view v = *id;
    while (!v.empty() && (v.front() == '<' || v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == '>' || v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    rec.message_id = std::string(big5_cut(v, kMessageIdMax));
  }
  if (body_at != std::string_view::npos) decode_body(rec, fields, raw.substr(body_at), depth);
  return rec;
}

}  // namespace

// Two parts of one message with one name (case-blind) would be saved as one file: the
// later ones become "stem(2).ext", "stem(3).ext", ...
void give_distinct_names(std::vector<MessagePart>& parts) {
  std::set<std::string> taken;            // names so far, lower case
  std::map<std::string, size_t> counter;  // the next number to try for a repeated name
  for (MessagePart& part : parts) {
    std::string& name = part.name;
    if (name.empty()) continue;
    const std::string key = lower_ascii(name);
    if (taken.insert(key).second) continue;
    const size_t dot = name.rfind('.');
    const bool has_extension = dot != std::string::npos && dot > 0 && name.size() - dot <= 16;
    const std::string extension = has_extension ? name.substr(dot) : std::string();
    const std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size());
    size_t& n = counter.try_emplace(key, 2).first->second;
    for (;; ++n) {
      const std::string number = "(" + std::to_string(n) + ")";
      // The stem is cut so that the number and the extension always fit.
      std::string candidate(big5_cut(stem, kSafeNameMax - number.size() - extension.size()));
      candidate += number;
      candidate += extension;
      if (taken.insert(lower_ascii(candidate)).second) {
        name = std::move(candidate);
        break;
      }
    }
  }
}

std::string normalize_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

MessageRecord parse_message(std::string_view raw) {
  const std::string text = normalize_line_ends(raw);
  MessageRecord rec = parse_at_depth(text, 0);
  give_distinct_names(rec.parts);
  return rec;
}

}  // namespace qm::mail
