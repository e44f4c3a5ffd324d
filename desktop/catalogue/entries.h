// The database entries the desktop writes into the configuration file: section INDEX
// and DB-<id> of a document or a mail database, with their keys in a fixed order, the
// file-type list, the mail gateway's DataInputPort, and the names and folders of a
// mail database made from one mail file. Written through the catalogue's own
// configuration tree (common/ini.h: load, set, save, free); used by the index wizard
// and the add/edit form.
#pragma once
#include <string>
#include <string_view>

#include "desktop/catalogue/kinds.h"

namespace qm {

class DatabaseCatalog;

struct DocumentDatabaseEntry {
  std::string Description;  // as typed (Big5)
  std::string HtmlDir;      // the folder whose documents are indexed
  std::string WorkDir;      // ends in "/"
  unsigned types = 0;       // FileTypeChoice bits
  std::string extra_text_extensions;  // the options' plain-text extensions
};

struct MailDatabaseEntry {
  std::string Description;
  std::string MailKey;      // "outlook:<key>" for the Outlook kind, else empty
  std::string gateway;      // program dir + "libpostbridge.so"
  std::string WorkDir;      // ends in "/"
  std::string mail_source;  // HtmlDir
  std::string Group;        // tree folder for the first placement; may be empty
  int MailType = 0;         // MailKind
  bool Attach = false;
};

// The LocalFileType value: every extension of each chosen type (kinds.h) joined by ","
// in the table's order, then, when plain text is chosen and extra extensions are set
// (neither empty nor "0"), those not already named.
std::string local_file_type_value(unsigned types, std::string_view extra_text_extensions);
// "%s;%s;%s" gateway, source, WorkDir; for a mail-store kind with a MailKey
// "%s;%s;%s;%s" gateway, MailKey, WorkDir, source.
std::string data_input_port_value(const MailDatabaseEntry& entry);

// Writes INDEX/<id> = "1" and DB-<id> (Description, HtmlDir, WorkDir, LocalFileType);
// a table the caller holds open is read again, so it holds the new database. A DB-<id> left over from an
// earlier database is replaced whole. false when id is not 1..998 or the file cannot be
// saved (nothing changes).
bool WriteDocumentDatabaseEntry(DatabaseCatalog& catalog, int id, const DocumentDatabaseEntry& e);
// The same for a mail database: MailKey (a mail-store kind with a key only), Description,
// HtmlDir, WorkDir, DataInputPort, Group, Mail "1", MailType, Attach.
bool WriteMailDatabaseEntry(DatabaseCatalog& catalog, int id, const MailDatabaseEntry& e);

// Names of a mail database made from one row of the wizard's mail-file list: for the
// Outlook kind caption = the folder's display name and detail = its key in the mail
// store; for the others caption = file name and detail = the folder holding it.
struct MailNames {
  std::string Description;
  std::string mail_source;
  std::string MailKey;
  std::string WorkDir;
};
MailNames mail_names_from_row(int mail_kind, std::string_view caption, std::string_view detail);
// A mail file's name without its extension (from its last "."). A kind whose source is the
// mailbox beside the file is listed by the mailbox's own name already (the search cuts the
// summary's extension), so only a trailing extension of the kind's mask is cut there: a
// mailbox "my.list" keeps its whole name.
std::string_view mail_file_stem(int mail_kind, std::string_view file_name);
// The mail source of a file found for the kind: folder (joined as given) and the file's
// name, or for a kind whose source is the mailbox beside the file (kinds.h), that mailbox's
// name: the file's stem.
std::string mail_file_source(int mail_kind, std::string_view folder, std::string_view file_name);
// The Description of a mail database named after a mail file: the file name's Big5 form
// (a UTF-8 name converted, a Big5 one kept, a character without a Big5 form a blank),
// blanks around it trimmed. The name stays the file system's bytes in the source path.
std::string mail_database_name(std::string_view file_stem);
// WorkDir := IndexDirectoryFor(Description); while another database uses that folder
// or has that name,
// the folder and the Description both get "(n)" for n = 2, 3, ..., each made from the
// base name. id names the folder when the name gives none.
void mail_names_place(DatabaseCatalog& catalog, MailNames& names, int id);

}  // namespace qm
