// Page templates ("<!% ... %!>" tags in HTML): the kinds of template items, the keyword
// table that names the block and SQL tags, and the one reader that turns a template's
// text into its items with the T_Loop blocks expanded. Two programs read templates: the
// searcher's template engine (searcher/page/page_template.cpp) and setup's home-page
// reader (setup/setup_home_page.cpp). They differ only in a few reading rules
// (PageTagRules: blanks, literal text, an unclosed tag, deep blocks, size bounds), which
// each passes in; each fills and writes the items its own way. Builds on
// common/strings.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/strings.h"

namespace qm {

enum class PageItemKind : int32_t {
  None = 0,  // a tag that is dropped
  Literal = 1,
  Declare = 2,
  Loop = 3,
  Value = 5,
  Const = 6,
  SqlRecno = 7,
  SqlResult = 8,
  SqlReccount = 9,
  SqlCmd = 10,
};

struct PageKeyword {
  std::string_view name;  // as spelled in the table
  PageItemKind kind;
};

inline constexpr PageKeyword kPageKeywords[] = {
    {"T_Declare", PageItemKind::Declare},    {"T_Loop", PageItemKind::Loop},
    {"T_CONST", PageItemKind::Const},        {"SQL_RECNO", PageItemKind::SqlRecno},
    {"SQL_RESULT", PageItemKind::SqlResult}, {"SQL_RECCOUNT", PageItemKind::SqlReccount},
    {"SQL_CMD", PageItemKind::SqlCmd},
};

// The table's entry for keyword (compared case-blind); null when it names none.
inline const PageKeyword* page_keyword_find(std::string_view keyword) {
  for (const PageKeyword& k : kPageKeywords)
    if (string_icmp(keyword, k.name) == 0) return &k;
  return nullptr;
}

// A keyword is read up to this many bytes.
inline constexpr size_t kPageKeywordMax = 512;
// Open T_Loop blocks the reader follows at once (an opening tag beyond them repeats
// nothing, see PageTagRules::deep_loops_dropped).
inline constexpr size_t kPageMaxOpenLoops = 100;
// Copies of T_Loop blocks that one template may expand to; further repeats are dropped.
inline constexpr int kPageMaxLoopCopies = 10000;

// One literal text or tag. Items live in one vector and link to each other by index:
// they follow each other through "next"; the first item after a T_Loop item (opening, or
// closing with a further copy after it) is its child instead, so each copy of a block
// hangs below the closing item of the copy before it, and the items after a finished
// block follow its opening item.
struct PageItem {
  std::string name;  // keyword as spelled in the table, value tag text, empty for literals
  PageItemKind kind = PageItemKind::Literal;
  bool end = false;           // closing tag ("/" before the keyword)
  bool not_skip_all = false;  // T_Loop: the block's NOT_SKIP_ALL flag (opening and closing)
  int32_t count = 0;          // the number after the keyword
  // Literal text, a set value, the T_CONST text ("NAME=value") or the SQL_CMD text.
  std::optional<std::string> value;
  int next = -1;
  int child = -1;
};

// How one program reads its templates.
struct PageTagRules {
  // The bytes that count as blanks inside a tag (around the keyword and the count).
  std::string_view blanks;
  // The tag text loses its blanks at the end too; else only at the start, and a blank
  // before "%!>" belongs to a value's name.
  bool trim_tag_end;
  // A value's name is cut at this many bytes.
  size_t name_max;
  // Bytes dropped right after "%!>".
  std::string_view dropped_after_tag;
  // Literal text loses its blanks and tabs at both ends, and a run left empty is dropped.
  bool trim_literals;
  // A "<!%" without "%!>" after it starts literal text to the end; else it ends the
  // template and everything from it on is dropped.
  bool unclosed_tag_is_text;
  // An opening T_Loop tag beyond kPageMaxOpenLoops open blocks is dropped, and so is the
  // closing tag that matches it; else it stays an item that repeats nothing, and the next
  // closing tag ends the innermost block that is followed.
  bool deep_loops_dropped;
  // T_Loop copies stop once the texts of the items reach this many bytes, or the items
  // this number.
  size_t max_text_bytes;
  size_t max_items;
};

// A T_Loop block whose further copies were left to be made when needed: its first copy's
// items are [first, closing] (closing is its closing T_Loop item), and copies is how many
// further copies reading it would have made. Only a block of literals, value tags,
// constants and SQL words, with at least one value tag, is left so: a copy of it whose
// values are all unset is never written, so the copies no value reaches need not exist.
struct PageRepeat {
  int first = -1;
  int closing = -1;
  int copies = 0;
};

// The items of a template text, read by rules. With repeats, the further copies of the
// blocks described there are not made (see PageRepeat); the copies still count towards
// the limits, so every block is copied as often as without.
std::vector<PageItem> page_tags_read(std::string_view text, const PageTagRules& rules,
                                     std::vector<PageRepeat>* repeats = nullptr);

}  // namespace qm
