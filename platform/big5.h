// The Big5 pair test: which two bytes every Big5-aware walk of the system steps over as
// one double-byte character (paths and ini values, page and index text, mail pages and
// mail-store names). Header only, at the lowest floor that needs it: path conversion here
// (platform/paths.cpp), the common library (common/strings.h) and everything above use it.
//
// A pair is a lead byte 0xA1..0xFE followed by a trail byte 0x40..0xFE.
// - Lead 0xA1..0xFE: glibc's CP950 table, through which text enters the system, decodes
//   leads 0xA1..0xF9; 0xFA..0xFE are the user-defined rows other Big5 writers fill, two
//   bytes wide all the same. Leads 0x81..0xA0 belong to Microsoft's user-defined rows and
//   Hong Kong's extension, which that table does not decode: such a byte never starts a
//   character here and stays one byte, as in the index, whose slots start at lead 0xA1.
// - Trail 0x40..0xFE: CP950 assigns 0x40..0x7E and 0xA1..0xFE. The bytes that matter are
//   0x40..0x7E: they equal ASCII characters ("\", "|", "@", letters), and a walk that did
//   not step over them would take them for those. A damaged pair with a trail 0x7F..0xA0
//   stays two bytes too, as the index's slots count it (191 trail values).
// Strict decoding (a text that iconv takes whole) asks more of the trail:
// big5_is_cp950_trail.
#pragma once
#include <cstddef>
#include <string_view>

namespace qm {

constexpr bool big5_is_lead(unsigned char c) { return c >= 0xA1 && c <= 0xFE; }
constexpr bool big5_is_trail(unsigned char c) { return c >= 0x40 && c <= 0xFE; }
constexpr bool big5_is_pair(unsigned char lead, unsigned char trail) {
  return big5_is_lead(lead) && big5_is_trail(trail);
}
// Whether text[i] and text[i + 1] are one pair (false when the text ends before).
constexpr bool big5_pair_at(std::string_view text, size_t i) {
  return i + 1 < text.size() &&
         big5_is_pair(static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1]));
}
// The same at p in a zero-ended text: a NUL is no lead, so p[1] is read only inside it.
constexpr bool big5_pair_at(const char* p) {
  return big5_is_lead(static_cast<unsigned char>(p[0])) &&
         big5_is_trail(static_cast<unsigned char>(p[1]));
}

// The trail bytes CP950 assigns: 0x40..0x7E and 0xA1..0xFE.
constexpr bool big5_is_cp950_trail(unsigned char c) {
  return (c >= 0x40 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFE);
}

}  // namespace qm
