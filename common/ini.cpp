// The configuration file engine; see ini.h.
#include "common/ini.h"

#include <algorithm>

#include "common/charset.h"
#include "common/files.h"
#include "common/strings.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace qm {
namespace {

// Only blanks and tabs are trimmed; any other whitespace byte stays part of a name or value.
constexpr std::string_view kBlanks = " \t";

// Returns an empty view when the text is all blanks; otherwise the span from the first to the last
// non-blank byte, so "  a b\t" gives "a b".
std::string_view trim_view(std::string_view s) {
  size_t b = s.find_first_not_of(kBlanks);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(kBlanks);
  return s.substr(b, e - b + 1);
}

bool same_name(std::string_view a, std::string_view b) { return string_icmp(a, b) == 0; }

// A name as the section index keys it: ASCII letters lowered outside Big5 pairs, so
// names equal case-blind (same_name) fold to the same text.
std::string folded(std::string_view name) {
  std::string out(name);
  string_lower_big5(out);
  return out;
}

// Trees with fewer sections are scanned; larger ones get an index.
constexpr size_t kIndexFrom = 32;

// The part of a name or value that fits on one line of the file.
std::string_view one_line(std::string_view s) {
  // Cuts at the first CR, LF or 0x1A byte, so "a\rb" gives "a"; these are the bytes that end lines
  // and the file when parse reads the text back.
  size_t end = s.find_first_of(std::string_view("\r\n\x1a", 3));
  return end == std::string_view::npos ? s : s.substr(0, end);
}

// The "]" that closes a "[name" line, found Big5-aware: 0x5D is also a Big5 trail byte,
// and a name holding such a character is not cut inside it.
size_t section_close(std::string_view line) {
  for (size_t i = 1; i < line.size(); i += big5_char_len(line, i))
    if (line[i] == ']') return i;
  return std::string_view::npos;
}

}  // namespace

// ---- IniTree ------------------------------------------------------------------------

const std::vector<size_t>* IniTree::indexed(std::string_view section) const {
  // nullptr tells the caller to scan the vector; a tree of 32 sections or more builds its index on
  // the first lookup and again after each drop_index.
  if (sections_.size() < kIndexFrom) return nullptr;
  if (!index_valid_) {
    index_.clear();
    // Each folded name maps to all its positions in ascending order, so the front entry is the
    // first section of that name in file order.
    for (size_t i = 0; i < sections_.size(); ++i) index_[folded(sections_[i].name)].push_back(i);
    index_valid_ = true;
  }
  // An empty list, unlike nullptr, means the index was consulted and holds no such name, so
  // callers skip the scan.
  static const std::vector<size_t> none;
  auto it = index_.find(folded(section));
  return it == index_.end() ? &none : &it->second;
}

void IniTree::free() {
  drop_index();
  utf8_ = false;
  utf16_ = false;
  sections_.clear();
  file_name_.clear();
  cursor_valid_ = false;
}

void IniTree::parse(std::string_view text) {
  drop_index();
  sections_.clear();
  cursor_valid_ = false;
  // Checked before the UTF-8 mark is removed; ASCII saved as little-endian UTF-16 starts "a\0" and
  // sets the flag even without a byte-order mark.
  utf16_ = text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") ||
           text.substr(0, 2).find('\0') != std::string_view::npos;
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) {
    text.remove_prefix(kByteOrderMark.size());
    utf8_ = true;
  } else {
    // Pure ASCII text is taken as Big5, since utf8_ needs at least one byte with the high bit set.
    const bool non_ascii = std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
    utf8_ = non_ascii && utf8_is_valid(text) && !charset_decodes_strictly(text, {Charset::Big5, {}});
  }
  // The first line also ends at a 0x1A byte; file_read_all already ends the text there.
  size_t eof = text.find('\x1a');
  if (eof != std::string_view::npos) text = text.substr(0, eof);
  IniSection* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    // A CR LF pair yields an empty line between the CR and the LF, which the empty check below
    // skips.
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim_view(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty()) continue;
    // A "[" line with no closing "]" is not a section; if it holds "=", it becomes a key, so
    // "[a=b" gives key "[a" with value "b".
    size_t close = line.front() == '[' ? section_close(line) : std::string_view::npos;
    if (close != std::string_view::npos) {
      std::string_view name = trim_view(line.substr(1, close - 1));
      // An empty name such as "[ ]" leaves current unchanged, so the keys after it join the
      // previous section.
      if (!name.empty()) {
        sections_.push_back(IniSection{std::string(name), {}});
        // The pointer stays valid because sections_ grows only here, where current is set again
        // right after the push.
        current = &sections_.back();
      }
      continue;
    }
    size_t eq = line.find('=');
    if (current == nullptr || eq == std::string_view::npos) continue;
    std::string_view name = trim_view(line.substr(0, eq));
    if (name.empty()) continue;
    // The split is at the first "=", so "a=b=c" stores the value "b=c".
    current->keys.push_back(IniKey{std::string(name), std::string(trim_view(line.substr(eq + 1)))});
  }
}

bool IniTree::load(const std::string& file_name) {
  // The tree is freed first, so a failed load leaves it empty with no file name.
  free();
  std::string path = file_name;
  std::string text;
  bool read = file_read_all(path, text);
  if (!read) {
    // Folders copied from the old system may spell the name in other cases.
    size_t slash = file_name.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : file_name.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
    std::string found = path_find_case_blind(dir, base);
    // When the case-blind search returns the same name, no second read is tried.
    if (found != file_name) {
      path = found;
      read = file_read_all(path, text);
    }
  }
  // An empty file counts as a failure, the same as an unreadable one.
  if (!read || text.empty()) return false;
  file_name_ = path;
  parse(text);
  return true;
}

std::string IniTree::serialize() const {
  std::string out;
  // Each section starts with "\n", so the saved text opens with an empty line; keys with an empty
  // value are skipped, so set(section, key, "") drops the key on the next save.
  for (const IniSection& s : sections_) {
    std::string_view name = one_line(s.name);
    out += "\n[";
    out += name;
    // A name ending in a lead byte that starts no pair would take the "]" for its trail
    // byte when read back; a blank keeps them apart and is trimmed on reading.
    size_t last = 0;
    // Walks whole characters to find where the last one starts, stopping when the next character
    // would reach the end; for the ASCII name "ab", last becomes 1.
    while (last < name.size() && last + big5_char_len(name, last) < name.size())
      last += big5_char_len(name, last);
    if (!name.empty() && big5_is_lead(static_cast<unsigned char>(name[last])) && big5_char_len(name, last) == 1)
      out += ' ';
    out += "]\n";
    for (const IniKey& k : s.keys) {
      std::string_view name = one_line(k.name);
      std::string_view value = one_line(k.value);
      if (name.empty() || value.empty()) continue;
      out += name;
      out += '=';
      out += value;
      out += '\n';
    }
  }
  return out;
}

bool IniTree::save() const {
  if (file_name_.empty()) return false;
  return atomic_replace(file_name_, serialize());
}

IniSection* IniTree::find_section(std::string_view section) {
  if (const std::vector<size_t>* at = indexed(section))
    return at->empty() ? nullptr : &sections_[at->front()];
  for (IniSection& s : sections_)
    if (same_name(s.name, section)) return &s;
  return nullptr;
}

const IniSection* IniTree::find_section(std::string_view section) const {
  if (const std::vector<size_t>* at = indexed(section))
    return at->empty() ? nullptr : &sections_[at->front()];
  for (const IniSection& s : sections_)
    if (same_name(s.name, section)) return &s;
  return nullptr;
}

std::optional<std::string> IniTree::get(std::string_view section, std::string_view key) const {
  // The search goes on into later sections of the same name, so a key missing from the first [X]
  // can be found in a second [X].
  if (const std::vector<size_t>* at = indexed(section)) {
    for (size_t i : *at)
      for (const IniKey& k : sections_[i].keys)
        if (same_name(k.name, key)) return k.value;
    return std::nullopt;
  }
  for (const IniSection& s : sections_) {
    if (!same_name(s.name, section)) continue;
    for (const IniKey& k : s.keys)
      if (same_name(k.name, key)) return k.value;
  }
  return std::nullopt;
}

std::optional<std::string> IniTree::get_text(std::string_view section, std::string_view key) const {
  std::optional<std::string> value = get(section, key);
  // Only a tree parsed as UTF-8 is converted; values in a Big5 tree come back as stored.
  if (value && utf8_) value = text_to_big5(*value, {Charset::Utf8, {}});
  return value;
}

void IniTree::set(std::string_view section, std::string_view key, std::string_view value) {
  IniSection* s = find_section(section);
  if (s == nullptr) {
    // The new section keeps the name as given; its position is added to a valid index rather than
    // dropping it, since no other position moves.
    sections_.push_back(IniSection{std::string(section), {}});
    s = &sections_.back();
    if (index_valid_) index_[folded(section)].push_back(sections_.size() - 1);
  }
  // Only the first section of the name is searched, unlike get(); a key held only by a later
  // section of that name gets a new copy here, which get() then returns first.
  for (IniKey& k : s->keys) {
    if (same_name(k.name, key)) {
      k.value.assign(value);
      return;
    }
  }
  s->keys.push_back(IniKey{std::string(key), std::string(value)});
}

// Removals keep an enumeration going over the keys that remain; removing the key or
// section the cursor stands on ends it.
bool IniTree::delete_section(std::string_view section) {
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (!same_name(sections_[i].name, section)) continue;
    sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(i));
    // Erasing shifts the positions of later sections, so the index has to be rebuilt.
    drop_index();
    // A cursor on the removed section ends; a cursor on a later section moves back by one, so it
    // stays on the same section.
    if (cursor_valid_ && i == cursor_section_) cursor_valid_ = false;
    if (cursor_valid_ && i < cursor_section_) --cursor_section_;
    return true;
  }
  return false;
}

// Both indices must be in range. With the cursor on key 3, erasing key 1 moves it to 2, so the
// next enumerate steps to 3, the key that followed the cursor's key before the erase.
void IniTree::erase_key(size_t section, size_t key) {
  std::vector<IniKey>& keys = sections_[section].keys;
  keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(key));
  if (cursor_valid_ && section == cursor_section_ && key == cursor_key_) cursor_valid_ = false;
  if (cursor_valid_ && section == cursor_section_ && key < cursor_key_) --cursor_key_;
}

bool IniTree::delete_key(std::string_view section, std::string_view key) {
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (!same_name(sections_[i].name, section)) continue;
    std::vector<IniKey>& keys = sections_[i].keys;
    for (size_t k = 0; k < keys.size(); ++k) {
      if (!same_name(keys[k].name, key)) continue;
      erase_key(i, k);
      return true;
    }
    return false;  // only the first section of that name
  }
  return false;
}

size_t IniTree::delete_key_everywhere(std::string_view section, std::string_view key) {
  size_t removed = 0;
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (!same_name(sections_[i].name, section)) continue;
    std::vector<IniKey>& keys = sections_[i].keys;
    // k is not advanced after an erase, because the next key has shifted into position k.
    for (size_t k = 0; k < keys.size();) {
      if (!same_name(keys[k].name, key)) {
        ++k;
        continue;
      }
      erase_key(i, k);
      ++removed;
    }
  }
  return removed;
}

bool IniTree::has_section(std::string_view section) const { return find_section(section) != nullptr; }

// The index is dropped because the section's name now folds to a different text.
bool IniTree::rename_section(std::string_view section, std::string_view new_name) {
  IniSection* s = find_section(section);
  if (s == nullptr) return false;
  s->name.assign(new_name);
  drop_index();
  return true;
}

// Unlike set(), every section of that name is searched until one holds the key.
bool IniTree::rename_key(std::string_view section, std::string_view key, std::string_view new_name) {
  for (IniSection& s : sections_) {
    if (!same_name(s.name, section)) continue;
    for (IniKey& k : s.keys) {
      if (same_name(k.name, key)) {
        k.name.assign(new_name);
        return true;
      }
    }
  }
  return false;
}

// With a section name, the cursor goes to the first section of that name only; if that section has
// no keys, false is returned even when a later section of that name has some. The cursor never
// moves into another section.
bool IniTree::enumerate(std::optional<std::string_view> section, std::string& key, std::string* value) {
  if (sections_.empty()) {
    cursor_valid_ = false;
    return false;
  }
  if (section) {
    cursor_valid_ = false;
    for (size_t i = 0; i < sections_.size(); ++i) {
      if (same_name(sections_[i].name, *section)) {
        cursor_valid_ = !sections_[i].keys.empty();
        cursor_section_ = i;
        cursor_key_ = 0;
        break;
      }
    }
  } else if (cursor_valid_) {
    ++cursor_key_;
  }
  // Past the last key of its section, the cursor is cleared, so further nullopt calls keep
  // returning false.
  if (!cursor_valid_ || cursor_section_ >= sections_.size() ||
      cursor_key_ >= sections_[cursor_section_].keys.size()) {
    cursor_valid_ = false;
    return false;
  }
  const IniKey& k = sections_[cursor_section_].keys[cursor_key_];
  key = k.name;
  if (value != nullptr) *value = k.value;
  return true;
}

}  // namespace qm
