// Mail-client store through mboxpull (see mail_client_source.h), and its kind of mail
// store.
#include "mail/postbridge/mail_client_source.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "mail/decode/date.h"
#include "mail/decode/header.h"
#include "mail/decode/names.h"
#include "mail/postbridge/attachments.h"
#include "platform/message_box.h"

namespace qm::mail {

namespace {

// A saved attachment is read up to this size; a larger one is cut.
constexpr size_t kMaxSavedAttachment = size_t(32) << 20;

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The file's bytes (at most the limit), read without following a link; the file is then removed.
std::string take_file(const std::string& path) {
  std::string data;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      char buf[65536];
      while (data.size() < kMaxSavedAttachment) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        data.append(buf, std::min(size_t(n), kMaxSavedAttachment - data.size()));
      }
    }
    ::close(fd);
  }
  ::unlink(path.c_str());
  return data;
}

// A fixed-size text field as the library filled it: up to its first NUL.
std::string field(const std::vector<char>& buffer) {
  return std::string(buffer.data(), ::strnlen(buffer.data(), buffer.size()));
}

}  // namespace

MailClientPlaces default_mail_client_places() {
  MailClientPlaces places;
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&default_mail_client_places), &info) != 0 && info.dli_fname)
    places.folder = directory_of(info.dli_fname);
  char exe[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) places.program_dir = directory_of(std::string(exe, size_t(n)));
  return places;
}

bool mail_client_attachment_wanted(const std::string& name) {
  return !istarts_with(name, "ATT000") && attachment_handling(name) != AttachmentHandling::None;
}

bool MailClientSource::open(const std::string& source, const MailClientPlaces& places, const std::string& work_dir) {
  end();
  const size_t colon = source.find(':');
  folder_ = colon == std::string::npos ? source : source.substr(colon + 1);
  work_dir_ = work_dir;
  if (!lib_.open(kMboxpullLibrary, places.folder, places.program_dir)) return false;
  LoginFn login = nullptr;
  PrepareGetMsgFn prepare = nullptr;
  if (!lib_.bind("Login", login) || !lib_.bind("Logoff", logoff_) || !lib_.bind("PrepareGetMsg", prepare) ||
      !lib_.bind("CurrMsgLen", curr_msg_len_) || !lib_.bind("EnumMsg", enum_msg_) ||
      !lib_.bind("EnumAttach", enum_attach_) || !lib_.bind("SaveAttach", save_attach_)) {
    lib_.close();
    return false;
  }
  get_folder_name_ = reinterpret_cast<GetFolderNameFn>(lib_.symbol("GetFolderName"));
  get_attach_charset_ = reinterpret_cast<GetAttachCharsetFn>(lib_.symbol("GetAttachCharset"));
  get_attach_note_ = reinterpret_cast<GetAttachNoteFn>(lib_.symbol("GetAttachNote"));
  const auto texts_decoded = reinterpret_cast<TextsDecodedFn>(lib_.symbol("TextsDecoded"));
  texts_decoded_ = texts_decoded && texts_decoded() == 1;
  // The login handle is the library's; nothing of it is read here.
  void* handle = nullptr;
  if (login(0, &handle) != 0) {
    logoff_ = nullptr;
    lib_.close();
    // The one box of the sources; the program that loaded the gateway shows it.
    message_box("Fail to login !", "Error", kBoxStyleError);
    return false;
  }
  if (prepare(folder_.c_str(), 0) != 0) {
    end();
    return false;
  }
  return true;
}

bool MailClientSource::folder_name(std::string& name) const {
  if (!lib_.is_open() || !get_folder_name_) return false;
  std::vector<char> buffer(kMboxNameBuffer, '\0');
  if (get_folder_name_(folder_.c_str(), buffer.data()) == 0) return false;
  name = field(buffer);
  return true;
}

std::string MailClientSource::store_text(const std::string& text) const {
  // A store's texts are Big5 already; only encoded words left in them are decoded, once,
  // and not at all when the store says it decoded them.
  return texts_decoded_ ? text : decode_encoded_words(text, OutsideWords::Big5);
}

bool MailClientSource::private_folder() {
  if (!temp_dir_.empty()) return true;
  std::string pattern = work_dir_ + "pbtext.XXXXXX";
  if (!::mkdtemp(pattern.data())) return false;
  temp_dir_ = pattern + "/";
  return true;
}

bool MailClientSource::next(MessageRecord& record) {
  if (!lib_.is_open()) return false;
  const int32_t length = curr_msg_len_();
  const size_t body_size = length > 0 ? size_t(length) : 0;
  std::vector<char> subject(kMboxSubjectBuffer, '\0');
  std::vector<char> sender(kMboxSenderBuffer, '\0');
  std::vector<char> date(kMboxDateBuffer, '\0');
  std::vector<char> body(body_size + 1, '\0');
  if (enum_msg_(subject.data(), sender.data(), date.data(), body.data(), int32_t(body_size)) != 0) {
    end();
    return false;
  }
  record = MessageRecord();
  record.date_text = field(date);
  record.date = mail_date_value(record.date_text);
  body[body_size] = '\0';
  record.body = field(body);

  int32_t handle = 0;
  std::vector<char> name(kMboxNameBuffer, '\0');
  while (record.parts.size() < kMaxParts) {
    std::fill(name.begin(), name.end(), '\0');
    if (enum_attach_(&handle, name.data()) != 0) break;
    const std::string decoded = store_text(field(name));
    if (!mail_client_attachment_wanted(decoded)) continue;
    std::vector<char> note(kMboxNoteBuffer, '\0');
    if (!get_attach_note_ || get_attach_note_(handle, note.data()) != 0) note.assign(1, '\0');
    if (!private_folder()) break;
    std::string path = temp_dir_ + "~QX_XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) break;
    ::close(fd);
    if (save_attach_(handle, path.c_str()) != 0) {
      ::unlink(path.c_str());
      continue;
    }
    MessagePart part;
    part.data = take_file(path);
    part.note = field(note);
    // An empty attachment has no text; one left out of its message is kept for its note.
    if (part.data.empty() && part.note.empty()) continue;
    part.name = safe_attachment_name(decoded, "attachment");
    // The declared charset, so a copied text is made Big5 as a mailbox's part is.
    std::vector<char> charset(kMboxCharsetBuffer, '\0');
    if (get_attach_charset_ && get_attach_charset_(handle, charset.data()) == 0) part.charset = field(charset);
    record.parts.push_back(std::move(part));
  }
  std::string s = store_text(field(subject));
  blank_controls(s);
  record.subject = std::string(big5_cut(s, kSubjectMax));
  s = store_text(field(sender));
  blank_controls(s);
  record.sender = std::string(big5_cut(s, kSenderMax));
  return true;
}

void MailClientSource::end() {
  if (lib_.is_open()) {
    if (logoff_) logoff_();
    lib_.close();
  }
  logoff_ = nullptr;
  get_folder_name_ = nullptr;
  get_attach_charset_ = nullptr;
  get_attach_note_ = nullptr;
  texts_decoded_ = false;
  if (!temp_dir_.empty()) {
    ::rmdir(temp_dir_.c_str());
    temp_dir_.clear();
  }
}

const StoreKind kMailClientKind{
    "mail client",
    [](const StoreSource& source) { return istarts_with(source.text, "Outlook:"); },
    [](const StoreSource& source, const StoreSettings& settings) -> std::unique_ptr<StoreReader> {
      auto reader = std::make_unique<MailClientSource>();
      if (!reader->open(source.text, settings.client_places, settings.client_work_dir)) return nullptr;
      return reader;
    },
};

}  // namespace qm::mail
