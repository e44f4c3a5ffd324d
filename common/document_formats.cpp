// The table of document formats and their extensions; see document_formats.h.
#include "common/document_formats.h"

#include "common/strings.h"

namespace qm {
namespace {

// Word's templates (dot), PowerPoint's shows (pps) and the server-side and XHTML
// spellings of web pages are the same formats under other names; the framework tells the
// presentation packages apart but has no reader for them yet.
constexpr DocumentFormatInfo kFormats[] = {
    {DocumentFormat::Text, "txt,text", true},
    {DocumentFormat::Html, "htm,html,shtml,xhtml", true},
    {DocumentFormat::PageDocument, "pgx", true},
    {DocumentFormat::Word, "doc,dot", true},
    {DocumentFormat::WordPackage, "docx", true},
    {DocumentFormat::OdfText, "odt", true},
    {DocumentFormat::Excel, "xls", true},
    {DocumentFormat::SheetPackage, "xlsx", true},
    {DocumentFormat::OdfSheet, "ods", true},
    {DocumentFormat::PowerPoint, "ppt,pps", true},
    {DocumentFormat::SlidesPackage, "pptx", false},
    {DocumentFormat::OdfSlides, "odp", false},
    {DocumentFormat::Pdf, "pdf", true},
    {DocumentFormat::Rtf, "rtf", true},
};

std::vector<std::string_view> split_commas(std::string_view list) {
  std::vector<std::string_view> out;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    out.push_back(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return out;
}

// Whether a comma-separated list holds the extension, case-blind.
bool list_holds(std::string_view list, std::string_view extension) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    if (string_icmp(list.substr(0, comma), extension) == 0) return true;
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return false;
}

}  // namespace

std::span<const DocumentFormatInfo> document_formats() { return kFormats; }

const DocumentFormatInfo* document_format_info(DocumentFormat format) {
  for (const DocumentFormatInfo& f : kFormats)
    if (f.format == format) return &f;
  return nullptr;
}

std::vector<std::string_view> document_format_extensions(DocumentFormat format) {
  const DocumentFormatInfo* f = document_format_info(format);
  return f ? split_commas(f->extensions) : std::vector<std::string_view>();
}

DocumentFormat document_format_of_extension(std::string_view extension) {
  if (extension.empty()) return DocumentFormat::Unknown;
  for (const DocumentFormatInfo& f : kFormats)
    if (list_holds(f.extensions, extension)) return f.format;
  return DocumentFormat::Unknown;
}

DocumentFormat document_format_of_name(std::string_view name) {
  const size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? DocumentFormat::Unknown
                                       : document_format_of_extension(name.substr(dot + 1));
}

bool document_format_read(DocumentFormat format) {
  const DocumentFormatInfo* f = document_format_info(format);
  return f && f->read;
}

}  // namespace qm
