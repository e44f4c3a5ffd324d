// Document readers of the framework: which format a source is (by content first, then by
// the file name's extension) and the reader that turns it into ChunkBuilder calls. Readers
// only build the chunk model; what the items mean to a page is the export filter's business.
// Called by kvx_documents.cpp when a document is opened (detect_format, detect.cpp) and at
// its first DAGetHChunker (read_document, through the table of readers in dispatch.h);
// tests and fuzz drivers call both directly.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "filters/common/kvx_abi.h"
#include "filters/framework/chunk_model.h"

namespace kvx::readers {

// Sources larger than this are refused (KVXERR_BADFORMAT) rather than read into memory.
inline constexpr size_t kMaxSourceBytes = size_t(256) << 20;

// What a reader knows of the document besides its bytes.
struct ReaderContext {
  // The folder of the source file (ending in "/"), against which the HTML reader finds
  // local pictures named by a relative path; "" when the source is not a file.
  std::string source_dir;
  // The host's time limit for the children a reader runs (KVXOPT_CHILDTIMEOUT), in
  // milliseconds, whatever the source's size; 0: the limit that grows with the source
  // (child_tools.h).
  int child_timeout_ms = 0;
};

// The KVXFI_* id of a source by its bytes, then by the extension of name (any case);
// KVXFI_UNKNOWN when neither decides. KVXFI_CHUNKSCRIPT for chunk scripts.
uint32_t detect_format(std::string_view bytes, std::string_view name);

// Builds the model of a source of a detected format: KVX_OK; KVXERR_UNSUPPORTED for a
// format without a reader; KVXERR_BADFORMAT when nothing usable could be read (a damaged
// source gives the part read so far and KVX_OK when that part is not empty).
KVXSTATUS read_document(uint32_t file_id, std::string_view bytes, ChunkBuilder& out,
                        const ReaderContext& context = {});

// The readers, one per format family.
KVXSTATUS read_text(std::string_view bytes, ChunkBuilder& out);
KVXSTATUS read_html(std::string_view bytes, ChunkBuilder& out, const ReaderContext& context);
// A page read from memory: no folder for its pictures.
KVXSTATUS read_html(std::string_view bytes, ChunkBuilder& out);
KVXSTATUS read_rtf(std::string_view bytes, ChunkBuilder& out);
KVXSTATUS read_pdf(std::string_view bytes, ChunkBuilder& out);
KVXSTATUS read_pgx(std::string_view bytes, ChunkBuilder& out);
// OOXML and ODF packages: KVXERR_ENCRYPTED for a package locked with a password.
KVXSTATUS read_docx(std::string_view bytes, ChunkBuilder& out);
KVXSTATUS read_odt(std::string_view bytes, ChunkBuilder& out);
KVXSTATUS read_xlsx(std::string_view bytes, ChunkBuilder& out);
KVXSTATUS read_ods(std::string_view bytes, ChunkBuilder& out);
// Word and PowerPoint through outside programs (child_tools.h: KVXERR_NOTOOL when one is
// missing, KVXERR_BADFORMAT when it fails or runs late), Excel through libfreexl.
KVXSTATUS read_doc(std::string_view bytes, ChunkBuilder& out, const ReaderContext& context = {});
// catdoc's text without the Word field instructions it prints ("HYPERLINK \"url\" \\l"),
// the fields' shown text kept: the .doc reader's fallback reads short documents that
// antiword declines through catdoc.
std::string strip_field_codes(std::string_view text);
KVXSTATUS read_ppt(std::string_view bytes, ChunkBuilder& out, const ReaderContext& context = {});
KVXSTATUS read_xls(std::string_view bytes, ChunkBuilder& out, const ReaderContext& context = {});

}  // namespace kvx::readers
