// A mail page read back into the paragraphs of one indexed document: subject, sender,
// the body (one paragraph while it fits, else split at sentence ends into paragraphs of
// at most kParagraphLimit bytes, text_blocks.h), then per attachment section its name and
// its text; and the stored path of a message. Builds on mail/mail_page_format.h (the
// page's layout), html_text.h and text_blocks.h; used by mail_build.cpp.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// One page as paragraphs, and where each attachment section's name paragraph stands.
// Paragraphs 0 and 1 are the subject and the sender, 2 up to the first section's name
// paragraph the body; the desktop asks the viewer for that range (AttachInfo.db holds
// each section's first paragraph) and its mail fields address them.
struct MailSection {
  std::string name;
  size_t name_paragraph = 0;
};
struct MailDocument {
  std::vector<std::string> paragraphs;  // [0] subject, [1] sender, [2...] body, then sections
  std::vector<MailSection> sections;
};
MailDocument mail_page_document(std::string_view page);

// The stored path of a message: its subject, or the page name when it has none, cut on
// a character boundary to 259 bytes.
std::string mail_document_path(std::string_view subject, std::string_view page_name);

}  // namespace qm
