// The readers' dispatch: the framework's id of each format of the common table of
// formats (common/document_formats.h), and the one table of which reader reads which
// format, which read_document (reader.h) walks. A format with a reader is one row here
// and its flag in the common table; a test holds the two to each other. Used by
// detect.cpp (the ids of formats named by extension) and dispatch.cpp.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "common/document_formats.h"
#include "filters/framework/readers/reader.h"

namespace kvx::readers {

// The framework's id (KVXFI_*) of a format of the common table; KVXFI_UNKNOWN for Unknown.
uint32_t format_id(qm::DocumentFormat format);

// One row of the dispatch: the format a reader reads and the reader.
struct DocumentReader {
  uint32_t file_id;
  KVXSTATUS (*read)(std::string_view bytes, ChunkBuilder& out, const ReaderContext& context);
};

// Every reader of the framework, one row per format.
std::span<const DocumentReader> document_readers();

}  // namespace kvx::readers
