// The source dispatcher: asks the kinds of mail store of its table in order which one the
// source text names, opens that kind's reader (store_reader.h) and hands out its messages
// decoded. A new kind is a file of its own defining its StoreKind and one line in the
// table (sources.cpp). Builds on store_reader.h and the kinds' files; used by the gateway
// (gateway.h) and the mailbox fuzz targets.
#pragma once
#include <memory>
#include <string>
#include <utility>

#include "mail/decode/message.h"
#include "mail/postbridge/mail_client_source.h"  // the places set_mail_client takes
#include "mail/postbridge/mailbox_reader.h"
#include "mail/postbridge/store_reader.h"

namespace qm::mail {

// The kind the source text names; null when none takes it. The kinds are asked in the
// table's order: the mail-client store ("Outlook:" texts), folder files of blocks
// (".dbx"), "JMF6" and ".toc"-paired mailboxes (".mbx"), then any other regular file as
// a plain mailbox.
const StoreKind* mail_store_kind(const std::string& source);

class MailSource {
 public:
  // Where a mail-client store finds its library, and the folder (ending in "/") that
  // holds its private folder; set before open().
  void set_mail_client(MailClientPlaces places, std::string work_dir) {
    settings_.client_places = std::move(places);
    settings_.client_work_dir = std::move(work_dir);
  }
  // Opens the store; false when it cannot be opened or no kind reads it.
  bool open(const std::string& source, WindowLimits limits = {});
  // The store's own name for its folder (a mail-client store's, from its library); false
  // when it gives none.
  bool mail_client_name(std::string& name) const { return reader_ && reader_->folder_name(name); }
  // The next message decoded; false at the end of the store (the reader is then closed).
  bool next(MessageRecord& record);
  // How far the store is read (StoreReader::position); false when it cannot tell or the
  // store is closed.
  bool position(uint64_t& done, uint64_t& total) const { return reader_ && reader_->position(done, total); }
  // The kind opened; null before a store is open.
  const StoreKind* kind() const { return kind_; }

 private:
  StoreSettings settings_;
  const StoreKind* kind_ = nullptr;
  std::unique_ptr<StoreReader> reader_;
};

}  // namespace qm::mail
