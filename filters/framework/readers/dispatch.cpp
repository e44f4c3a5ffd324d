// The readers' dispatch (see dispatch.h): a source of a detected format goes to the
// reader of its row.
#include "filters/framework/readers/dispatch.h"

namespace kvx::readers {

namespace {

// Readers that need nothing of the context take none.
template <KVXSTATUS (*Read)(std::string_view, ChunkBuilder&)>
KVXSTATUS without_context(std::string_view bytes, ChunkBuilder& out, const ReaderContext&) {
  // The context is dropped here, so a reader wrapped this way never sees it.
  return Read(bytes, out);
}

KVXSTATUS html_with_context(std::string_view bytes, ChunkBuilder& out, const ReaderContext& context) {
  return read_html(bytes, out, context);
}

// read_document takes the first row whose id matches, so a second row for the same id would never
// be reached; KVXFI_PPTX and KVXFI_ODP have no row and end as KVXERR_UNSUPPORTED.
constexpr DocumentReader kReaders[] = {
    {KVXFI_TEXT, without_context<read_text>},
    {KVXFI_HTML, html_with_context},
    {KVXFI_RTF, without_context<read_rtf>},
    {KVXFI_PDF, without_context<read_pdf>},
    {KVXFI_PGX, without_context<read_pgx>},
    {KVXFI_DOCX, without_context<read_docx>},
    {KVXFI_ODT, without_context<read_odt>},
    {KVXFI_DOC, read_doc},
    {KVXFI_XLS, read_xls},
    {KVXFI_PPT, read_ppt},
    {KVXFI_XLSX, without_context<read_xlsx>},
    {KVXFI_ODS, without_context<read_ods>},
};

}  // namespace

uint32_t format_id(qm::DocumentFormat format) {
  using F = qm::DocumentFormat;
  // Unknown, and any value outside the enumerators, falls through to KVXFI_UNKNOWN.
  switch (format) {
    case F::Text: return KVXFI_TEXT;
    case F::Html: return KVXFI_HTML;
    case F::PageDocument: return KVXFI_PGX;
    case F::Word: return KVXFI_DOC;
    case F::WordPackage: return KVXFI_DOCX;
    case F::OdfText: return KVXFI_ODT;
    case F::Excel: return KVXFI_XLS;
    case F::SheetPackage: return KVXFI_XLSX;
    case F::OdfSheet: return KVXFI_ODS;
    case F::PowerPoint: return KVXFI_PPT;
    case F::SlidesPackage: return KVXFI_PPTX;
    case F::OdfSlides: return KVXFI_ODP;
    case F::Pdf: return KVXFI_PDF;
    case F::Rtf: return KVXFI_RTF;
    case F::Unknown: break;
  }
  return KVXFI_UNKNOWN;
}

// The span views the static table, so it stays valid for the whole process.
std::span<const DocumentReader> document_readers() { return kReaders; }

KVXSTATUS read_document(uint32_t file_id, std::string_view bytes, ChunkBuilder& out,
                        const ReaderContext& context) {
  // The size is checked before the id, so an oversized source gives KVXERR_BADFORMAT even when its
  // format is unknown.
  if (bytes.size() > kMaxSourceBytes) return KVXERR_BADFORMAT;
  if (file_id == KVXFI_UNKNOWN) return KVXERR_UNKNOWNFORMAT;
  // A linear walk over the table; for example, KVXFI_XLS reaches read_xls with the context
  // unchanged.
  for (const DocumentReader& r : kReaders)
    if (r.file_id == file_id) return r.read(bytes, out, context);
  return KVXERR_UNSUPPORTED;
}

}  // namespace kvx::readers
