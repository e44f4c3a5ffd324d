// The mail gateway: one source at a time turned into indexable pages, one per message,
// with the side files written beside the index. The flat IG_ functions of
// libpostbridge.so (postbridge.cpp) are thin wrappers over one Gateway; tests make their
// own. Builds on sources.h, side_files_writer.h, mail_page.h, attachments.h and the
// conversion service's pool (convert/converter_pool.h).
//
// With attachments on, the gateway reads messages ahead of the one it hands out, saves
// their attachments and queues their conversions, so several converters work while the
// caller indexes; pages, side-file records and the converter's log still come in message
// order, and are the same as when each attachment is converted in turn.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "convert/converter_pool.h"
#include "mail/postbridge/attachments.h"
#include "mail/postbridge/side_files_writer.h"
#include "mail/postbridge/sources.h"

namespace qm::mail {

class Gateway {
 public:
  Gateway() = default;
  ~Gateway() { end_source(); }
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;

  // Starts a run over source, writing side files into outdir ("" is the current
  // directory; its missing levels are made once the source has opened). Every earlier
  // state is reset first. 1 when the source opened.
  int init(const std::string& source, const std::string& outdir);
  // Converter settings; attach 0 drops AttachIdx.db and returns the deletion's result.
  int set_extra_data(const std::string& converter_dir, int attach, int timeout, int extra);
  // The next page and its name; false at the end of the source (side files finished).
  bool get_data(std::string& name, std::string& page);
  // How far the messages handed out reach into the source, in bytes of the store, and its
  // size; false when the source's kind cannot tell.
  bool position(uint64_t& done, uint64_t& total) const {
    if (!position_known_) return false;
    done = handed_position_;
    total = source_size_;
    return true;
  }

  // The notes on the attachments of the page handed out last, one line "name\tnote\n"
  // each: a part left out of a message past the size limit (the note says why), or a
  // uuencoded file cut short (kept as far as it goes). Only with attachments on, and only
  // for parts of a type whose text the gateway reads.
  const std::string& notes() const { return notes_; }
  size_t note_count() const { return note_count_; }

  // The attachment table between init_attach_info and end_attach_info.
  void init_attach_info();
  bool has_attach_table() const { return table_open_; }
  int append_attach_info(const char* name, int number);
  void end_attach_info();

  // State for tests and the driver.
  const std::string& output_dir() const { return outdir_; }
  const std::string& mailbox_name() const { return mailbox_name_; }
  const std::string& converter_path() const { return converter_path_; }
  int message_number() const { return message_number_; }
  int timeout() const { return timeout_; }
  const AttachmentTexts& attachment_texts() const { return texts_; }
  const convert::ConverterPool& converters() const { return converters_; }
  // The most converters at once; by default convert::converters_for_machine().
  void set_converter_limit(size_t limit) { converter_limit_ = limit; }
  const MailSource& source() const { return source_; }
  void set_window_limits(WindowLimits limits) { limits_ = limits; }
  // Where a mail-client store's library is looked for; by default postbridge's own
  // folder, then the program directory.
  void set_mail_client_places(MailClientPlaces places) { client_places_ = std::move(places); }

  // Pages of messages read ahead are held up to this many bytes (at least one message).
  static constexpr size_t kAheadBytes = size_t(8) << 20;
  // And at most this many messages.
  static constexpr size_t kAheadMessages = 2048;

 private:
  // A message read ahead: its page up to the attachment sections, its side-file record,
  // and its named parts with their conversions.
  struct AheadPart {
    int index = 0;
    std::string name;
    bool converting = false;
    uint64_t conversion = 0;
  };
  struct AheadMessage {
    int number = 0;
    uint64_t source_done = 0;  // the source's position once the message was read
    mail_side::MailPropertyRecord property;
    std::string page;
    std::vector<AheadPart> parts;
    std::string notes;
    size_t note_count = 0;
  };

  void end_source();
  // Reads and prepares the next message; false at the end of the source.
  bool read_message();
  // Whether another message may be read before the first one is handed out.
  bool may_read_ahead() const;
  bool conversions_done(const AheadMessage& message) const;
  // Appends the attachment sections of a message whose conversions are done; their count.
  int32_t append_attachments(AheadMessage& message, std::string& page);

  WindowLimits limits_;
  MailClientPlaces client_places_ = default_mail_client_places();
  std::string outdir_;
  std::string mailbox_name_;
  std::string converter_path_;
  int attach_ = 0;
  int timeout_ = 60;
  int extra_ = 0;
  int message_number_ = 0;  // of the message handed out last
  int read_number_ = 0;     // of the message read last
  bool source_ended_ = false;
  bool position_known_ = false;
  uint64_t handed_position_ = 0;
  uint64_t source_size_ = 0;
  std::deque<AheadMessage> ahead_;
  size_t ahead_bytes_ = 0;
  size_t converter_limit_ = 0;
  convert::ConverterPool converters_;
  bool converters_started_ = false;
  int32_t attach_total_ = 0;
  bool source_open_ = false;
  MailSource source_;
  SideFilesWriter side_files_;
  bool table_open_ = false;
  std::vector<mail_side::AttachInfoRecord> table_;
  AttachmentTexts texts_;
  bool last_open_ = false;  // the table's last record still waits for its last number
  std::string notes_;
  size_t note_count_ = 0;
};

}  // namespace qm::mail
