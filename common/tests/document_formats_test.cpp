// The table of document formats: the format a name gives (extension after the last "."
// of the last part, any case), and the table's own shape, checked by a plain scan: every
// extension lower case and in one format only.
#include "common/document_formats.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace qm {
namespace {

TEST(DocumentFormats, ByName) {
  using F = DocumentFormat;
  const std::pair<const char*, F> cases[] = {
      {"a.txt", F::Text},          {"a.TEXT", F::Text},         {".txt", F::Text},
      {"p.htm", F::Html},          {"p.Html", F::Html},         {"p.shtml", F::Html},
      {"p.xhtml", F::Html},        {"s.pgx", F::PageDocument},  {"w.doc", F::Word},
      {"w.dot", F::Word},          {"w.DOCX", F::WordPackage},  {"w.odt", F::OdfText},
      {"x.xls", F::Excel},         {"x.xlsx", F::SheetPackage}, {"x.ods", F::OdfSheet},
      {"p.ppt", F::PowerPoint},    {"p.pps", F::PowerPoint},    {"p.pptx", F::SlidesPackage},
      {"p.odp", F::OdfSlides},     {"a.pdf", F::Pdf},           {"a.rtf", F::Rtf},
      {"/d/notes.txt", F::Text},   {"d.doc/notes", F::Unknown}, {"a.txt.gz", F::Unknown},
      {"a.docm", F::Unknown},      {"README", F::Unknown},      {"a.", F::Unknown},
      {"", F::Unknown},            {"a.tx", F::Unknown},        {"a.txtx", F::Unknown},
  };
  for (const auto& [name, format] : cases) EXPECT_EQ(document_format_of_name(name), format) << name;
}

TEST(DocumentFormats, EachExtensionNamesOneFormat) {
  std::map<std::string, int> seen;
  for (const DocumentFormatInfo& f : document_formats()) {
    const std::vector<std::string_view> extensions = document_format_extensions(f.format);
    EXPECT_FALSE(extensions.empty());
    for (std::string_view e : extensions) {
      ++seen[std::string(e)];
      for (char c : e) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << e;
      EXPECT_EQ(document_format_of_extension(e), f.format) << e;
    }
  }
  for (const auto& [extension, times] : seen) EXPECT_EQ(times, 1) << extension;
  EXPECT_EQ(document_format_info(DocumentFormat::Unknown), nullptr);
  EXPECT_FALSE(document_format_read(DocumentFormat::Unknown));
}

}  // namespace
}  // namespace qm
