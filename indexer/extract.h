// One document's text for the index: plain text and HTML are read here; every other
// format (Word, Excel, PowerPoint, PDF, RTF and the office packages) through the
// framework's readers, the same that read mail attachments: kvxdump in the program
// directory, with the readers of libkvx.so. For a build it is kept running (KeptConverters,
// through the mail gateway's converter pool), so the readers load once and a reader that
// crashes or hangs costs one document; otherwise it runs once per document as a child
// process under a time limit (platform/process.h). The result is the document's paragraph
// list in Big5 (text_blocks.h), or the reason it could not be read.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "indexer/text_blocks.h"

namespace qm {

namespace convert {
class ConverterPool;
}

// Package: a document that the framework's readers take by its content (docx, xlsx, odt,
// ods, and the pptx and odp packages, for which they have no reader yet).
enum class DocumentKind { PlainText, Html, Word, Excel, PowerPoint, Pdf, Rtf, PageDocument, Package };

// By the file's extension, case-blind, as the common table of formats names it
// (common/document_formats.h): web pages, Word, Excel, PowerPoint, PDF, RTF, PGX and the
// packages; every other extension (and none) is plain text.
DocumentKind document_kind(std::string_view file_name);

// The kind the first bytes of a file show where they disagree with the kind of its name:
// a ZIP, OLE2 or PDF signature or an RTF start makes a document the framework's readers
// judge by its content (Package), whatever its name says. Otherwise by_name stays.
DocumentKind document_kind_by_content(std::string_view head, DocumentKind by_name);

// Whether bytes read as text are binary content (more than one in twenty of them, and at
// least 16, control bytes that text has no use for, NUL among them; UTF-16 with its byte
// order mark is text): such a file is not indexed as text.
bool looks_binary(std::string_view head);

class KeptConverters;

struct ExtractOptions {
  // Directory of the framework's kvxdump (the program directory).
  std::string framework_dir;
  int converter_timeout_ms = 60000;
  // Bytes read of a plain-text or HTML file, and kept of a converter's output; what lies
  // beyond is left out (ExtractOutcome::cut).
  std::size_t max_text_bytes = std::size_t(32) << 20;
  // Called with a converter's process id once it runs, and with 0 once it has ended (the
  // one-process road).
  std::function<void(pid_t)> on_converter;
  // The build's kept converters; null: one process per document.
  KeptConverters* kept = nullptr;
  // Asked while a kept converter works: true ends the wait (the build is stopping).
  std::function<bool()> stopped;
};

enum class ExtractStatus {
  Ok,
  Unreadable,        // the file cannot be opened or read
  ConverterMissing,  // the converter program is not installed
  ConverterFailed,   // it ended with an error or was killed
  TimedOut,          // it ran past the time limit and was killed
  Unsupported,       // a kind this builder does not read, or binary content
  NoText,            // read, but its reader gave no text: the message says why (encrypted,
                     // no text layer, ...); the document holds its title alone
};

struct ExtractOutcome {
  ExtractStatus status = ExtractStatus::Ok;
  std::string message;  // ASCII: why, for the status line
  bool cut = false;     // the text was longer than the limits: its start was taken
  ExtractedDocument document;
};

// The one-process command line for a document kind (empty for the kinds read natively):
// kvxdump of options.framework_dir.
std::vector<std::string> converter_command(DocumentKind kind, const ExtractOptions& options,
                                           const std::string& path);

// kind: what the file's name says (document_kind); where its first bytes say otherwise,
// they decide (document_kind_by_content), but a file named as text in which no reader
// finds a document stays text. A file read as text that holds binary content is refused
// (Unsupported) with a message saying so.
ExtractOutcome extract_document(const std::string& path, DocumentKind kind,
                                const ExtractOptions& options);

// Whether a kind (by the file's name) is read through the framework.
bool converted_kind(DocumentKind kind);
// How many kept converters a build runs: the processors this process may use, at most 4.
size_t kept_converters_for_machine();

// The framework's kvxdump kept running for a build, in its serving mode (the channel of
// convert/serve_format.h, through the pool of convert/converter_pool.h), one document after another on each of up to `converters`
// processes; a kvxdump that dies or runs past the time limit is ended with its process
// group, its document fails, and the next document starts a fresh one. Once a converter
// has answered, documents may be read ahead (read_ahead) while the builder indexes the
// one before. Outputs go to a private temporary folder, removed at the end.
class KeptConverters {
 public:
  explicit KeptConverters(const ExtractOptions& options, size_t converters = 1);
  ~KeptConverters();
  KeptConverters(const KeptConverters&) = delete;
  KeptConverters& operator=(const KeptConverters&) = delete;

  // The outcome for the document (kind: what its content shows); none when kvxdump does
  // not serve, and the document is to be read by one process of its own.
  std::optional<ExtractOutcome> convert(const std::string& path, DocumentKind kind, const std::string& file_name);
  // Whether another document may be read ahead: the converter serves, and fewer than two
  // documents a converter wait.
  bool wants_more() const;
  // Starts reading the document, whose convert() comes later (a document never asked
  // for is dropped at the end).
  void read_ahead(const std::string& path);
  bool serving() const;

 private:
  struct Job {
    uint64_t id = 0;
    std::string output;
  };
  ExtractOptions options_;
  std::unique_ptr<convert::ConverterPool> pool_;
  size_t converters_ = 1;
  std::string dir_;
  std::map<std::string, Job> ahead_;  // by path
  uint64_t outputs_ = 0;
  bool proven_ = false;  // a converter has answered
};

}  // namespace qm
