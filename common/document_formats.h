// The document formats the conversion framework tells apart, whether one of its readers
// reads each, and the file extensions that name each: the one table every list of
// document extensions reads. The framework's detection by name
// (filters/framework/readers/detect.cpp; its table of readers, readers/dispatch.h, is
// held to the read flags by a test), the index builder's choice of road
// (indexer/extract.cpp) and its reading of attachment sections (indexer/mail_build.cpp),
// the mail gateway's attachments (mail/postbridge/attachments.cpp) and the desktop's
// document-type boxes (desktop/catalogue/kinds.cpp, with the extension checks of its
// options) all take their extensions from here, so a format or an extension is added in
// one place. Builds on common/strings.h.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qm {

enum class DocumentFormat : uint8_t {
  Unknown,
  Text,
  Html,
  PageDocument,  // PGX
  Word,          // Word 97-2003 and its templates
  WordPackage,   // Word 2007+ (docx)
  OdfText,       // OpenDocument text
  Excel,
  SheetPackage,  // Excel 2007+ (xlsx)
  OdfSheet,      // OpenDocument spreadsheet
  PowerPoint,
  SlidesPackage,  // PowerPoint 2007+ (pptx)
  OdfSlides,      // OpenDocument presentation
  Pdf,
  Rtf,
};

struct DocumentFormatInfo {
  DocumentFormat format;
  std::string_view extensions;  // lower case, comma-separated, the usual one first
  bool read;                    // a reader of the framework reads it (false: none yet)
};

// Every format but Unknown, in the order the desktop's boxes list them.
std::span<const DocumentFormatInfo> document_formats();
// The format's entry; null for Unknown.
const DocumentFormatInfo* document_format_info(DocumentFormat format);
// The format's extensions one by one.
std::vector<std::string_view> document_format_extensions(DocumentFormat format);
// The format an extension (without its dot, any case) names; Unknown when none does.
DocumentFormat document_format_of_extension(std::string_view extension);
// The format a file name names by the extension after its last "." (in the part after
// its last "/"); Unknown without one.
DocumentFormat document_format_of_name(std::string_view name);
// Whether a reader of the framework reads the format.
bool document_format_read(DocumentFormat format);

}  // namespace qm
