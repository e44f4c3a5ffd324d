// The reader of page templates: what each reading rule changes in the items a text gives
// (one template per rule, read by a rule set with and without it), the links of T_Loop
// copies, and the bounds on copies.
#include "common/page_tags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qm {
namespace {

// The searcher's rules and setup's, as their engines give them.
constexpr PageTagRules kKeep{" ", false, std::string_view::npos, "\r", false, false, false, SIZE_MAX, SIZE_MAX};
constexpr PageTagRules kTrim{" \t", true, 512, " \r", true, true, true, size_t(64) << 20, size_t(1) << 22};

// The items in order, one word each: "text" for a literal, "=name" for a value,
// "T_Loop:3" or "/T_Loop" for a keyword (with its count, "!" for NOT_SKIP_ALL),
// "T_CONST{a=b}" with its value.
std::string items_of(std::string_view text, const PageTagRules& rules) {
  std::string out;
  for (const PageItem& item : page_tags_read(text, rules)) {
    if (!out.empty()) out += '|';
    switch (item.kind) {
      case PageItemKind::Literal:
        out += *item.value;
        break;
      case PageItemKind::Value:
        out += "=" + item.name;
        break;
      default:
        out += (item.end ? "/" : "") + item.name;
        if (item.count) out += ":" + std::to_string(item.count);
        if (item.not_skip_all) out += "!";
        if (item.value) out += "{" + *item.value + "}";
    }
  }
  return out;
}

TEST(PageTagsRead, EachRuleAsTheTwoSetsTakeIt) {
  struct Case {
    const char* rule;
    std::string text;
    std::string kept;     // read by kKeep
    std::string trimmed;  // read by kTrim
  };
  const std::vector<Case> cases = {
      {"blanks", "<!%\tT_Loop\t2%!>x<!%/T_Loop%!>", "=\tT_Loop\t2|x", "T_Loop:2|x|/T_Loop|x|/T_Loop"},
      {"tag end", "<!% N %!><!% SQL_CMD a select b %!>", "=N |SQL_CMD{select b }", "=N|SQL_CMD{select b}"},
      {"after the tag", "<!%N%!> \r\nx<!%N%!>\r\r\ny", "=N| \r\nx|=N|\ny", "=N|\nx|=N|\ny"},
      {"literals", "  a\t<!%N%!> \t<!%N%!>", "  a\t|=N| \t|=N", "a|=N|=N"},
      {"unclosed tag", "a<!%N%!>b<!% c", "a|=N|b", "a|=N|b<!% c"},
      {"keywords", "<!%t_loop3 not_skip_all%!><!%/T_LOOP%!><!%T_CONST  a = b %!><!%T_Nothing%!><!%SQL_RECNO%!>",
       "T_Loop:3!|/T_Loop!|/T_Loop!|/T_Loop!|T_CONST{a = b}|=|SQL_RECNO",
       "T_Loop:3!|/T_Loop!|/T_Loop!|/T_Loop!|T_CONST{a = b}|=|SQL_RECNO"},
      {"dropped tags", "<!%T_CONST ab%!><!%SQL_CMD delete%!>", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(items_of(c.text, kKeep), c.kept);
    EXPECT_EQ(items_of(c.text, kTrim), c.trimmed);
  }
}

TEST(PageTagsRead, NamesAreCutAtTheLimitOnlyWhereTheRulesSaySo) {
  const std::string name(600, 'N');
  EXPECT_EQ(page_tags_read("<!%" + name + "%!>", kKeep).at(0).name.size(), 600u);
  EXPECT_EQ(page_tags_read("<!%" + name + "%!>", kTrim).at(0).name.size(), 512u);
}

// Blocks nested past the limit: kept as items that repeat nothing (their closing tag ends
// the innermost followed block), or dropped with their closing tags.
TEST(PageTagsRead, DeepBlocks) {
  std::string text;
  for (size_t i = 0; i < kPageMaxOpenLoops; ++i) text += "<!%T_Loop%!>";
  text += "<!%T_Loop 3%!>x<!%/T_Loop%!>";
  for (size_t i = 0; i < kPageMaxOpenLoops; ++i) text += "<!%/T_Loop%!>";
  auto count = [](const std::vector<PageItem>& items, bool literals) {
    size_t n = 0;
    for (const PageItem& item : items) n += (item.kind == PageItemKind::Literal) == literals;
    return n;
  };
  const std::vector<PageItem> kept = page_tags_read(text, kKeep);
  EXPECT_EQ(count(kept, true), 1u);
  EXPECT_EQ(count(kept, false), kPageMaxOpenLoops + 1 + kPageMaxOpenLoops);  // the last closing tag is left over
  const std::vector<PageItem> dropped = page_tags_read(text, kTrim);
  EXPECT_EQ(count(dropped, true), 1u);
  EXPECT_EQ(count(dropped, false), 2 * kPageMaxOpenLoops);
}

// Each further copy hangs below the closing item of the copy before; what follows the
// block, below its opening item. A block without T_Loop inside and one with a nested
// block link alike.
TEST(PageTagsRead, CopiesAreLinkedBelowTheClosingItem) {
  struct Link {
    int next, child;
  };
  struct Case {
    std::string text;
    std::vector<Link> links;
  };
  const std::vector<Case> cases = {
      // 0 T_Loop, 1 a, 2 /T_Loop, 3 a, 4 /T_Loop, 5 a, 6 /T_Loop, 7 b
      {"<!%T_Loop 3%!>a<!%/T_Loop%!>b",
       {{7, 1}, {2, -1}, {-1, 3}, {4, -1}, {-1, 5}, {6, -1}, {-1, -1}, {-1, -1}}},
      // 0 T_Loop 2, 1 T_Loop, 2 a, 3 /T_Loop, 4 /T_Loop, 5 T_Loop, 6 a, 7 /T_Loop, 8 /T_Loop
      {"<!%T_Loop 2%!><!%T_Loop%!>a<!%/T_Loop%!><!%/T_Loop%!>",
       {{-1, 1}, {4, 2}, {3, -1}, {-1, -1}, {-1, 5}, {8, 6}, {7, -1}, {-1, -1}, {-1, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (const PageTagRules* rules : {&kKeep, &kTrim}) {
      const std::vector<PageItem> items = page_tags_read(c.text, *rules);
      ASSERT_EQ(items.size(), c.links.size());
      for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].next, c.links[i].next) << i;
        EXPECT_EQ(items[i].child, c.links[i].child) << i;
      }
    }
  }
}

TEST(PageTagsRead, CopiesStopAtEachBound) {
  const std::string text = "<!%T_Loop 2000000000%!>xy<!%/T_Loop%!>";
  // The copy limit, whatever the count says.
  EXPECT_EQ(page_tags_read(text, kKeep).size(), 2u * kPageMaxLoopCopies + 1);
  // The items' texts: a copy is made while they hold fewer than 7 bytes (2 a copy).
  PageTagRules bytes = kKeep;
  bytes.max_text_bytes = 7;
  EXPECT_EQ(page_tags_read(text, bytes).size(), 1u + 2 * 4);
  // The items: a copy is made while there are fewer than 6.
  PageTagRules items = kKeep;
  items.max_items = 6;
  EXPECT_EQ(page_tags_read(text, items).size(), 1u + 2 * 3);
}

}  // namespace
}  // namespace qm
