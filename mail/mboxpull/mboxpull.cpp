// libmboxpull.so: the flat entry points of mail/mboxpull.h over one Session
// (session.h). Every text goes into the caller's buffer within the sizes the header
// states. Prints nothing.
#include "mail/mboxpull.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "mail/mboxpull/session.h"
#include "platform/fd_write.h"

namespace {

// Each entry point reaches the same Session through this function, so what Login and PrepareGetMsg
// set up is what CurrMsgLen, EnumMsg and EnumAttach later read; the static is built on the first
// call.
qm::mboxpull::Session& session() {
  // Kept: the flat C entry points work on the library's one logged-in session.
  static qm::mboxpull::Session s;
  return s;
}

// The folder this library was loaded from.
std::string library_dir() {
  Dl_info info{};
  // dladdr on the address of Login finds the shared object holding this code, i.e. the library
  // file itself; when that fails the empty result makes locate_store skip mboxpull.ini.
  if (::dladdr(reinterpret_cast<void*>(&Login), &info) == 0 || !info.dli_fname) return {};
  const std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  // For "/opt/q/libmboxpull.so" this gives "/opt/q"; a name with no slash, or one whose only slash
  // is the first byte, gives "".
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Copies at most max bytes of text (already cut on a character boundary) and a NUL.
void put(char* out, const std::string& text, size_t max) {
  // The out buffer must hold max + 1 bytes; longer text is cut at max bytes, so texts that may
  // hold Big5 are cut with big5_prefix first.
  const size_t n = std::min(text.size(), max);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

extern "C" int32_t Login(int32_t, void*) {
  // Both arguments are ignored; 0 on a successful login, -1 otherwise.
  return session().login(qm::mboxpull::locate_store(library_dir())) ? 0 : -1;
}

extern "C" int32_t Logoff(void) {
  session().logoff();
  return 0;
}

extern "C" int32_t ListFolder(int32_t index, char* key, char* name) {
  if (!key || !name) return -1;
  const qm::mboxpull::StoreFolder* f = session().folder(index);
  if (!f) return -1;
  // The key is ASCII from escape_key, so cutting it cannot split a character.
  put(key, f->key, size_t(qm::mail::kMboxFolderBuffer - 1));
  put(name, qm::mboxpull::big5_prefix(f->display, size_t(qm::mail::kMboxFolderBuffer - 1)),
      size_t(qm::mail::kMboxFolderBuffer - 1));
  return 0;
}

extern "C" int32_t PrepareGetMsg(const char* key, int32_t) {
  return key && session().prepare(key) ? 0 : -1;
}

extern "C" int32_t CurrMsgLen(void) {
  const qm::mboxpull::PulledMessage* m = session().peek();
  // The cap of 32 MB fits in int32_t; with no message waiting this gives 0.
  return m ? int32_t(std::min<size_t>(m->body.size(), qm::mboxpull::kMaxMessageBytes)) : 0;
}

extern "C" int32_t EnumMsg(char* subject, char* sender, char* date, char* body, int32_t length) {
  qm::mboxpull::PulledMessage m;
  // 1 rather than -1 marks the end of the folder, which is the nonzero result callers stop on.
  if (!session().deliver(m)) return 1;
  if (subject) put(subject, m.subject, qm::mboxpull::kSubjectMax);
  if (sender) put(sender, m.sender, qm::mboxpull::kSenderMax);
  if (date) put(date, m.date, qm::mboxpull::kDateMax);
  // No NUL is added and at most length bytes are copied, so the caller sizes body from CurrMsgLen
  // beforehand.
  if (body && length > 0) std::memcpy(body, m.body.data(), std::min(m.body.size(), size_t(length)));
  return 0;
}

extern "C" int32_t EnumAttach(int32_t* handle, char* name) {
  if (!handle || !name) return 1;
  // A negative value means no attachment is left; the handle handed out is the one SaveAttach,
  // GetAttachCharset and GetAttachNote take.
  const int32_t next = session().next_attachment();
  if (next < 0) return 1;
  *handle = next;
  put(name, session().attachment(next)->name, qm::mboxpull::kAttachNameMax);
  return 0;
}

extern "C" int32_t SaveAttach(int32_t handle, const char* path) {
  const qm::mboxpull::PulledAttachment* a = session().attachment(handle);
  if (!a || !path || !*path) return -1;
  // O_NOFOLLOW makes open fail when the last path component is a symbolic link; O_TRUNC replaces
  // an existing file; new files get mode 0600.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  const bool written = qm::write_all(fd, a->data);
  // close runs even after a failed write, and either failure gives -1.
  const bool ok = ::close(fd) == 0 && written;
  return ok ? 0 : -1;
}

extern "C" int32_t GetAttachCharset(int32_t handle, char* charset) {
  const qm::mboxpull::PulledAttachment* a = session().attachment(handle);
  if (!a || !charset) return -1;
  put(charset, qm::mboxpull::big5_prefix(a->charset, qm::mail::kMboxCharsetBuffer - 1),
      qm::mail::kMboxCharsetBuffer - 1);
  return 0;
}

extern "C" int32_t GetAttachNote(int32_t handle, char* note) {
  const qm::mboxpull::PulledAttachment* a = session().attachment(handle);
  if (!a || !note) return -1;
  put(note, qm::mboxpull::big5_prefix(a->note, qm::mail::kMboxNoteBuffer - 1), qm::mail::kMboxNoteBuffer - 1);
  return 0;
}

// Subject, sender and names come from the gateway's own decoder, in Big5.
extern "C" int32_t TextsDecoded(void) { return 1; }

extern "C" int32_t GetFolderName(const char* key, char* name) {
  // Unlike the other entry points this one answers 1 for found and 0 for not found.
  if (!key || !name) return 0;
  const qm::mboxpull::StoreFolder* f = session().find(key);
  if (!f) return 0;
  put(name, qm::mboxpull::big5_prefix(f->short_name, qm::mboxpull::kAttachNameMax), qm::mboxpull::kAttachNameMax);
  return 1;
}
