// Attachment text (see attachments.h): the handled types, saving a part, copying it into
// the private text folder, the converter's log, and the folder removal.
#include "mail/postbridge/attachments.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "common/charset.h"
#include "common/document_formats.h"
#include "mail/decode/header.h"
#include "mail/mail_page_format.h"
#include "platform/fd_write.h"

namespace qm::mail {

namespace {

// Deeper folders than this are left alone by the removal (each level holds a handle).
constexpr int kMaxDepth = 64;
// The converter's failure log in the attachment folder.
constexpr char kConverterLog[] = "Export.err";

bool equals_blind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Removes the entries of the open folder (kept: hidden ones when keep_hidden); true
// when it is empty afterwards. dirfd stays open.
bool empty_folder_at(int dirfd, bool keep_hidden, int depth) {
  const int listing = dup(dirfd);
  if (listing < 0) return false;
  DIR* dir = fdopendir(listing);
  if (!dir) {
    close(listing);
    return false;
  }
  bool empty = true;
  while (dirent* e = readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (keep_hidden && name.front() == '.') {
      empty = false;
      continue;
    }
    struct stat st;
    if (fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      empty = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      bool removed = false;
      if (depth < kMaxDepth) {
        const int sub = openat(dirfd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
          removed = empty_folder_at(sub, keep_hidden, depth + 1);
          close(sub);
        }
        if (removed) removed = unlinkat(dirfd, e->d_name, AT_REMOVEDIR) == 0;
      }
      if (!removed) empty = false;
    } else if (unlinkat(dirfd, e->d_name, 0) != 0) {
      empty = false;
    }
  }
  closedir(dir);
  return empty;
}

// Removes path: a link or file as itself, a folder with its content (hidden entries kept
// when keep_hidden, and then the folder too).
void remove_path(const std::string& path, bool keep_hidden) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    unlink(p.c_str());
    return;
  }
  const int fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  const bool empty = empty_folder_at(fd, keep_hidden, 0);
  close(fd);
  if (empty) rmdir(p.c_str());
}

// Writes all of data to a new file name in the folder dirfd (an old entry of that name
// is removed first, so a planted link is replaced, never written through).
bool write_new_file(int dirfd, const std::string& name, std::string_view data) {
  if (unlinkat(dirfd, name.c_str(), 0) != 0 && errno != ENOENT) return false;
  const int fd = openat(dirfd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = write_all(fd, data);
  const bool ok = close(fd) == 0 && written;
  if (!ok) unlinkat(dirfd, name.c_str(), 0);
  return ok;
}

// "~<number>~<index>$$.tmp": the text file of a part.
std::string text_name(int number, int index) {
  std::string name = "~";
  name += std::to_string(number);
  name += '~';
  name += std::to_string(index);
  name += "$$.tmp";
  return name;
}

// The attachment folder, made when missing (the output directory with its parents too);
// an open handle, -1 when it cannot be had as a real folder.
int open_attach_folder(const std::string& outdir) {
  std::error_code ec;
  std::filesystem::create_directories(outdir, ec);
  const std::string folder = outdir + "Attach";
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return -1;
  return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A part name that is one plain file name.
bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// A copied attachment's text in Big5, as the folder indexer reads such a file: by its
// byte order mark, else (a web page) in the charset the part or the page declares, else
// UTF-8 when valid; Big5 and ASCII stay as they are. Text whose zero bytes show it to be
// UTF-16 without a mark is read so, unless the part names UTF-16 or UTF-32 itself.
std::string copied_text(const MessagePart& part) {
  const std::string_view d = part.data;
  if (d.starts_with("\xEF\xBB\xBF") || d.starts_with("\xFF\xFE") || d.starts_with("\xFE\xFF")) return text_to_big5(d, {});
  Charset order = Charset::Unknown;
  if (charset_from_unicode_label(part.charset, d).charset == Charset::Unknown && utf16_by_zero_bytes(d, &order))
    return text_to_big5(d, {order, {}});
  return document_format_of_name(part.name) == DocumentFormat::Html ? mail_html_to_big5(d, part.charset)
                                                                   : mail_text_to_big5(d, part.charset);
}

}  // namespace

AttachmentHandling attachment_handling(std::string_view name) {
  const DocumentFormat format = document_format_of_name(name);
  if (format == DocumentFormat::Text || format == DocumentFormat::Html) return AttachmentHandling::Copy;
  return document_format_read(format) ? AttachmentHandling::Convert : AttachmentHandling::None;
}

void empty_attachment_folder(const std::string& folder) { remove_path(folder, true); }

void remove_stale_text_folders(const std::string& outdir) {
  DIR* dir = opendir(outdir.empty() ? "." : outdir.c_str());
  if (!dir) return;
  std::vector<std::string> stale;
  while (dirent* e = readdir(dir)) {
    if (std::string_view(e->d_name).starts_with(kTextFolderPrefix)) stale.emplace_back(e->d_name);
  }
  closedir(dir);
  for (const std::string& name : stale) remove_path(outdir + name, false);
}

void AttachmentTexts::start(const std::string& outdir) {
  finish();
  std::error_code ec;
  outdir_ = std::filesystem::absolute(outdir, ec).string();
  if (ec) outdir_ = outdir;
  if (outdir_.empty() || outdir_.back() != '/') outdir_ += '/';
}

void AttachmentTexts::finish() {
  if (!text_dir_.empty()) remove_path(text_dir_, false);
  text_dir_.clear();
}

bool AttachmentTexts::make_text_folder() {
  if (!text_dir_.empty()) return true;
  if (outdir_.empty()) return false;
  std::string pattern = outdir_ + kTextFolderPrefix + "XXXXXX";
  if (!mkdtemp(pattern.data())) return false;
  text_dir_ = pattern + "/";
  return true;
}

SavedPart AttachmentTexts::save(int number, int index, const MessagePart& part, std::string* input,
                                std::string* output) {
  const AttachmentHandling handling = attachment_handling(part.name);
  if (handling == AttachmentHandling::None || !plain_name(part.name) || outdir_.empty()) return SavedPart::NoText;

  // The attachment folder first: it makes the missing levels of the output directory,
  // where the private text folder is then made.
  const int attach = open_attach_folder(outdir_);
  if (attach < 0) return SavedPart::NoText;
  if (!make_text_folder()) {
    close(attach);
    return SavedPart::NoText;
  }
  const std::string saved = std::to_string(number) + "~" + part.name;
  const bool saved_ok = write_new_file(attach, saved, part.data);
  close(attach);
  if (!saved_ok) return SavedPart::NoText;

  const int texts = open(text_dir_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (texts < 0) return SavedPart::NoText;
  const std::string name = text_name(number, index);
  unlinkat(texts, name.c_str(), 0);
  // An empty part leaves no text, as an empty write makes no file.
  if (handling == AttachmentHandling::Copy && !part.data.empty()) write_new_file(texts, name, copied_text(part));
  close(texts);
  if (handling == AttachmentHandling::Copy) return SavedPart::Text;
  if (input) *input = outdir_ + "Attach/" + saved;
  if (output) *output = text_dir_ + name;
  return SavedPart::Convert;
}

void AttachmentTexts::append_converter_log(std::string_view lines) {
  if (lines.empty() || outdir_.empty()) return;
  const int attach = open((outdir_ + "Attach").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (attach < 0) return;
  const int fd = openat(attach, kConverterLog, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  close(attach);
  if (fd < 0) return;
  write_all(fd, lines);
  close(fd);
}

bool AttachmentTexts::take_text(int number, int index, std::string& text) {
  text.clear();
  if (text_dir_.empty()) return false;
  const std::string path = text_dir_ + text_name(number, index);
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    char buffer[65536];
    // One byte past the limit tells whether the cut may fall inside a Big5 pair.
    while (text.size() <= kMaxAttachmentText) {
      const ssize_t n = read(fd, buffer, std::min(sizeof buffer, kMaxAttachmentText + 1 - text.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      text.append(buffer, size_t(n));
    }
  }
  close(fd);
  unlink(path.c_str());
  if (!ok) {
    text.clear();
    return false;
  }
  if (text.size() > kMaxAttachmentText) text.resize(big5_cut(text, kMaxAttachmentText).size());
  return true;
}

bool holds_attach_opener(std::string_view text) {
  constexpr std::string_view kOpener = mail_page_format::kAttachOpen;
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1))
    if (equals_blind(text.substr(at, kOpener.size()), kOpener)) return true;
  return false;
}

void append_defused(std::string& out, std::string_view text) {
  constexpr std::string_view kOpener = mail_page_format::kAttachOpen;
  size_t from = 0;
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (!equals_blind(text.substr(at, kOpener.size()), kOpener)) continue;
    out.append(text.substr(from, at - from));
    out += mail_page_format::kDefusedLess;
    from = at + 1;
  }
  out.append(text.substr(from));
}

std::string defuse_attach_opener(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_defused(out, text);
  return out;
}

}  // namespace qm::mail
