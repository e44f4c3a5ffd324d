// The database entries of the configuration file (entries.h).
#include "desktop/catalogue/entries.h"

#include <strings.h>

#include "common/charset.h"
#include "common/ini.h"
#include "common/strings.h"
#include "desktop/catalogue/catalogue.h"

namespace qm {

// The extensions of each chosen kind are comma-joined in document_type_kinds order. Extra items
// follow only when the text bit is set and extra is neither "" nor "0". Each extra item is skipped
// when empty or when its kind is already chosen, e.g. extra "log,,htm" with web chosen appends
// only "log".
std::string local_file_type_value(unsigned types, std::string_view extra) {
  std::string out;
  for (const DocumentTypeKind& kind : document_type_kinds()) {
    if (!(types & kind.bit)) continue;
    for (const std::string& e : document_type_extensions(kind)) {
      if (!out.empty()) out += ',';
      out += e;
    }
  }
  if ((types & kTypeText) && !extra.empty() && extra != "0") {
    // An extension of a chosen box stands there already.
    std::string_view rest = extra;
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      const std::string_view item = rest.substr(0, comma);
      // After the last comma, rest becomes empty and the loop ends, so a trailing comma adds
      // nothing.
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      if (item.empty() || (types & document_type_of_extension(item))) continue;
      out += ',';
      out += item;
    }
  }
  return out;
}

std::string data_input_port_value(const MailDatabaseEntry& e) {
  // The four-field store form needs both a store kind and a non-empty MailKey; otherwise the
  // three-field gateway;source;workdir form is used.
  if (is_store_mail_kind(e.MailType) && !e.MailKey.empty())
    return e.gateway + ";" + e.MailKey + ";" + e.WorkDir + ";" + e.mail_source;
  return e.gateway + ";" + e.mail_source + ";" + e.WorkDir;
}

namespace {

// Loads the file (or starts it empty), writes INDEX/<id> and a fresh DB-<id> through
// fill, saves, and reads the file again into a table the caller holds.
template <class Fill>
bool write_entry(DatabaseCatalog& catalog, int id, Fill fill) {
  // Ids outside 1..998 are refused before the configuration is opened. OpenConfig and CloseConfig
  // bracket everything after this.
  if (id < 1 || id > 998) return false;
  catalog.OpenConfig();
  IniTree ini;
  if (!ini.load(catalog.ConfigPath())) {
    ini.free();
    ini.set_file(catalog.ConfigPath());
  }
  std::string key = std::to_string(id);
  ini.set("INDEX", key, "1");
  // The old DB-<id> section is deleted before fill, so keys of an earlier entry with this id do
  // not survive.
  ini.delete_section("DB-" + key);
  fill(ini, "DB-" + key);
  bool saved = ini.save();
  // A caller holding the table sees the new entry whole (its WorkDir too).
  if (saved) catalog.RefreshConfig();
  // CloseConfig runs whether or not the save succeeded.
  catalog.CloseConfig();
  return saved;
}

}  // namespace

bool WriteDocumentDatabaseEntry(DatabaseCatalog& catalog, int id, const DocumentDatabaseEntry& e) {
  return write_entry(catalog, id, [&](IniTree& ini, const std::string& section) {
    ini.set(section, "Description", e.Description);
    ini.set(section, "HtmlDir", e.HtmlDir);
    ini.set(section, "WorkDir", e.WorkDir);
    ini.set(section, "LocalFileType", local_file_type_value(e.types, e.extra_text_extensions));
  });
}

bool WriteMailDatabaseEntry(DatabaseCatalog& catalog, int id, const MailDatabaseEntry& e) {
  return write_entry(catalog, id, [&](IniTree& ini, const std::string& section) {
    if (is_store_mail_kind(e.MailType) && !e.MailKey.empty()) ini.set(section, "MailKey", e.MailKey);
    ini.set(section, "Description", e.Description);
    ini.set(section, "HtmlDir", e.mail_source);
    ini.set(section, "WorkDir", e.WorkDir);
    ini.set(section, "DataInputPort", data_input_port_value(e));
    ini.set(section, "Group", e.Group);
    ini.set(section, "Mail", "1");
    ini.set(section, "MailType", std::to_string(e.MailType));
    ini.set(section, "Attach", e.Attach ? "1" : "0");
  });
}

MailNames mail_names_from_row(int mail_kind, std::string_view caption, std::string_view detail) {
  MailNames names;
  // For store kinds the whole caption is the source and detail becomes the key after "outlook:". A
  // caption "Mail\Inbox" names the database "Inbox".
  if (is_store_mail_kind(mail_kind)) {
    // The display name's last part (after its last "\", Big5-aware) names the database.
    names.Description = std::string(big5_after_last(caption, '\\'));
    names.mail_source = std::string(caption);
    names.MailKey = "outlook:" + std::string(detail);
    return names;
  }
  // For file kinds the name comes from the file stem. detail is the folder and gets a trailing "/"
  // unless it is empty.
  names.Description = mail_database_name(mail_file_stem(mail_kind, caption));
  std::string folder(detail);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  names.mail_source = mail_file_source(mail_kind, folder, caption);
  return names;
}

std::string_view mail_file_stem(int mail_kind, std::string_view file_name) {
  const MailKindInfo* kind = mail_kind_info(mail_kind);
  // Without kind info, or when the kind is not source_beside, everything from the last dot is cut:
  // "a.b.c" gives "a.b". A name with no dot stays whole, since substr(0, npos) keeps it all.
  if (!kind || !kind->source_beside) return file_name.substr(0, file_name.rfind('.'));
  // A mask without an extension (none is in the table today) cuts nothing.
  const size_t dot = kind->mask.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : kind->mask.substr(dot);
  // The mask's extension is cut only when the name is longer than it and ends with it case-blind.
  // If the mask ends ".x", "Box.X" gives "Box", while ".x" alone stays.
  bool has_extension = file_name.size() > extension.size() &&
                       strncasecmp(file_name.data() + file_name.size() - extension.size(),
                                   extension.data(), extension.size()) == 0;
  return has_extension ? file_name.substr(0, file_name.size() - extension.size()) : file_name;
}

std::string mail_file_source(int mail_kind, std::string_view folder, std::string_view file_name) {
  const MailKindInfo* kind = mail_kind_info(mail_kind);
  std::string source(folder);
  // No separator is added here: the stem or the full file name is appended to folder exactly as
  // given.
  source += kind && kind->source_beside ? mail_file_stem(mail_kind, file_name) : file_name;
  return source;
}

std::string mail_database_name(std::string_view file_stem) {
  // The stem goes through text_to_big5 with a default CharsetChoice, and then only spaces are
  // trimmed.
  std::string name = text_to_big5(file_stem, CharsetChoice{});
  string_trim(name, " ");
  return name;
}

void mail_names_place(DatabaseCatalog& catalog, MailNames& names, int id) {
  const std::string base_dir = catalog.IndexDirectoryFor(names.Description, id);
  const std::string base_name = names.Description;
  names.WorkDir = base_dir;
  // Each retry rebuilds from the base, so suffixes never stack. The "(n)" replaces the folder's
  // last character ("/") and is re-closed with "/": if "Inbox" and ".../DB/Inbox/" are taken, the
  // next try is "Inbox(2)" with ".../DB/Inbox(2)/".
  for (int n = 2; catalog.IsIndexDirectoryUsed(names.WorkDir) || catalog.IsDatabaseNameUsed(names.Description);
       ++n) {
    std::string suffix = "(";
    suffix += std::to_string(n);
    suffix += ')';
    names.WorkDir = base_dir.substr(0, base_dir.size() - 1) + suffix + "/";
    names.Description = base_name + suffix;
  }
}

}  // namespace qm
