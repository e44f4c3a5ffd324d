// A database's entry for the add/edit form (see database_entry.h).
#include "desktop/catalogue/database_entry.h"

#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "common/ini.h"
#include "desktop/catalogue/catalogue_paths.h"
#include "desktop/catalogue/entries.h"

namespace qm {

namespace {

// Only spaces and tabs are stripped, from both ends. Other whitespace, such as a newline, stays,
// so " \tdocs " becomes "docs".
std::string trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// A field of "" or the single character "0" counts as empty. A name of "0" is refused just like an
// empty one.
bool blank(const std::string& s) { return s.empty() || s == "0"; }

// stat follows symbolic links, so a link to a folder counts as a folder. An empty path is false
// without a system call.
bool is_dir(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string section_of(int id) { return "DB-" + std::to_string(id); }

// The form's box of a FileTypeChoice bit; nullptr for none.
bool* type_box(DatabaseEntryFields& f, unsigned bit) {
  switch (bit) {
    case kTypeText: return &f.txt;
    case kTypeWeb: return &f.htm;
    case kTypePageDoc: return &f.pgx;
    case kTypeWord: return &f.doc;
    case kTypeSheet: return &f.xls;
    case kTypeSlides: return &f.ppt;
    case kTypePdf: return &f.pdf;
    case kTypeRtf: return &f.rtf;
    default: return nullptr;
  }
}

}  // namespace

// Trailing slashes collapse to exactly one: "a//" becomes "a", then "a/". A lone "/" keeps its one
// character and gets nothing appended.
std::string EntryFolderText(std::string_view folder) {
  std::string out(folder);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  if (!out.empty() && out != "/") out += '/';
  return out;
}

bool LoadDatabaseEntry(DatabaseCatalog& catalog, int id, DatabaseEntryFields& f) {
  IniTree ini;
  // The load result is ignored. A missing or unreadable file leaves no sections, so has_section
  // fails and the function returns false.
  ini.load(catalog.ConfigPath());
  const std::string sec = section_of(id);
  if (!ini.has_section(sec)) return false;
  auto get = [&](const char* key) { return ini.get(sec, key).value_or(""); };
  f.name = get("Description");
  f.mail = get("Mail") == "1";
  f.index_folder = get("WorkDir");
  if (f.mail) {
    f.mail_file = get("HtmlDir");
    // atoi gives 0 for text that is not a number. Any kind that mail_kind_info does not know falls
    // back to kMailOutlookExpress4.
    f.mail_type = std::atoi(get("MailType").c_str());
    if (!mail_kind_info(f.mail_type)) f.mail_type = kMailOutlookExpress4;
    // rfind at position 0 is a prefix test, so any value starting with "1" (such as "1" or "10")
    // turns Attach on.
    f.attach = get("Attach").rfind("1", 0) == 0;
    // mail_key is only assigned when the key exists. An absent MailKey leaves whatever the fields
    // already held.
    if (auto key = ini.get(sec, "MailKey")) f.mail_key = *key;
    return true;
  }
  f.doc_folder = get("HtmlDir");
  // Every box is cleared first, overriding the struct's defaults, so only the kinds listed in
  // LocalFileType end up checked.
  f.txt = f.htm = f.pgx = f.doc = f.xls = f.ppt = f.pdf = f.rtf = false;
  f.other_ext.clear();
  const std::string types = get("LocalFileType");
  size_t start = 0;
  // The <= lets an empty LocalFileType run the body once, with an empty item that is dropped. The
  // loop stops after the item with no comma behind it.
  while (start <= types.size()) {
    size_t comma = types.find(',', start);
    std::string item = types.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // An item whose kind has a box checks that box. Any other non-empty item is comma-joined into
    // other_ext, e.g. "foo,,bar" adds "foo,bar".
    if (bool* box = type_box(f, document_type_of_extension(item))) *box = true;
    else if (!item.empty()) f.other_ext += (f.other_ext.empty() ? "" : ",") + item;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

unsigned FileTypeChoices(const DatabaseEntryFields& f) {
  const std::pair<bool, FileTypeChoice> boxes[] = {
      {f.txt, kTypeText}, {f.htm, kTypeWeb},    {f.pgx, kTypePageDoc}, {f.doc, kTypeWord},
      {f.xls, kTypeSheet}, {f.ppt, kTypeSlides}, {f.pdf, kTypePdf},     {f.rtf, kTypeRtf}};
  unsigned bits = 0;
  for (const auto& [checked, bit] : boxes)
    if (checked) bits |= bit;
  return bits;
}

std::string LocalFileTypeText(const DatabaseEntryFields& f) {
  return local_file_type_value(FileTypeChoices(f), f.other_ext);
}

int CheckDatabaseEntry(DatabaseCatalog& catalog, DatabaseEntryFields& f, bool adding,
                       const std::string& current_work_dir, int id) {
  // The trimmed text is written back into the fields, so the caller and the save that follows see
  // it.
  f.name = trimmed(f.name);
  f.doc_folder = trimmed(f.doc_folder);
  f.mail_file = trimmed(f.mail_file);
  f.index_folder = trimmed(f.index_folder);
  if (!f.mail) {
    // The folder test runs before the blank tests. An empty document folder fails is_dir and
    // returns 9016, clearing the field.
    if (!is_dir(f.doc_folder)) {
      f.doc_folder.clear();
      return 9016;
    }
    if (blank(f.name)) return 9011;
    if (blank(f.doc_folder)) return 9012;
    if (blank(f.index_folder)) return 9013;
    // At least one of the eight boxes must be checked; other_ext alone does not pass.
    if (!(f.txt || f.htm || f.pgx || f.doc || f.xls || f.ppt || f.pdf || f.rtf)) return 9014;
  } else {
    if (blank(f.name)) return 9011;
    if (blank(f.mail_file)) return 9028;
    if (blank(f.index_folder)) return 9013;
  }
  // A second database of one name would stand twice in the tree.
  if (catalog.IsDatabaseNameUsed(f.name, id)) return 1423;
  const std::string& base = catalog.ProgramDir();
  // Adding always checks the index folder. Editing checks it only when its normalized path differs
  // from the current WorkDir's, so a database keeping its own folder is no clash.
  const bool moved = adding || catalogue_normal_path(f.index_folder, base) !=
                                   catalogue_normal_path(current_work_dir, base);
  if (moved && catalog.IsIndexDirectoryUsed(f.index_folder)) return 9018;
  return 0;
}

int SaveDatabaseEntry(DatabaseCatalog& catalog, int id, DatabaseEntryFields& f, bool adding) {
  const std::string current = adding ? std::string() : catalog.DatabaseWorkDir(id);
  if (int refused = CheckDatabaseEntry(catalog, f, adding, current, id)) return refused;
  IniTree ini;
  // With no readable file, the tree is bound to the config path so the save creates it.
  if (!ini.load(catalog.ConfigPath())) ini.set_file(catalog.ConfigPath());
  const std::string sec = section_of(id);
  const std::string work = EntryFolderText(f.index_folder);
  ini.set("INDEX", std::to_string(id), "1");
  if (!f.mail) {
    ini.set(sec, "Description", f.name);
    ini.set(sec, "HtmlDir", EntryFolderText(f.doc_folder));
    ini.set(sec, "WorkDir", work);
    ini.set(sec, "LocalFileType", LocalFileTypeText(f));
  } else {
    const std::string gateway = catalog.GatewayPath();
    std::string port;
    if (is_store_mail_kind(f.mail_type)) {
      // The DataInputPort fields are joined by ";". A store kind gives gateway;key;workdir;store,
      // e.g. "g;outlook:K;DB/x/;Inbox". Other kinds give gateway;file;workdir.
      port = gateway + ";" + f.mail_key + ";" + work + ";" + f.mail_file;
      ini.set(sec, "MailKey", f.mail_key);
    } else {
      port = gateway + ";" + f.mail_file + ";" + work;
    }
    ini.set(sec, "Description", f.name);
    ini.set(sec, "HtmlDir", f.mail_file);
    ini.set(sec, "WorkDir", work);
    ini.set(sec, "DataInputPort", port);
    // Group is written only when non-empty; FillDatabaseTree uses it once as a placement hint,
    // then clears it.
    if (!f.group.empty()) ini.set(sec, "Group", f.group);
    ini.set(sec, "Mail", "1");
    ini.set(sec, "MailType", std::to_string(f.mail_type));
    ini.set(sec, "Attach", f.attach ? "1" : "0");
  }
  if (!ini.save()) return -1;
  // RefreshConfig runs only after a successful save, so the catalogue's table matches the file.
  catalog.RefreshConfig();
  return 0;
}

}  // namespace qm
