// Words hyphenated at a PDF line end, put together in poppler's physical page layout
// (pdf_lines.h): each case a few lines as the layout gives them, and the lines after.
// The rule in words: a word broken by the typesetter is found whole; a compound the
// document writes with its hyphen stays one; where the document cannot tell, both forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filters/framework/readers/pdf_lines.h"

namespace kvx::test {
namespace {

using readers::PdfPage;

std::vector<PdfPage> joined(std::vector<PdfPage> pages) {
  readers::join_broken_words(pages);
  return pages;
}

// n blanks: where a continuation stood, its place is kept blank (columns stay put).
std::u16string blanks(size_t n) { return std::u16string(n, u' '); }

TEST(PdfLinesTest, BrokenWordsAndCompounds) {
  struct Case {
    const char* what;
    std::vector<PdfPage> pages, want;
  } cases[] = {
      {"the joined word elsewhere: joined, the rest of the next line stays",
       {{u"This is deliber-", u"ately chosen.", u"Done deliberately."}},
       {{u"This is deliberately", blanks(6) + u"chosen.", u"Done deliberately."}}},
      {"the hyphenated form elsewhere: kept, with the word's punctuation",
       {{u"use the command-", u"line, or a command-line tool"}},
       {{u"use the command-line,", blanks(6) + u"or a command-line tool"}}},
      {"nothing elsewhere in a document that hyphenates nothing: both forms",
       {{u"was deliber-", u"ately done"}},
       {{u"was deliberately deliber-ately", blanks(6) + u"done"}}},
      {"both halves words elsewhere: both forms",
       {{u"well-", u"known, as well as known"}},
       {{u"wellknown well-known,", blanks(7) + u"as well as known"}}},
      {"a document whose other breaks are joined words: joined",
       {{u"a pro-", u"gram and a com-", u"mand and a deliber-", u"ate program command"}},
       {{u"a program", blanks(5) + u"and a command", blanks(5) + u"and a deliberate", blanks(4) + u"program command"}}},
      {"a lower-case letter before an upper-case one: a compound",
       {{u"the non-", u"GNU tools"}},
       {{u"the non-GNU", blanks(4) + u"tools"}}},
      {"a soft hyphen marks a break inside a word: joined",
       {{u"was deliber\u00AD", u"ately done"}},
       {{u"was deliberately", blanks(6) + u"done"}}},
      {"a hanging indent: the continuation right of the broken column's start",
       {{u"   -d Print mes-", u"      sages here and messages"}},
       {{u"   -d Print messages", blanks(12) + u"here and messages"}}},
      {"two columns side by side: each broken word with its own column's continuation",
       {{u"left side deliber-" + blanks(6) + u"right side mes-", u"ately so" + blanks(16) + u"sages too",
         u"deliberately messages"}},
       {{u"left side deliberately" + blanks(6) + u"right side messages", blanks(6) + u"so" + blanks(22) + u"too",
         u"deliberately messages"}}},
      {"digits, Chinese text and a sign on either side: as they are",
       {{u"years 2020-", u"2021 and ISO-", u"8859 and \u4E2D\u6587-", u"\u5B57 and x-", u"(y)"}},
       {{u"years 2020-", u"2021 and ISO-", u"8859 and \u4E2D\u6587-", u"\u5B57 and x-", u"(y)"}}},
      {"an empty line or a page between: no continuation",
       {{u"deliber-", u"", u"ately"}, {u"mes-"}, {u"sages"}},
       {{u"deliber-", u"", u"ately"}, {u"mes-"}, {u"sages"}}},
      {"a continuation far from the broken column: none",
       {{blanks(30) + u"deliber-", u"ately"}},
       {{blanks(30) + u"deliber-", u"ately"}}},
      {"a continuation that breaks again moves up with its hyphen",
       {{u"super-", u"cali-", u"fragile and supercali"}},
       {{u"supercali-", u"", u"fragile and supercali"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(joined(c.pages), c.want) << c.what;
}

}  // namespace
}  // namespace kvx::test
