// Attachment text for the mail gateway: each named part whose type is handled is saved in
// the database's attachment folder (where the desktop opens it from a mail hit), and its
// text is left in a private folder of the run: plain text and HTML made Big5 (as the folder
// indexer reads such files), the other types by the converter program docpress
// (converter_pool.h), which reads the saved file and writes the text file. Also the emptying of the attachment folder at a run's start.
// Builds on mail/decode/message.h; used by the gateway (gateway.cpp).
//
// Every file is made through a directory handle without following symbolic links, so a
// link planted in the output directory cannot send a write elsewhere.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "mail/decode/message.h"

namespace qm::mail {

enum class AttachmentHandling { None, Copy, Convert };

// By the extension after the name's last ".", compared case-blind, as the common table of
// formats names it (common/document_formats.h): plain text and web pages are copied, the
// other formats a reader of libkvx.so reads are converted; anything else has no text.
AttachmentHandling attachment_handling(std::string_view name);

// Empties the folder and removes it. Entries whose names begin with "." (hidden) stay,
// and with them the folders that hold them. Symbolic links are removed, never followed;
// a folder that is itself a link is removed as a link.
void empty_attachment_folder(const std::string& folder);

// The prefix of the run's private text folders in the output directory.
inline constexpr char kTextFolderPrefix[] = "pbtext.";
// Removes private text folders left in outdir by earlier runs.
void remove_stale_text_folders(const std::string& outdir);

// A text may be at most this long; a longer one is cut.
inline constexpr size_t kMaxAttachmentText = size_t(32) << 20;

// What saving a part left.
enum class SavedPart {
  NoText,   // not saved, or no text to come (unhandled type, a name that is no plain file name)
  Text,     // saved, and its text is in the private folder (copied types)
  Convert,  // saved; its text is the converter's to write (see save())
};

// The attachment texts of one run over a source.
class AttachmentTexts {
 public:
  AttachmentTexts() = default;
  ~AttachmentTexts() { finish(); }
  AttachmentTexts(const AttachmentTexts&) = delete;
  AttachmentTexts& operator=(const AttachmentTexts&) = delete;

  // Starts a run writing into outdir (ending in "/"); the private folder is made when first needed.
  void start(const std::string& outdir);
  // Removes the private folder with what is left in it.
  void finish();

  // Saves part index of message number as "<number>~<name>" in the attachment folder;
  // a copied type leaves its text in the private folder, a converted one the saved file's
  // path in *input and the text file's in *output for the converter.
  SavedPart save(int number, int index, const MessagePart& part, std::string* input, std::string* output);
  // Appends failure lines a serving converter answered to Export.err in the attachment
  // folder, where the one-shot converter appends its own.
  void append_converter_log(std::string_view lines);
  // The text that save() or the converter left for that part, taken out of the private folder (cut at
  // kMaxAttachmentText); false when there is none.
  bool take_text(int number, int index, std::string& text);

  const std::string& text_folder() const { return text_dir_; }

 private:
  bool make_text_folder();
  std::string outdir_;    // absolute, ending in "/"
  std::string text_dir_;  // absolute, ending in "/"; empty until made
};

// Defuses the attachment-section opener inside text: each "<T_ATTACH>" (any case) gets
// its "<" written "&lt;", so only the gateway's own section lines open sections.
std::string defuse_attach_opener(std::string_view text);
// The same appended to out, without a copy of its own.
void append_defused(std::string& out, std::string_view text);
// True when the text holds the opener (any case).
bool holds_attach_opener(std::string_view text);

}  // namespace qm::mail
