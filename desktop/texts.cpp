// User-text tables (see texts.h).
#include "desktop/texts.h"

#include <cctype>

namespace qm {

void TextTable::clear() {
  texts_.clear();
  pictures_.clear();
  duplicates_ = 0;
  bad_lines_ = 0;
}

// Parsing starts from an empty table, so text loaded earlier does not survive. Lines split at
// '\n', and a trailing '\r' is dropped so CRLF input parses the same.
void TextTable::parse(std::string_view table) {
  clear();
  size_t pos = 0;
  while (pos < table.size()) {
    size_t end = table.find('\n', pos);
    if (end == std::string_view::npos) end = table.size();
    std::string_view line = table.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    // A line with no tab, or with an empty key (tab at index 0), counts as bad and is skipped.
    if (tab == std::string_view::npos || tab == 0) {
      ++bad_lines_;
      continue;
    }
    std::string_view key = line.substr(0, tab);
    std::string value(line.substr(tab + 1));
    // At most nine digits always fits in an int, so stoi cannot overflow; "12345" becomes id
    // 12345.
    bool digits = key.size() <= 9;
    for (char c : key) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (digits) {
      int id = std::stoi(std::string(key));
      // With a repeated key the later line's value wins, and each repeat is counted.
      if (!texts_.emplace(id, value).second) {
        ++duplicates_;
        texts_[id] = value;
      }
    } else if (key.substr(0, 4) == "IDB_") {
      std::string name(key);
      if (!pictures_.emplace(name, value).second) {
        ++duplicates_;
        pictures_[name] = value;
      }
    } else {
      ++bad_lines_;
    }
  }
}

const std::string& TextTable::text(int id) const {
  // An unknown id gets a reference to this empty static string, which stays valid for the
  // program's life.
  static const std::string none;
  auto it = texts_.find(id);
  return it == texts_.end() ? none : it->second;
}

const std::string& TextTable::picture(std::string_view name) const {
  static const std::string none;
  auto it = pictures_.find(name);
  return it == pictures_.end() ? none : it->second;
}

std::string texts_language_for(std::string_view locale_name) {
  // The match is by prefix, so "zh_TW.UTF-8" gives "zh_TW", while "zh_CN" falls through to "en".
  auto starts = [&](std::string_view p) { return locale_name.substr(0, p.size()) == p; };
  if (starts("zh_TW") || starts("zh_HK") || starts("zh-TW") || starts("zh-HK") ||
      starts("zh_Hant") || starts("zh-Hant"))
    return "zh_TW";
  return "en";
}

TextTable& desktop_texts() {
  // Kept: the program's texts, loaded once for its one language.
  static TextTable table;
  return table;
}

const std::string& load_text(int id) { return desktop_texts().text(id); }

}  // namespace qm
