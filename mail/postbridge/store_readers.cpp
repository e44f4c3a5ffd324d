// Mail-client mailbox readers (see store_readers.h): record and separator rules over the
// shared window, the tagged-body recovery and the converted-attachment lines, and the two
// kinds of mail store over them.
#include "mail/postbridge/store_readers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "mail/decode/header.h"
#include "mail/decode/names.h"
#include "platform/paths.h"

namespace qm::mail {

namespace {

// The tag taken from a "<x-" line is cut to this many bytes, so the closing tag built from it
// stays bounded; a converted-attachment name longer than kPathMax before its closing quote is
// skipped.
constexpr size_t kTagMax = 80;
constexpr size_t kPathMax = 260;
constexpr std::string_view kConvertedPrefix = "Attachment Converted: \"";

MailboxSeparator jmf6_separator() { return {std::string(kJmf6Marker), 0, false, false}; }
MailboxSeparator toc_separator() { return {std::string("\n") + kTocSeparatorLine, 1, true, false}; }

// The canonical absolute form of path; empty when it does not resolve.
std::string resolved(const std::string& path) {
  // realpath follows every link and removes "." and "..", so inside() compares where a file really
  // lies, not how it was named.
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return {};
  return buffer;
}

// The path must be longer than root and have a '/' right after the prefix: "/a/b/c" is inside
// "/a/b", but "/a/bc" and "/a/b" itself are not. With an empty root, any absolute path is inside.
bool inside(const std::string& path, const std::string& root) {
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// The whole of a regular file (never through a link) of 1 byte to the limit.
bool read_regular_file(const std::string& path, std::string& data) {
  // O_NOFOLLOW refuses a link as the last component; O_NONBLOCK keeps the open of a FIFO from
  // waiting before fstat rejects it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
            uint64_t(st.st_size) <= kMaxConvertedAttachment;
  if (ok) {
    data.resize(size_t(st.st_size));
    size_t got = 0;
    // Short reads add up; an error or early end stops the loop, and data is cut to what arrived,
    // so a file that shrank yields less and an empty read fails.
    while (got < data.size()) {
      const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      if (n <= 0) break;
      got += size_t(n);
    }
    data.resize(got);
    ok = got > 0;
  }
  ::close(fd);
  return ok;
}

bool windows_path(std::string_view path) {
  // OR-ing 0x20 folds an upper-case drive letter to lower case, so "C:" and "c:" both count.
  return path.find('\\') != std::string_view::npos ||
         (path.size() >= 2 && path[1] == ':' && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z'));
}

// The file a converted-attachment line names, looked up inside root; empty when none.
std::string locate(const std::string& named, const std::string& root) {
  // Only the last component of a Windows-style name is used, looked up case-blind in root and then
  // in root's "Attach" folder. For example, "C:\mail\Attach\report.doc" becomes "report.doc".
  // lstat turns away links and anything not a regular file.
  if (windows_path(named)) {
    std::string path = path_backslash_to_slash(named);
    if (path.size() >= 2 && path[1] == ':') path.erase(0, 2);
    const size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return {};
    for (const std::string& dir : {root, path_find_case_blind(root, "Attach")}) {
      const std::string candidate = path_find_case_blind(dir, last);
      struct stat st{};
      if (::lstat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
    }
    return {};
  }
  // A relative name is joined to root. realpath then rejects a file that "..", or a linked
  // directory, takes outside root.
  const std::string path = !named.empty() && named[0] == '/' ? named : root + "/" + named;
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const std::string real = resolved(path);
  return !real.empty() && inside(real, root) ? real : std::string();
}

}  // namespace

Jmf6Reader::Jmf6Reader(WindowLimits limits) : reader_(limits, jmf6_separator()) {}

bool Jmf6Reader::next(std::string& message) {
  std::string record;
  while (reader_.next(record)) {
    // Bytes before the first marker (the file's own header) are no record.
    if (record.size() < kJmf6RecordHeader || record.compare(0, kJmf6Marker.size(), kJmf6Marker) != 0) continue;
    const size_t nul = record.find('\0', kJmf6RecordHeader);
    if (nul == std::string::npos && reader_.finished()) continue;  // cut by the file's end
    // The message runs from the end of the record header to the first NUL, or to the record's end
    // when there is none.
    message.assign(record, kJmf6RecordHeader, (nul == std::string::npos ? record.size() : nul) - kJmf6RecordHeader);
    return true;
  }
  return false;
}

TocMailboxReader::TocMailboxReader(WindowLimits limits) : reader_(limits, toc_separator()) {}

// The first line of each piece is the separator line and is dropped. A piece without a newline
// still returns true, with an empty message, so the caller does not take it for the end.
bool TocMailboxReader::next(std::string& message) {
  std::string text;
  if (!reader_.next(text)) return false;
  const size_t line_end = text.find('\n');
  message = line_end == std::string::npos ? std::string() : text.substr(line_end + 1);
  return true;
}

bool recover_tagged_body(std::string_view raw, std::string& body) {
  const size_t at = raw.find("<x-");
  if (at == std::string_view::npos) return false;
  size_t end = raw.find_first_of("\r\n", at);
  if (end == std::string_view::npos) end = raw.size();
  const std::string_view tag = raw.substr(at, std::min(end - at, kTagMax));
  // The closing tag is the opening tag's text behind "</": "<x-html>" gives "</x-html>". Without
  // it, the body runs to the end of raw.
  const std::string closing = "</" + std::string(tag.substr(1));
  // The text begins on the line after the tag's line, past blank lines.
  size_t from = end;
  while (from < raw.size() && (raw[from] == '\r' || raw[from] == '\n')) ++from;
  size_t to = raw.find(closing, from);
  if (to == std::string_view::npos) to = raw.size();
  body = mail_text_to_big5(raw.substr(from, to - from), "");
  return true;
}

void add_converted_attachments(std::string_view raw, const std::string& mailbox_path, MessageRecord& record) {
  // Line ends are made CRLF first, so the header/body split and the line split below look only for
  // "\r\n".
  const std::string text = normalize_line_ends(raw);
  const size_t split = text.find("\r\n\r\n");
  if (split == std::string::npos) return;
  std::vector<std::string_view> lines;
  const std::string_view body = std::string_view(text).substr(split + 4);
  for (size_t at = 0; at < body.size();) {
    size_t end = body.find("\r\n", at);
    if (end == std::string_view::npos) end = body.size();
    lines.push_back(body.substr(at, end - at));
    at = end + 2;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // Trailing blank lines go, then one final "." line.
  if (!lines.empty() && lines.back() == ".") lines.pop_back();

  const size_t slash = mailbox_path.rfind('/');
  // The root is the mailbox's folder: "/x.mbx" gives "/", and "box.mbx" gives ".". Both are
  // resolved to their real path.
  const std::string root = resolved(slash == std::string::npos ? "." : mailbox_path.substr(0, slash == 0 ? 1 : slash));
  if (root.empty()) return;
  size_t taken = 0;
  // The lines are scanned upward from the last. Blank lines are passed over, and the first other
  // line not starting with the prefix ends the scan, so only the message's closing block of such
  // lines counts.
  for (size_t i = lines.size(); i-- > 0;) {
    const std::string_view line = lines[i];
    if (line.empty()) continue;
    if (line.substr(0, kConvertedPrefix.size()) != kConvertedPrefix) break;
    const std::string_view rest = line.substr(kConvertedPrefix.size());
    const size_t quote = rest.find('"');
    if (quote == std::string_view::npos || quote == 0 || quote > kPathMax) continue;
    const std::string named(rest.substr(0, quote));
    // A root of "/" is passed as empty, so that root + "/" + named does not start with "//".
    const std::string path = locate(named, root == "/" ? std::string() : root);
    std::string data;
    // A name that is not found, a full part list or an unreadable file skips only that line;
    // earlier lines are still tried.
    if (path.empty() || record.parts.size() >= kMaxParts || !read_regular_file(path, data)) continue;
    // The files of one message are held together: at most the limit in all.
    if (data.size() > kMaxConvertedAttachment - taken) continue;
    taken += data.size();
    MessagePart part;
    part.name = safe_attachment_name(named, "attachment");
    part.content_type = "application/octet-stream";
    part.data = std::move(data);
    record.parts.push_back(std::move(part));
  }
}

namespace {

// The extension is compared ignoring case, so ".MBX" counts too.
bool mbx_file(const StoreSource& source) { return source.regular_file && iequals(source.extension, "mbx"); }

// A message of an empty body recovers its tagged body; the files that its "Attachment
// Converted:" lines name join its parts.
class TocStore final : public StoreReader {
 public:
  explicit TocStore(WindowLimits limits) : reader_(limits) {}
  bool open(const std::string& path) {
    path_ = path;
    return reader_.open(path);
  }
  bool next(MessageRecord& record) override {
    std::string raw;
    if (!reader_.next(raw)) return false;
    record = parse_message(raw);
    std::string body;
    // The tagged body is used only when the decoder found no body of its own.
    if (record.body.empty() && recover_tagged_body(raw, body)) record.body = std::move(body);
    add_converted_attachments(raw, path_, record);
    return true;
  }

 private:
  TocMailboxReader reader_;
  std::string path_;
};

}  // namespace

// The dispatcher's table asks this kind before kTocMailboxKind, so a ".mbx" file starting with
// "JMF6" is read here and any other ".mbx" goes to TocStore.
const StoreKind kJmf6MailboxKind{
    "JMF6 mailbox",
    [](const StoreSource& source) { return mbx_file(source) && source.head == "JMF6"; },
    [](const StoreSource& source, const StoreSettings& settings) {
      return open_store<RawMessageStore<Jmf6Reader>>(source.text, settings.limits);
    },
};

const StoreKind kTocMailboxKind{
    ".toc mailbox",
    mbx_file,
    [](const StoreSource& source, const StoreSettings& settings) {
      return open_store<TocStore>(source.text, settings.limits);
    },
};

}  // namespace qm::mail
