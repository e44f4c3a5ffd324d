// Document text extraction (see extract.h): native readers for plain text and HTML, the
// framework's kvxdump for the rest, kept running for a build or one process a document.
#include "indexer/extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/charset.h"
#include "common/document_formats.h"
#include "convert/converter_pool.h"
#include "indexer/html_text.h"
#include "platform/process.h"

namespace qm {
namespace {

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads at most limit bytes; false with the reason when the file cannot be read.
bool read_limited(const std::string& path, std::size_t limit, std::string& out, bool& cut,
                  std::string& why) {
  // Not blocking: a FIFO put in the file's place must not stop the build at the open.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    why = std::strerror(errno);
    close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    why = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
    close(fd);
    return false;
  }
  std::size_t want = std::size_t(st.st_size) < limit ? std::size_t(st.st_size) : limit;
  out.resize(want);
  std::size_t got = 0;
  while (got < want) {
    ssize_t n = read(fd, out.data() + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      close(fd);
      out.clear();
      return false;
    }
    if (n == 0) break;
    got += std::size_t(n);
  }
  out.resize(got);
  cut = std::size_t(st.st_size) > limit;
  close(fd);
  return true;
}

// Bytes looked at to tell a document's format by its content, as the framework's own
// detection does (filters/framework/readers/detect.cpp: a PDF marker within the first
// KiB), and to tell binary content from text.
constexpr std::size_t kHeadBytes = 64 * 1024;
constexpr std::size_t kSignatureBytes = 1024;

// kvxdump's exit code for a source that no reader takes (its format is unknown or has no
// reader).
constexpr int kFrameworkNoReader = 3;
// kvxdump's exit code for a document its reader cut at one of its limits: what was kept is
// printed and indexed, as a converter's output cut at max_text_bytes is.
constexpr int kFrameworkCut = 4;
// kvxdump's exit code for an encrypted document.
constexpr int kFrameworkEncrypted = 5;

constexpr char kFramework[] = "kvxdump";

// The line of why kvxdump gave no text, from its message ("kvxdump: path: why").
std::string framework_reason(std::string_view log, const std::string& path) {
  std::string_view line = log.substr(0, std::min(log.find('\n'), log.size()));
  const std::string prefix = "kvxdump: " + path + ": ";
  if (line.starts_with(prefix)) line.remove_prefix(prefix.size());
  else if (line.starts_with("kvxdump: ")) line.remove_prefix(9);
  // "format 7, status -5 why": the reader's own words, where it gave some.
  if (line.starts_with("format ")) {
    const size_t status = line.find(", status ");
    const size_t why = status == std::string_view::npos ? status : line.find(' ', status + 9);
    if (why != std::string_view::npos && why + 1 < line.size()) line.remove_prefix(why + 1);
  }
  return std::string(line);
}

}  // namespace

DocumentKind document_kind(std::string_view file_name) {
  using F = DocumentFormat;
  switch (document_format_of_name(file_name)) {
    case F::Html: return DocumentKind::Html;
    case F::Word: return DocumentKind::Word;
    case F::Excel: return DocumentKind::Excel;
    case F::PowerPoint: return DocumentKind::PowerPoint;
    case F::Pdf: return DocumentKind::Pdf;
    case F::Rtf: return DocumentKind::Rtf;
    case F::PageDocument: return DocumentKind::PageDocument;
    case F::WordPackage:
    case F::OdfText:
    case F::SheetPackage:
    case F::OdfSheet:
    case F::SlidesPackage:
    case F::OdfSlides: return DocumentKind::Package;
    case F::Text:
    case F::Unknown: break;
  }
  return DocumentKind::PlainText;
}

DocumentKind document_kind_by_content(std::string_view head, DocumentKind by_name) {
  // The signature's own kind, when the name's road reads that format too.
  DocumentKind agrees = DocumentKind::Package;
  if (head.starts_with("PK\x03\x04")) {
    agrees = DocumentKind::Package;
  } else if (head.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
    if (by_name == DocumentKind::Word || by_name == DocumentKind::Excel ||
        by_name == DocumentKind::PowerPoint)
      return by_name;
  } else if (head.substr(0, kSignatureBytes).find("%PDF-") != std::string_view::npos) {
    agrees = DocumentKind::Pdf;
  } else {
    std::string_view body = head;
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    if (!body.starts_with("{\\rtf")) return by_name;
    agrees = DocumentKind::Rtf;
  }
  return by_name == agrees ? by_name : DocumentKind::Package;
}

bool looks_binary(std::string_view head) {
  if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) return false;  // UTF-16
  // Control bytes that text has no use for. Line ends, tabs, vertical tabs, form feeds,
  // backspaces (of overstruck manual pages) and ESC (of ISO-2022 and coloured text) belong
  // in text; a few stray ones (a NUL between words) do not make a text binary, while
  // compressed or machine data holds about one in ten.
  std::size_t control = 0;
  for (char ch : head) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && (c < 0x08 || c > 0x0D) && c != 0x1B) || c == 0x7F) ++control;
  }
  return control >= 16 && control * 20 > head.size();
}

std::vector<std::string> converter_command(DocumentKind kind, const ExtractOptions& options,
                                           const std::string& path) {
  if (!converted_kind(kind)) return {};
  std::string program = options.framework_dir;
  if (!program.empty() && program.back() != '/') program.push_back('/');
  program += kFramework;
  // A path that begins with "-" must not be read as an option.
  std::string file = path.empty() || path[0] != '-' ? path : "./" + path;
  // The framework's text has the document's title property on its first line. The
  // content alone decides the format: a ZIP or OLE2 file that is no document the readers
  // know is refused rather than read as text for its name.
  return {program, "--text", "--title", "--by-content", file};
}

namespace {

bool native_kind(DocumentKind kind) {
  return kind == DocumentKind::PlainText || kind == DocumentKind::Html;
}

// Plain text or HTML read here; binary content is refused.
ExtractOutcome read_native(std::string bytes, bool cut, DocumentKind kind,
                           const std::string& file_name) {
  ExtractOutcome outcome;
  if (looks_binary(std::string_view(bytes).substr(0, kHeadBytes))) {
    outcome.status = ExtractStatus::Unsupported;
    outcome.message = "binary content, not text, and no reader takes it";
    return outcome;
  }
  ExtractedText text = kind == DocumentKind::Html ? html_extract_raw(bytes)
                                                  : text_extract(text_to_big5(bytes, {}));
  bytes.clear();
  bytes.shrink_to_fit();
  outcome.document = document_from_text(std::move(text), file_name);
  outcome.cut = cut || outcome.document.cut;
  return outcome;
}

// The framework's answer for a document: its exit code (-1 when it has none: the
// converter died or ran late), its text and its message; the outcome it makes.
ExtractOutcome framework_outcome(int code, std::string output, bool truncated, const std::string& log,
                                 const std::string& path, DocumentKind kind, const std::string& file_name) {
  ExtractOutcome outcome;
  if (code == kFrameworkNoReader) {
    outcome.status = ExtractStatus::Unsupported;
    outcome.message = "no reader takes its format";
    return outcome;
  }
  if (code == kFrameworkEncrypted) {
    outcome.status = ExtractStatus::NoText;
    outcome.message = "encrypted";
    return outcome;
  }
  if (code != 0 && code != kFrameworkCut) {
    outcome.status = ExtractStatus::ConverterFailed;
    const std::string why = framework_reason(log, path);
    outcome.message = why.empty() ? std::string(kFramework) + " failed (exit code " + std::to_string(code) + ")"
                                  : "its reader failed: " + why;
    return outcome;
  }
  outcome.cut = truncated || code == kFrameworkCut;
  // The title property's line, then the text, one paragraph per line; without a title
  // property the first line of the text is the title, as for the other converters.
  const std::string_view text = output;
  const size_t end = std::min(text.find('\n'), text.size());
  const std::string title = text_to_big5(text.substr(0, end), {Charset::Utf8, {}});
  const std::string body = text_to_big5(text.substr(std::min(end + 1, text.size())), {Charset::Utf8, {}});
  const bool empty = body.find_first_not_of(" \t\r\n\f") == std::string::npos;
  output.clear();
  output.shrink_to_fit();
  outcome.document = document_from_text(lines_extract(title, body), file_name);
  outcome.cut = outcome.cut || outcome.document.cut;
  if (empty) {
    outcome.status = ExtractStatus::NoText;
    outcome.message = kind == DocumentKind::Pdf ? "no text layer" : "its reader found no text";
  }
  return outcome;
}

// A converted kind, one process for the document.
ExtractOutcome run_converter(const std::string& path, DocumentKind kind,
                             const ExtractOptions& options, const std::string& file_name) {
  ExtractOutcome outcome;
  std::vector<std::string> argv = converter_command(kind, options, path);
  if (argv.empty() || access(argv[0].c_str(), X_OK) != 0) {
    outcome.status = ExtractStatus::ConverterMissing;
    outcome.message = (argv.empty() ? std::string("converter") : argv[0]) + " is not installed";
    return outcome;
  }
  ProcessOptions run;
  run.argv = argv;
  run.timeout_ms = options.converter_timeout_ms;
  run.max_output = options.max_text_bytes;
  run.stderr_mode = ProcessStderr::Discard;
  run.on_start = options.on_converter;
  ProcessResult result = process_run(run);
  if (options.on_converter) options.on_converter(0);

  const std::string tool = base_name(argv[0]);
  if (!result.started) {
    outcome.status = ExtractStatus::ConverterFailed;
    outcome.message = result.error;
    return outcome;
  }
  if (result.timed_out) {
    outcome.status = ExtractStatus::TimedOut;
    outcome.message = tool + " ran past " + std::to_string(options.converter_timeout_ms / 1000) +
                      " s and was stopped";
    return outcome;
  }
  if (!result.exited) {
    outcome.status = ExtractStatus::ConverterFailed;
    outcome.message = tool + " was ended by signal " + std::to_string(result.signal);
    return outcome;
  }
  return framework_outcome(result.exit_code, std::move(result.output), result.truncated, std::string(), path,
                           kind, file_name);
}

}  // namespace

bool converted_kind(DocumentKind kind) {
  return kind != DocumentKind::PlainText && kind != DocumentKind::Html && kind != DocumentKind::PageDocument;
}

size_t kept_converters_for_machine() { return std::min<size_t>(convert::converters_for_machine(), 4); }

KeptConverters::KeptConverters(const ExtractOptions& options, size_t converters)
    : options_(options), pool_(std::make_unique<convert::ConverterPool>()), converters_(std::max<size_t>(converters, 1)) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/qm-extract-XXXXXX";
  if (mkdtemp(base.data())) dir_ = base + "/";
  std::string program = options.framework_dir;
  if (!program.empty() && program.back() != '/') program.push_back('/');
  convert::ConverterSettings settings;
  settings.path = program + kFramework;
  settings.timeout_seconds = std::max(1, (options.converter_timeout_ms + 999) / 1000);
  if (!dir_.empty()) pool_->start(settings, dir_, converters_);
}

KeptConverters::~KeptConverters() {
  pool_->stop();
  for (const auto& [path, job] : ahead_) unlink(job.output.c_str());
  if (!dir_.empty()) rmdir(dir_.c_str());
}

bool KeptConverters::serving() const { return !dir_.empty() && pool_->serving(); }

namespace {

// kvxdump works in the private folder: a relative path is made whole (empty when the
// working folder is unknown). The channel has no options, so a name that begins with "-"
// needs nothing more.
std::string whole_path(const std::string& path) {
  if (path.starts_with('/')) return path;
  char here[4096];
  if (!getcwd(here, sizeof here)) return {};
  return std::string(here) + "/" + path;
}

}  // namespace

bool KeptConverters::wants_more() const { return proven_ && ahead_.size() < 2 * converters_ && serving(); }

void KeptConverters::read_ahead(const std::string& path) {
  if (!wants_more() || ahead_.count(path)) return;
  const std::string whole = whole_path(path);
  if (whole.empty()) return;
  const std::string output = dir_ + "text-" + std::to_string(++outputs_);
  ahead_[path] = Job{pool_->submit(whole, output), output};
  pool_->pump(0);  // handed to a converter at once
}

std::optional<ExtractOutcome> KeptConverters::convert(const std::string& path, DocumentKind kind,
                                                      const std::string& file_name) {
  if (!serving()) return std::nullopt;
  Job job;
  if (auto it = ahead_.find(path); it != ahead_.end()) {
    job = it->second;
    ahead_.erase(it);
  } else {
    const std::string whole = whole_path(path);
    if (whole.empty()) return std::nullopt;
    job.output = dir_ + "text-" + std::to_string(++outputs_);
    unlink(job.output.c_str());
    job.id = pool_->submit(whole, job.output);
  }
  pid_t announced = 0;
  while (!pool_->finished(job.id)) {
    if (options_.stopped && options_.stopped()) {
      pool_->stop();
      unlink(job.output.c_str());
      ExtractOutcome stopped;
      stopped.status = ExtractStatus::ConverterFailed;
      stopped.message = "stopped";
      return stopped;
    }
    pool_->pump(200);
    // The converter at work is announced, so that it can be ended with the build.
    const pid_t working = pool_->converter_of(job.id);
    if (working > 0 && working != announced && options_.on_converter) options_.on_converter(working);
    if (working > 0) announced = working;
  }
  if (announced > 0 && options_.on_converter) options_.on_converter(0);
  std::string status;
  const std::string log = pool_->take_log(job.id, &status);
  if (status.empty() && !pool_->serving()) {
    unlink(job.output.c_str());
    return std::nullopt;  // the converter does not serve: one process per document
  }
  if (status.empty()) {
    unlink(job.output.c_str());
    ExtractOutcome lost;
    lost.status = ExtractStatus::ConverterFailed;
    lost.message = std::string(kFramework) + " ended or ran past " +
                   std::to_string(std::max(1, (options_.converter_timeout_ms + 999) / 1000)) +
                   " s while reading it, and was stopped";
    return lost;
  }
  proven_ = true;
  std::string text, why;
  bool cut = false;
  if (!read_limited(job.output, options_.max_text_bytes, text, cut, why)) text.clear();
  unlink(job.output.c_str());
  return framework_outcome(std::atoi(status.c_str()), std::move(text), cut, log, path, kind, file_name);
}

ExtractOutcome extract_document(const std::string& path, DocumentKind kind,
                                const ExtractOptions& options) {
  ExtractOutcome outcome;
  const std::string file_name = base_name(path);

  if (kind == DocumentKind::PageDocument) {
    outcome.status = ExtractStatus::Unsupported;
    outcome.message = "page documents are indexed only by a -corvdoc build";
    return outcome;
  }

  // Text is read whole (up to the limit); of the others, only the start that shows their
  // format. The file must be readable by us first: a converter's complaint about it
  // would only say "failed".
  std::string bytes;
  std::string why;
  bool cut = false;
  if (!read_limited(path, native_kind(kind) ? options.max_text_bytes : kSignatureBytes, bytes, cut,
                    why)) {
    outcome.status = ExtractStatus::Unreadable;
    outcome.message = why;
    return outcome;
  }
  const DocumentKind by_content = document_kind_by_content(bytes, kind);
  if (native_kind(by_content)) return read_native(std::move(bytes), cut, by_content, file_name);
  std::optional<ExtractOutcome> kept;
  if (options.kept) kept = options.kept->convert(path, by_content, file_name);
  outcome = kept ? std::move(*kept) : run_converter(path, by_content, options, file_name);
  // A text whose start only looks like a document (a note that begins with "{\rtf" or
  // quotes "%PDF-") stays text when no reader makes sense of it.
  if (outcome.status != ExtractStatus::Ok && outcome.status != ExtractStatus::TimedOut &&
      outcome.status != ExtractStatus::NoText && native_kind(kind))
    return read_native(std::move(bytes), cut, kind, file_name);
  return outcome;
}

}  // namespace qm
