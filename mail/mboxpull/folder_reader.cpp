// Folder readers and message parsing of the mboxpull stand-in (see folder_reader.h):
// each message decoded by the gateway's decoder (mail/decode/message.h), its texts handed
// out in Big5; mbox files split by the gateway's mailbox reader.
#include "mail/mboxpull/folder_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/charset.h"
#include "common/strings.h"
#include "mail/decode/message.h"
#include "mail/postbridge/long_message.h"
#include "mail/postbridge/mailbox_reader.h"
#include "platform/big5.h"

namespace qm::mboxpull {

namespace {

std::string utf8_to_big5(std::string_view text) {
  return text_to_big5(text, utf8_is_valid(text) ? CharsetChoice{Charset::Utf8, {}} : CharsetChoice{Charset::Big5, {}});
}

// Control bytes outside Big5 pairs replaced by with.
void replace_controls(std::string& text, char with) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (big5_pair_at(text, i)) {
      ++i;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) text[i] = with;
  }
}

// A header text in Big5 for handing out: controls blanked, trimmed, cut on a character.
std::string header_text(std::string text, size_t max) {
  replace_controls(text, ' ');
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  text.erase(0, first);
  text.erase(text.find_last_not_of(' ') + 1);
  return big5_prefix(text, max);
}

// Opens a message file for reading: a regular file (links only inside the store). -1
// otherwise.
int open_message_file(const std::string& root_real, const std::string& path, size_t& size) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return -1;
  if (S_ISLNK(st.st_mode) && !inside_store(root_real, path)) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  size = size_t(st.st_size);
  return fd;
}

std::vector<std::string> sorted_names(const std::string& dir, bool eml_only) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n.empty() || n[0] == '.') continue;
      if (eml_only) {
        if (n.size() < 5) continue;
        std::string ext = n.substr(n.size() - 4);
        for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (ext != ".eml") continue;
      }
      names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A message file's bytes, at most size of them.
std::string read_file(int fd, size_t size) {
  std::string raw(size, '\0');
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, raw.data() + got, size - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  raw.resize(got);
  return raw;
}

// A message file past the size limit, read in steps and made to fit as the gateway's
// mailbox reader makes a long message fit (mail/postbridge/long_message.h).
std::string read_long_file(int fd) {
  qm::mail::LongMessageSlimmer slimmer(kMaxMessageBytes);
  std::string buffer(size_t(1) << 20, '\0');
  while (true) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    slimmer.feed(std::string_view(buffer.data(), size_t(n)));
  }
  return slimmer.finish();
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
      std::string raw = size > kMaxMessageBytes ? read_long_file(fd) : read_file(fd, size);
      ::close(fd);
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

PulledMessage pull_message(std::string_view raw) {
  qm::mail::MessageRecord record = qm::mail::parse_message(raw);
  PulledMessage out;
  out.subject = header_text(std::move(record.subject), kSubjectMax);
  out.sender = header_text(std::move(record.sender), kSenderMax);
  out.date = header_text(utf8_to_big5(record.date_text), kDateMax);
  // As the gateway takes a message without text: its first part, when that has no name.
  if (record.body.empty() && !record.parts.empty() && record.parts.front().name.empty())
    record.body = std::move(record.parts.front().data);
  // The body is handed out as a C string: a NUL would hide what follows it.
  out.body = std::move(record.body);
  std::replace(out.body.begin(), out.body.end(), '\0', ' ');
  for (qm::mail::MessagePart& part : record.parts) {
    if (part.name.empty()) continue;
    out.attachments.push_back(PulledAttachment{big5_prefix(part.name, kAttachNameMax), std::move(part.data),
                                               std::move(part.charset), std::move(part.note)});
  }
  return out;
}

std::unique_ptr<FolderReader> open_folder(const std::string& root_real, const StoreFolder& folder) {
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
