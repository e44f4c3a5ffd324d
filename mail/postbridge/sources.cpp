// Source dispatcher (see sources.h): the table of kinds, the source text looked at once
// (stat, extension, first bytes) and handed to each kind in turn.
#include "mail/postbridge/sources.h"

#include <sys/stat.h>

#include <cstdio>

#include "mail/postbridge/block_folder_reader.h"
#include "mail/postbridge/mailbox_store.h"
#include "mail/postbridge/store_readers.h"

namespace qm::mail {

namespace {

// The first kind that recognises a source is its kind: more particular kinds first.
constexpr const StoreKind* kKinds[] = {
    &kMailClientKind,
    &kBlockFolderKind,
    &kJmf6MailboxKind,
    &kTocMailboxKind,
    &kMailboxKind,
};

const StoreKind* kind_of(const StoreSource& source) {
  for (const StoreKind* kind : kKinds)
    if (kind->recognises(source)) return kind;
  return nullptr;
}

}  // namespace

StoreSource store_source(const std::string& text) {
  StoreSource source;
  source.text = text;
  struct stat st{};
  source.regular_file = ::stat(text.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (!source.regular_file) return source;
  const size_t slash = text.rfind('/');
  const size_t dot = text.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) source.extension = text.substr(dot + 1);
  if (std::FILE* f = std::fopen(text.c_str(), "rb")) {
    char head[4] = {};
    source.head.assign(head, std::fread(head, 1, sizeof head, f));
    std::fclose(f);
  }
  return source;
}

const StoreKind* mail_store_kind(const std::string& text) { return kind_of(store_source(text)); }

bool MailSource::open(const std::string& text, WindowLimits limits) {
  reader_.reset();
  const StoreSource source = store_source(text);
  kind_ = kind_of(source);
  if (!kind_) return false;
  settings_.limits = limits;
  reader_ = kind_->open(source, settings_);
  return reader_ != nullptr;
}

bool MailSource::next(MessageRecord& record) {
  if (!reader_) return false;
  if (reader_->next(record)) return true;
  reader_.reset();
  return false;
}

}  // namespace qm::mail
