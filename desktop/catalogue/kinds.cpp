// The tables of document and mail kinds (see kinds.h).
#include "desktop/catalogue/kinds.h"

#include <fcntl.h>
#include <unistd.h>

#include "common/strings.h"
#include "desktop/text_ids.h"
#include "mail/postbridge/mailbox_reader.h"

namespace qm {

namespace {

// Each box with every format of its kind: Word and Excel with their 2007+ packages and the
// OpenDocument text and sheet. PowerPoint's packages (pptx, odp) have no reader yet, so
// their extensions stay out of the box's items.
using F = DocumentFormat;
constexpr F kTextFormats[] = {F::Text};
constexpr F kWebFormats[] = {F::Html};
constexpr F kPageDocFormats[] = {F::PageDocument};
constexpr F kWordFormats[] = {F::Word, F::WordPackage, F::OdfText};
constexpr F kSheetFormats[] = {F::Excel, F::SheetPackage, F::OdfSheet};
constexpr F kSlidesFormats[] = {F::PowerPoint, F::SlidesPackage, F::OdfSlides};
constexpr F kPdfFormats[] = {F::Pdf};
constexpr F kRtfFormats[] = {F::Rtf};
constexpr DocumentTypeKind kDocumentTypes[] = {
    {kTypeText, text::kTypeText, kTextFormats},
    {kTypeWeb, text::kTypeHtml, kWebFormats},
    {kTypePageDoc, text::kTypePgx, kPageDocFormats},
    {kTypeWord, text::kTypeWord, kWordFormats},
    {kTypeSheet, text::kTypeExcel, kSheetFormats},
    {kTypeSlides, text::kTypePowerPoint, kSlidesFormats},
    {kTypePdf, text::kTypePdf, kPdfFormats},
    {kTypeRtf, text::kTypeRtf, kRtfFormats},
};

// The Unix mailbox first: it is what a mail program on this system keeps.
constexpr MailKindInfo kMailKinds[] = {
    {kMailUnixMbox, text::kMailTypeMbox, MailFinder::Content, {}},
    {kMailOutlookExpress5, text::kWizardOutlookExpress5Caption, MailFinder::FileMask, "*.dbx"},
    {kMailOutlookExpress4, text::kWizardOutlookExpress4Caption, MailFinder::FileMask, "*.mbx"},
    {kMailOutlook, text::kWizardOutlookCaption, MailFinder::Store, {}},
    {kMailNetscape, text::kWizardNetscapeCaption, MailFinder::FileMask, "*.snm", true},
    {kMailEudora, text::kWizardEudoraCaption, MailFinder::FileMask, "*.toc"},
};

bool iends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && string_icmp(s.substr(s.size() - end.size()), end) == 0;
}

}  // namespace

std::span<const DocumentTypeKind> document_type_kinds() { return kDocumentTypes; }

std::vector<std::string> document_type_extensions(const DocumentTypeKind& kind) {
  std::vector<std::string> out;
  for (DocumentFormat format : kind.formats)
    if (document_format_read(format))
      for (std::string_view e : document_format_extensions(format)) out.emplace_back(e);
  return out;
}

unsigned document_type_of_extension(std::string_view extension) {
  const DocumentFormat format = document_format_of_extension(extension);
  if (!document_format_read(format)) return 0;
  for (const DocumentTypeKind& kind : kDocumentTypes)
    for (DocumentFormat f : kind.formats)
      if (f == format) return kind.bit;
  return 0;
}

std::span<const MailKindInfo> mail_kinds() { return kMailKinds; }

const MailKindInfo* mail_kind_info(int value) {
  for (const MailKindInfo& k : kMailKinds)
    if (k.kind == value) return &k;
  return nullptr;
}

bool is_store_mail_kind(int value) {
  const MailKindInfo* kind = mail_kind_info(value);
  return kind && kind->finder == MailFinder::Store;
}

bool starts_with_from_line(std::string_view text) {
  const size_t end = text.find('\n');
  // A first line longer than a From_ line may be is no From_ line.
  if (end == std::string_view::npos && text.size() > mail::kMaxFromLine + 1) return false;
  return mail::is_from_line(text.substr(0, end));
}

bool is_unix_mailbox(const std::string& path) {
  if (iends_with(path, ".msf")) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  char head[mail::kMaxFromLine + 2];
  size_t got = 0;
  while (got < sizeof head) {
    const ssize_t n = read(fd, head + got, sizeof head - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fd);
  return starts_with_from_line(std::string_view(head, got));
}

}  // namespace qm
