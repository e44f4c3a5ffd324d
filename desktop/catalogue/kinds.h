// The kinds a desktop database is made of, in one table each, read by every form and
// writer: the document-type boxes with the formats each box stands for (their extensions
// from the common table of formats, common/document_formats.h, which the index builder
// and the framework's readers read too), and the
// kinds of mail with how their files are found (a file mask, the file's first line, or
// the mail-store library's folder list) and the value stored as MailType. The wizard, the
// add/edit form, the mail-store dialog, the catalogue entries (entries.h,
// database_entry.h), the mail-file walker (desktop/mailfind/thread_stand.h) and the
// plain-text extension checks (desktop/plain_ext.h, options_settings.h) take their lists
// from here, so a kind is added in one place. Qt-free; the From_ line test is the mail
// gateway's own (mail/postbridge/mailbox_reader.h).
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/document_formats.h"

namespace qm {

// Document types chosen for a document database (bits).
enum FileTypeChoice : unsigned {
  kTypeText = 1u << 0,
  kTypeWeb = 1u << 1,
  kTypePageDoc = 1u << 2,
  kTypeWord = 1u << 3,
  kTypeSheet = 1u << 4,
  kTypeSlides = 1u << 5,
  kTypePdf = 1u << 6,
  kTypeRtf = 1u << 7,
};

struct DocumentTypeKind {
  FileTypeChoice bit;
  int caption;                             // text id of its box
  std::span<const DocumentFormat> formats;  // what the box stands for
};

// The boxes in LocalFileType order: txt, web pages, pgx, Word, Excel, PowerPoint, PDF, RTF.
std::span<const DocumentTypeKind> document_type_kinds();
// The kind's LocalFileType items one by one: the extensions of its formats that a reader
// reads, lower case.
std::vector<std::string> document_type_extensions(const DocumentTypeKind& kind);
// The box an extension (case-blind, without its dot) belongs to; 0 when none does.
unsigned document_type_of_extension(std::string_view extension);
// Whether any box holds the extension: such an extension is never an extra plain-text one.
inline bool is_document_type_extension(std::string_view extension) {
  return document_type_of_extension(extension) != 0;
}

// Kinds of mail (key MailType). The numbers are stored; new kinds take new numbers.
enum MailKind : int {
  kMailOutlookExpress4 = 0,
  kMailOutlookExpress5 = 1,
  kMailNetscape = 2,
  kMailEudora = 3,
  kMailOutlook = 4,    // Outlook 97/98: folders of the mail-store library
  kMailUnixMbox = 5,   // a Unix mailbox, found by its first line
};

// How a kind's mail is found.
enum class MailFinder {
  FileMask,  // files matching mask, of at least 1,024 bytes (.snm and .toc: the mailbox beside)
  Content,   // files whose first line has the shape of an RFC 4155 From_ line
  Store,     // the folders of the mail-store library
};

struct MailKindInfo {
  MailKind kind;
  int caption;          // text id in the wizard and the add/edit form
  MailFinder finder;
  std::string_view mask;  // FileMask only
  // FileMask only: the file found is a summary, and the source is the mailbox beside it,
  // named as the found name without the mask's extension (mail_file_source, entries.h).
  bool source_beside = false;
};

// The kinds in the order the forms offer them (the first is the default).
std::span<const MailKindInfo> mail_kinds();
// The kind stored as value; nullptr for a value no kind has.
const MailKindInfo* mail_kind_info(int value);
// Whether the kind stored as value reads folders of the mail-store library, each named by
// its key (MailKey), rather than files.
bool is_store_mail_kind(int value);

// Whether text starts with a line of the RFC 4155 From_ shape ("From sender asctime-date").
bool starts_with_from_line(std::string_view text);
// Whether a regular file found by a walk holds mail of the Content kind: not a mail
// client's summary (".msf"), and its first line a From_ line.
bool is_unix_mailbox(const std::string& path);

}  // namespace qm
