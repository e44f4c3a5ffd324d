// Folder readers and message parsing of the mboxpull stand-in (see folder_reader.h):
// the header texts by the gateway's header parser and decoder, the body and parts from
// GMime's message tree, all made Big5; mbox files split by the gateway's mailbox reader.
#include "mail/mboxpull/folder_reader.h"

#include <fcntl.h>
#include <gmime/gmime.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/charset.h"
#include "common/strings.h"
#include "mail/decode/header.h"
#include "mail/postbridge/mailbox_reader.h"
#include "platform/big5.h"

namespace qm::mboxpull {

namespace {

// Parser options: raw 8-bit header text that is not UTF-8 is read as Big5 (CP950).
GMimeParserOptions* parser_options() {
  static GMimeParserOptions* options = [] {
    g_mime_init();
    GMimeParserOptions* o = g_mime_parser_options_new();
    const char* fallback[] = {"UTF-8", "CP950", nullptr};
    g_mime_parser_options_set_fallback_charsets(o, fallback);
    return o;
  }();
  return options;
}

void ensure_gmime() { parser_options(); }

// A GObject reference released at scope end.
template <typename T>
struct Ref {
  T* p = nullptr;
  explicit Ref(T* object) : p(object) {}
  ~Ref() {
    if (p) g_object_unref(p);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
};

std::string utf8_to_big5(std::string_view text) {
  return text_to_big5(text, utf8_is_valid(text) ? CharsetChoice{Charset::Utf8, {}} : CharsetChoice{Charset::Big5, {}});
}

// Control bytes outside Big5 pairs replaced by with.
void replace_controls(std::string& text, char with, bool slash_too) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (big5_pair_at(text, i)) {
      ++i;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F || (slash_too && c == '/')) text[i] = with;
  }
}

// GMime decodes the encoded words of the address, subject and date fields of every
// message header as it builds a message, the top-level one and those of enclosed
// messages (message/rfc822 parts, and digest parts without a type) alike, in time that
// grows with the square of a field's length. It is given only the fields that shape a
// body (Content-* and MIME-Version) of each such header; the texts are read from the
// top-level fields by the gateway's own header parser and decoder (mail/decode/header.h),
// whose time is linear in the field's size. Enclosed messages are passed over whole
// (walk_parts), so nothing they held is missed. A field given to GMime (a Content-* field
// of any header, any field of a part's header) is decoded by it in the same square time:
// one longer than kMaxGivenField is given rewritten by bounded_field.
struct SplitMessage {
  std::vector<qm::mail::HeaderField> fields;
  std::string for_gmime;
};

constexpr int kMaxEnclosing = 32;  // deeper bodies are not given to GMime

// The line at pos: its text without the line end, and where the next one starts.
std::string_view line_at(std::string_view text, size_t pos, size_t& next) {
  size_t eol = text.find_first_of("\r\n", pos);
  if (eol == std::string_view::npos) eol = text.size();
  next = eol;
  if (next < text.size() && text[next] == '\r') ++next;
  if (next < text.size() && text[next] == '\n') ++next;
  return text.substr(pos, eol - pos);
}

bool is_field_line(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && line[i] > 0x20 && line[i] < 0x7F && line[i] != ':') ++i;
  return i > 0 && i < line.size() && line[i] == ':';
}

// The most of one field, with its continuation lines, that GMime is given as written:
// as much as the gateway's decoder reads of a header value (mail/decode/message.cpp).
constexpr size_t kMaxGivenField = 4096;

// A parameter for a rewritten field: "; name=" and the value, at most kMaxGivenField
// bytes of it, quoted (RFC 2231 form, percent-escaped, when it was written so).
void append_parameter(std::string& out, std::string_view name, const qm::mail::FieldParameter& p) {
  const std::string_view value = qm::mail::big5_cut(p.value, kMaxGivenField);
  out.append("; ").append(name);
  if (p.extended) {
    out.append("*=").append(p.charset).append("''");
    for (const char c : value) {
      const unsigned char u = static_cast<unsigned char>(c);
      const bool plain = (u >= '0' && u <= '9') || ((u | 0x20) >= 'a' && (u | 0x20) <= 'z') || u == '.' || u == '-' ||
                         u == '_';
      if (plain) {
        out.push_back(c);
      } else {
        out.append("%").append(hex_byte_text(u));
      }
    }
    return;
  }
  out.append("=\"");
  for (const char c : value) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c == '\r' || c == '\n' || c == '\0' ? ' ' : c);
  }
  out.push_back('"');
}

// An over-long field (its lines as written) rewritten for GMime: its name, its leading
// value and the parameters that shape a body or name a part (boundary, charset, name,
// filename), each cut to kMaxGivenField bytes; what else it held is left out.
std::string bounded_field(std::string_view lines) {
  const std::vector<qm::mail::HeaderField> fields = qm::mail::parse_header_block(lines);
  if (fields.empty()) return {};
  const qm::mail::HeaderField& field = fields.front();
  std::string out = field.name + ": " + qm::mail::field_main_value(field.value, 79);
  for (const char* name : {"boundary", "charset", "name", "filename"}) {
    const qm::mail::FieldParameter p = qm::mail::read_field_parameter(field.value, name);
    if (p.found) append_parameter(out, name, p);
  }
  out += "\r\n";
  return out;
}

// The header block at the start of text: its end (the body's start, past the empty
// line), with its lines appended to kept as written: all of them, or only the fields
// that shape the body (Content-* and MIME-Version); a kept field longer than
// kMaxGivenField is appended rewritten by bounded_field (rewritten is then set). The
// header ends at the first empty line or at the first line that is no field, no
// continuation and no "From " line (the body from there on).
size_t read_header_block(std::string_view text, std::string& kept, bool all, bool* rewritten = nullptr) {
  size_t pos = 0;
  size_t field_at = std::string_view::npos;  // where the kept field being read began
  auto end_field = [&](size_t end) {
    if (field_at == std::string_view::npos) return;
    const std::string_view lines = text.substr(field_at, end - field_at);
    if (lines.size() <= kMaxGivenField) {
      kept.append(lines);
    } else {
      kept.append(bounded_field(lines));
      if (rewritten) *rewritten = true;
    }
    field_at = std::string_view::npos;
  };
  while (pos < text.size()) {
    size_t next = 0;
    const std::string_view line = line_at(text, pos, next);
    if (line.empty()) {
      end_field(pos);
      return next;
    }
    if (line[0] != ' ' && line[0] != '\t') {
      end_field(pos);
      if (!is_field_line(line) && !line.starts_with("From ")) return pos;
      if (all || qm::mail::istarts_with(line, "Content-") || qm::mail::istarts_with(line, "MIME-Version:")) field_at = pos;
    }
    pos = next;
  }
  end_field(text.size());
  return text.size();
}

void append_body(std::string& out, std::string_view body, std::string_view content_type, bool in_digest, int depth);

// An enclosed message: its header cut to the fields that shape its body, an empty line,
// then its body.
void append_enclosed(std::string& out, std::string_view message, int depth) {
  std::string kept;
  const size_t body_at = read_header_block(message, kept, false);
  const std::vector<qm::mail::HeaderField> fields = qm::mail::parse_header_block(kept);
  const std::string* type = qm::mail::find_field(fields, "Content-Type");
  out += kept;
  out += "\r\n";
  append_body(out, message.substr(body_at), type ? std::string_view(*type) : std::string_view(), false, depth + 1);
}

// A body as GMime is given it: a multipart's parts one by one, an enclosed message by
// append_enclosed, anything else as written.
void append_body(std::string& out, std::string_view body, std::string_view content_type, bool in_digest, int depth) {
  if (depth > kMaxEnclosing) return;
  std::string type = qm::mail::field_main_value(content_type, 79);
  for (char& c : type) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (type.empty() && in_digest) type = "message/rfc822";
  if (type == "message/rfc822") {
    append_enclosed(out, body, depth);
    return;
  }
  const std::string boundary =
      type.starts_with("multipart/") ? qm::mail::field_parameter(content_type, "boundary") : std::string();
  if (boundary.empty()) {
    out.append(body);
    return;
  }
  const bool digest = type == "multipart/digest";
  const std::string delimiter = "--" + boundary;
  auto delimiter_line = [&](std::string_view line) {
    if (!line.starts_with(delimiter)) return false;
    const std::string_view rest = line.substr(delimiter.size());
    return rest.empty() || rest.starts_with("--") || rest[0] == ' ' || rest[0] == '\t';
  };
  // A part: its header lines as written (an over-long field rewritten), its content by
  // its own type.
  auto append_part = [&](std::string_view part) {
    std::string header;
    bool rewritten = false;
    const size_t content_at = read_header_block(part, header, true, &rewritten);
    const std::vector<qm::mail::HeaderField> fields = qm::mail::parse_header_block(header);
    const std::string* part_type = qm::mail::find_field(fields, "Content-Type");
    if (rewritten)
      out.append(header).append("\r\n");
    else
      out.append(part.substr(0, content_at));
    append_body(out, part.substr(content_at), part_type ? std::string_view(*part_type) : std::string_view(), digest,
                depth + 1);
  };
  // Each part runs from the line after a delimiter to the line end before the next one
  // (an unclosed last part to the end); preamble and epilogue stay as written.
  size_t pos = 0;
  size_t part_at = std::string_view::npos;
  while (pos < body.size()) {
    size_t next = 0;
    const std::string_view line = line_at(body, pos, next);
    if (!delimiter_line(line)) {
      if (part_at == std::string_view::npos) out.append(body.substr(pos, next - pos));
      pos = next;
      continue;
    }
    if (part_at != std::string_view::npos) {
      size_t end = pos;
      if (end > part_at && body[end - 1] == '\n') --end;
      if (end > part_at && body[end - 1] == '\r') --end;
      append_part(body.substr(part_at, end - part_at));
      out.append(body.substr(end, pos - end));
    }
    out.append(body.substr(pos, next - pos));
    part_at = line.substr(delimiter.size()).starts_with("--") ? std::string_view::npos : next;
    pos = next;
  }
  if (part_at != std::string_view::npos) append_part(body.substr(part_at));
}

SplitMessage split_message(std::string_view raw) {
  SplitMessage out;
  std::string kept;
  const size_t body_at = read_header_block(raw, kept, false);
  size_t header_end = body_at;
  // The fields the texts are read from: all of the header block.
  while (header_end > 0 && (raw[header_end - 1] == '\n' || raw[header_end - 1] == '\r')) --header_end;
  out.fields = qm::mail::parse_header_block(raw.substr(0, header_end));
  const std::vector<qm::mail::HeaderField> shaping = qm::mail::parse_header_block(kept);
  const std::string* type = qm::mail::find_field(shaping, "Content-Type");
  out.for_gmime.reserve(kept.size() + 2 + raw.size() - body_at);
  out.for_gmime = std::move(kept);
  out.for_gmime += "\r\n";
  append_body(out.for_gmime, raw.substr(body_at), type ? std::string_view(*type) : std::string_view(), false, 0);
  return out;
}

// The value of the first field called name, unfolded; empty when there is none.
std::string field_value(const std::vector<qm::mail::HeaderField>& fields, std::string_view name) {
  const std::string* value = qm::mail::find_field(fields, name);
  return value ? *value : std::string();
}

// A header text in Big5 for handing out: controls blanked, trimmed, cut on a character.
std::string header_text(std::string text, size_t max) {
  replace_controls(text, ' ', false);
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  text.erase(0, first);
  text.erase(text.find_last_not_of(' ') + 1);
  return big5_prefix(text, max);
}

// The decoded bytes of a leaf part.
std::string part_bytes(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (!content) return {};
  Ref<GMimeStream> mem(g_mime_stream_mem_new());
  g_mime_data_wrapper_write_to_stream(content, mem.p);
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.p));
  if (!bytes || !bytes->data) return {};
  return std::string(reinterpret_cast<const char*>(bytes->data), std::min<size_t>(bytes->len, kMaxMessageBytes));
}

struct Walk {
  GMimePart* plain = nullptr;
  GMimePart* html = nullptr;
  std::vector<PulledAttachment> attachments;
};

void walk_parts(GMimeObject* object, Walk& walk, int depth) {
  if (!object || depth > 32) return;
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* multi = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multi);
    for (int i = 0; i < count; ++i) walk_parts(g_mime_multipart_get_part(multi, i), walk, depth + 1);
    return;
  }
  if (!GMIME_IS_PART(object)) return;  // an attached message is passed over whole
  GMimePart* part = GMIME_PART(object);
  if (const char* filename = g_mime_part_get_filename(part); filename && *filename) {
    PulledAttachment a;
    a.name = utf8_to_big5(filename);
    replace_controls(a.name, '_', true);
    a.name = big5_prefix(a.name, kAttachNameMax);
    a.data = part_bytes(part);
    walk.attachments.push_back(std::move(a));
    return;
  }
  GMimeContentType* type = g_mime_object_get_content_type(object);
  if (!type) return;
  if (!walk.plain && g_mime_content_type_is_type(type, "text", "plain")) walk.plain = part;
  if (!walk.html && g_mime_content_type_is_type(type, "text", "html")) walk.html = part;
}

std::string body_text(GMimePart* part) {
  const std::string bytes = part_bytes(part);
  const char* label = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
  CharsetChoice choice = label && *label ? charset_from_label(label) : CharsetChoice{};
  if (choice.charset == Charset::Unknown) choice.charset = charset_detect(bytes);
  return text_to_big5(bytes, choice);
}

// The texts of the header fields; the body and attachments from GMime's message.
PulledMessage pull_from(const std::vector<qm::mail::HeaderField>& fields, GMimeMessage* message) {
  PulledMessage out;
  out.subject = header_text(qm::mail::decode_encoded_words(field_value(fields, "Subject")), kSubjectMax);
  out.sender = header_text(qm::mail::decode_encoded_words(field_value(fields, "From")), kSenderMax);
  out.date = header_text(utf8_to_big5(field_value(fields, "Date")), kDateMax);
  if (!message) return out;
  Walk walk;
  walk_parts(g_mime_message_get_mime_part(message), walk, 0);
  if (walk.plain)
    out.body = body_text(walk.plain);
  else if (walk.html)
    out.body = body_text(walk.html);
  out.attachments = std::move(walk.attachments);
  return out;
}

// Opens a message file for reading: a regular file (links only inside the store), not
// over the size limit. -1 otherwise.
int open_message_file(const std::string& root_real, const std::string& path, size_t& size) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return -1;
  if (S_ISLNK(st.st_mode) && !inside_store(root_real, path)) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > kMaxMessageBytes) {
    ::close(fd);
    return -1;
  }
  size = size_t(st.st_size);
  return fd;
}

std::vector<std::string> sorted_names(const std::string& dir, bool eml_only) {
  std::vector<std::string> names;
  if (GDir* d = g_dir_open(dir.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(d)) {
      const std::string n = name;
      if (n.empty() || n[0] == '.') continue;
      if (eml_only) {
        if (n.size() < 5) continue;
        std::string ext = n.substr(n.size() - 4);
        for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (ext != ".eml") continue;
      }
      names.push_back(n);
    }
    g_dir_close(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool is_dir(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class FileListReader : public FolderReader {
 public:
  FileListReader(std::string root_real, std::vector<std::string> files)
      : root_(std::move(root_real)), files_(std::move(files)) {}

  bool next(PulledMessage& message) override {
    while (index_ < files_.size()) {
      const std::string& path = files_[index_++];
      size_t size = 0;
      const int fd = open_message_file(root_, path, size);
      if (fd < 0) continue;
      std::string raw(size, '\0');
      size_t got = 0;
      while (got < size) {
        const ssize_t n = ::read(fd, raw.data() + got, size - got);
        if (n <= 0) break;
        got += size_t(n);
      }
      ::close(fd);
      raw.resize(got);
      message = pull_message(raw);
      return true;
    }
    return false;
  }

 private:
  std::string root_;
  std::vector<std::string> files_;
  size_t index_ = 0;
};

// An mbox file read by the gateway's mailbox reader (mail/postbridge/mailbox_reader.h):
// messages open with a "From -" line or an RFC 4155 From_ line after a blank line, ">From "
// lines are unquoted, and a message over 32 MB is passed over in bounded memory.
class MboxReader : public FolderReader {
 public:
  bool open(const std::string& root_real, const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode) && !inside_store(root_real, path)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    std::FILE* file = nullptr;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(file = ::fdopen(fd, "rb"))) {
      ::close(fd);
      return false;
    }
    return reader_.open(file);
  }

  bool next(PulledMessage& message) override {
    std::string_view raw;
    if (!reader_.next(raw)) return false;
    std::string unquoted;
    message = pull_message(qm::mail::mailbox_unquote_from_lines(raw, unquoted) ? std::string_view(unquoted) : raw);
    reader_.release_window();
    return true;
  }

 private:
  qm::mail::MailboxReader reader_{qm::mail::WindowLimits{size_t(1) << 20, kMaxMessageBytes}};
};

}  // namespace

std::string big5_prefix(std::string_view text, size_t max) {
  return std::string(text.substr(0, big5_prefix_length(text, max)));
}

std::string gmime_input(std::string_view raw) { return split_message(raw).for_gmime; }

PulledMessage pull_message(std::string_view raw) {
  ensure_gmime();
  const SplitMessage split = split_message(raw);
  Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(split.for_gmime.data(), split.for_gmime.size()));
  Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
  Ref<GMimeMessage> message(g_mime_parser_construct_message(parser.p, parser_options()));
  return pull_from(split.fields, message.p);
}

std::unique_ptr<FolderReader> open_folder(const std::string& root_real, const StoreFolder& folder) {
  ensure_gmime();
  const std::string dir = folder.path.empty() ? root_real : root_real + "/" + folder.path;
  if (!inside_store(root_real, dir)) return nullptr;
  switch (folder.kind) {
    case FolderKind::Maildir: {
      std::vector<std::string> files;
      bool any = false;
      for (const char* sub : {"cur", "new"}) {
        const std::string d = dir + "/" + sub;
        struct stat st{};
        if (::lstat(d.c_str(), &st) != 0) continue;  // a Maildir may lack one of them
        if (!is_dir(d) || !inside_store(root_real, d)) return nullptr;
        any = true;
        for (const std::string& name : sorted_names(d, false)) files.push_back(d + "/" + name);
      }
      if (!any) return nullptr;
      return std::make_unique<FileListReader>(root_real, std::move(files));
    }
    case FolderKind::EmlFolder: {
      if (!is_dir(dir)) return nullptr;
      std::vector<std::string> files;
      for (const std::string& name : sorted_names(dir, true)) files.push_back(dir + "/" + name);
      return std::make_unique<FileListReader>(root_real, std::move(files));
    }
    case FolderKind::Mbox: {
      auto reader = std::make_unique<MboxReader>();
      if (!reader->open(root_real, dir)) return nullptr;
      return reader;
    }
  }
  return nullptr;
}

}  // namespace qm::mboxpull
