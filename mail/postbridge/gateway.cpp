// The mail gateway's state and calling order (see gateway.h): run start and reset,
// reading messages ahead with their attachments saved and conversions queued, the
// per-message page with its attachment sections, the side-file records, and the
// attachment table.
#include "mail/postbridge/gateway.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "mail/decode/header.h"
#include "mail/decode/message.h"
#include "mail/postbridge/mail_page.h"
#include "platform/paths.h"

namespace qm::mail {

namespace {

// A directory with its trailing "/"; "" is the current directory.
std::string normalize_dir(const std::string& dir) {
  std::string d = path_backslash_to_slash(dir);
  if (d.empty()) return "./";
  while (d.size() > 1 && d.back() == '/' && d[d.size() - 2] == '/') d.pop_back();
  if (d.back() != '/') d += '/';
  return d;
}

// The file name without its directory and without its last extension.
std::string mailbox_name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

}  // namespace

int Gateway::init(const std::string& source, const std::string& outdir) {
  end_source();
  table_.clear();
  table_open_ = false;
  last_open_ = false;
  attach_ = 0;
  timeout_ = 60;
  extra_ = 0;
  converter_path_.clear();

  outdir_ = normalize_dir(outdir);
  empty_attachment_folder(outdir_ + mail_side::kAttachFolder);
  remove_stale_text_folders(outdir_);
  texts_.start(outdir_);
  message_number_ = 0;
  read_number_ = 0;
  notes_.clear();
  note_count_ = 0;
  source_ended_ = false;
  position_known_ = false;
  handed_position_ = 0;
  source_size_ = 0;
  attach_total_ = 0;
  mailbox_name_.clear();

  // A mail-client store's folder key is the library's text, not a path.
  const bool client = istarts_with(source, "Outlook:");
  const std::string path = client ? source : path_backslash_to_slash(source);
  source_.set_mail_client(client_places_, outdir_);
  // The side files are started only once the source has opened, so a source that cannot
  // be read leaves the old files as they were.
  if (!source_.open(path, limits_)) return 0;
  // The missing levels of the output directory are made, so that the side files are not
  // lost where the attachments would be kept.
  std::error_code made;
  std::filesystem::create_directories(outdir_, made);
  side_files_.start(outdir_);
  source_open_ = true;
  if (!client)
    mailbox_name_ = mailbox_name_of(path);
  else if (!source_.mail_client_name(mailbox_name_) || mailbox_name_.empty())
    mailbox_name_ = "Outlook";
  return 1;
}

int Gateway::set_extra_data(const std::string& converter_dir, int attach, int timeout, int extra) {
  const std::string dir = normalize_dir(converter_dir);
  converter_path_ = dir + "docpress";
  // The converter logs into the attachment folder, where it runs (emptied at the start),
  // so nothing of the converter's directory is touched.
  attach_ = attach;
  timeout_ = timeout;
  extra_ = extra;
  if (attach == 0) return side_files_.drop_attach_index();
  return attach;
}

bool Gateway::get_data(std::string& name, std::string& page) {
  if (!source_open_) return false;
  for (;;) {
    while (ahead_.empty() || may_read_ahead()) {
      if (!read_message()) break;
      converters_.pump(0);  // conversions start while the next message is read
    }
    if (ahead_.empty()) {
      end_source();
      return false;
    }
    if (conversions_done(ahead_.front())) break;
    converters_.pump(-1);
  }
  AheadMessage message = std::move(ahead_.front());
  ahead_.pop_front();
  ahead_bytes_ -= message.page.size();
  message_number_ = message.number;
  handed_position_ = message.source_done;
  notes_ = std::move(message.notes);
  note_count_ = message.note_count;

  name = mail_page_name(mailbox_name_, message.number);
  page = std::move(message.page);
  const int32_t count = append_attachments(message, page);
  // The caller takes the page as a C string: a NUL would hide the sections after it
  // while AttachIdx.db still counts them.
  std::replace(page.begin(), page.end(), '\0', ' ');

  side_files_.append(message.property);
  if (side_files_.has_attach_index())
    side_files_.append(mail_side::AttachIndexRecord{count, attach_total_ * int32_t(mail_side::kAttachInfoSize)});
  attach_total_ += count;
  return true;
}

bool Gateway::read_message() {
  if (source_ended_) return false;
  MessageRecord record;
  if (!source_.next(record)) {
    source_ended_ = true;
    return false;
  }
  AheadMessage message;
  message.number = ++read_number_;
  uint64_t done = 0, total = 0;
  if (source_.position(done, total)) {
    message.source_done = done;
    source_size_ = total;
    position_known_ = true;
  }
  if (record.body.empty() && !record.parts.empty() && record.parts.front().name.empty())
    record.body = std::move(record.parts.front().data);  // an unnamed part is not converted
  // Store readers hand parts over as the store keeps them: two of one name would be saved
  // into one file, so each gets its own (the decoder's messages have theirs already).
  give_distinct_names(record.parts);

  message.property.date = record.date;
  message.property.subject = std::string(big5_cut(record.subject, mail_side::kMailTextField - 1));
  message.property.sender = std::string(big5_cut(record.sender, mail_side::kMailTextField - 1));
  // Only the gateway's own section lines may open an attachment section.
  append_mail_page(message.page, record.subject, record.sender, record.body);
  record.body = std::string();  // not needed past this point

  if (attach_) {
    // Each named part is saved now; a converted one is queued, and its text is taken when
    // the message is handed out.
    struct stat st;
    const bool converter_there = !converter_path_.empty() && stat(converter_path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    std::string input, output;
    for (size_t i = 0; i < record.parts.size(); ++i) {
      MessagePart& part = record.parts[i];
      if (part.name.empty()) continue;
      if (!part.note.empty() && attachment_handling(part.name) != AttachmentHandling::None) {
        message.notes += part.name + '\t' + part.note + '\n';
        ++message.note_count;
      }
      if (part.data.empty() && !part.note.empty()) continue;  // left out of the message: nothing to save
      AheadPart ahead;
      ahead.index = int(i);
      const SavedPart saved = texts_.save(message.number, ahead.index, part, &input, &output);
      part.data = std::string();
      if (saved == SavedPart::Convert && converter_there) {
        if (!converters_started_) {
          const size_t limit = converter_limit_ ? converter_limit_ : convert::converters_for_machine();
          converters_.start(convert::ConverterSettings{converter_path_, timeout_}, outdir_ + mail_side::kAttachFolder, limit);
          converters_started_ = true;
        }
        ahead.converting = true;
        ahead.conversion = converters_.submit(input, output);
      }
      ahead.name = std::move(part.name);
      message.parts.push_back(std::move(ahead));
    }
  }
  ahead_bytes_ += message.page.size();
  ahead_.push_back(std::move(message));
  return true;
}

bool Gateway::may_read_ahead() const {
  // Only to keep converters busy: without conversions to wait for, one message at a time.
  return attach_ && !source_ended_ && converters_started_ && converters_.serving() &&
         converters_.unfinished() < 2 * converters_.capacity() && ahead_bytes_ < kAheadBytes &&
         ahead_.size() < kAheadMessages;
}

bool Gateway::conversions_done(const AheadMessage& message) const {
  for (const AheadPart& part : message.parts)
    if (part.converting && !converters_.finished(part.conversion)) return false;
  return true;
}

int32_t Gateway::append_attachments(AheadMessage& message, std::string& page) {
  int32_t count = 0;
  std::string text;
  for (const AheadPart& part : message.parts) {
    // The converter's failure lines go to its log in the order a one-at-a-time run writes them.
    if (part.converting) texts_.append_converter_log(converters_.take_log(part.conversion));
    if (!texts_.take_text(message.number, part.index, text)) continue;
    // A name holding the opener would open a second section inside the first.
    if (holds_attach_opener(part.name)) continue;
    append_attach_section(page, part.name, text);
    ++count;
  }
  return count;
}

void Gateway::end_source() {
  // Converters first: they write into the private folder.
  converters_.stop();
  converters_started_ = false;
  ahead_.clear();
  ahead_bytes_ = 0;
  texts_.finish();
  side_files_.close();
  source_open_ = false;
  source_ = MailSource();
}

void Gateway::init_attach_info() {
  table_.clear();
  table_.reserve(100);
  table_open_ = true;
  last_open_ = false;
}

int Gateway::append_attach_info(const char* name, int number) {
  if (!table_open_) return 0;
  if (last_open_) table_.back().last = uint16_t(number - 1);
  if (!name) {
    last_open_ = false;
    return int(table_.size());
  }
  mail_side::AttachInfoRecord record;
  record.first = uint16_t(number);
  record.name = std::string(name).substr(0, mail_side::kAttachNameField);
  table_.push_back(std::move(record));
  last_open_ = true;
  return int(table_.size());
}

void Gateway::end_attach_info() {
  if (!table_open_) return;
  write_attach_info(outdir_, table_);
  table_.clear();
  table_open_ = false;
  last_open_ = false;
}

}  // namespace qm::mail
