// The plain-text extension list (see plain_ext.h).
#include "desktop/plain_ext.h"

#include <algorithm>

#include "desktop/catalogue/kinds.h"

namespace qm {

std::vector<std::string> PlainExtList(std::string_view text) {
  std::vector<std::string> list{"txt"};
  // Empty text gives only {"txt"}.
  if (text.empty()) return list;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string_view piece = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    // An empty piece ends the list: "log,,ini" gives txt, log, and a trailing comma adds nothing.
    if (piece.empty()) break;
    list.emplace_back(piece.substr(0, kPlainExtTextMax));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return list;
}

std::string PlainExtNormalise(std::string_view edit) {
  std::string out(edit);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool PlainExtAccept(const std::vector<std::string>& list, std::string_view ext) {
  // No length limit is applied here, and the duplicate test compares bytes exactly, so the
  // extension should already be normalised.
  if (ext.empty()) return false;
  for (char c : ext) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  // An extension of a document type is that type's box, never plain text.
  if (is_document_type_extension(ext)) return false;
  return std::find(list.begin(), list.end(), ext) == list.end();
}

std::string PlainExtText(const std::vector<std::string>& list) {
  std::string out;
  // Starting at index 1 leaves "txt" out of the text.
  for (size_t i = 1; i < list.size(); ++i) {
    const size_t need = list[i].size() + (out.empty() ? 0 : 1);
    // An entry that does not fit is skipped without ending the loop, so a shorter one after it can
    // still be joined.
    if (out.size() + need > kPlainExtTextMax) continue;
    if (!out.empty()) out += ',';
    out += list[i];
  }
  return out;
}

}  // namespace qm
