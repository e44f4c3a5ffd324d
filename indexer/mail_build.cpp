// Mail databases (see mail_build.h): the DataInputPort fields, the gateway loaded with
// platform/dynlib.h, pages read into paragraphs (mail_document.h), documents written
// through index/index_writer.h, and the staged side files put in place at the end. While
// the gateway runs, converter_stopper.h ends its converter on a stop, and the gateway's
// message boxes (platform/message_box.h) go to the desktop as '5' lines through the
// exported qm_message_box.
#include "indexer/mail_build.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/document_formats.h"
#include "common/files.h"
#include "common/strings.h"
#include "index/index_writer.h"
#include "indexer/converter_stopper.h"
#include "indexer/progress.h"
#include "mail/postbridge/postbridge.h"
#include "mail/side_files_format.h"
#include "platform/dynlib.h"
#include "platform/le.h"
#include "platform/message_box.h"
#include "platform/paths.h"

namespace qm {

namespace {

// Kept process-wide: qm_message_box has no context argument, so the relay in force (the
// running mail build's MailBoxRelay) is found here.
MailBoxRelay* g_box_relay = nullptr;

constexpr uint16_t kTitleKind = 1;
constexpr uint16_t kBodyKind = 0;
constexpr int32_t kAttachNumberLimit = 65535;

}  // namespace

bool mail_parse_port(std::string_view value, MailPort& port, std::string& error) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t semi = value.find(';', start);
    fields.emplace_back(value.substr(start, semi == std::string_view::npos ? value.size() - start
                                                                           : semi - start));
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  if (fields.size() != 3 && fields.size() != 4) {
    error = "DataInputPort does not have three or four fields";
    return false;
  }
  if (fields[0].empty() || fields[1].empty()) {
    error = "DataInputPort names no gateway or no mail source";
    return false;
  }
  if (fields.size() == 4 && !string_starts_nocase(fields[1], "outlook:")) {
    error = "DataInputPort has four fields but no outlook: key";
    return false;
  }
  port.gateway = path_backslash_to_slash(fields[0]);
  port.source = string_starts_nocase(fields[1], "outlook:") ? fields[1]
                                                         : path_backslash_to_slash(fields[1]);
  return true;
}

std::string mail_gateway_file(const MailPort& port, const std::string& program_dir) {
  const size_t slash = port.gateway.rfind('/');
  // The name is looked for case-blind, as configurations copied from the old system
  // spell it in any case ("POSTBRIDGE.DLL").
  std::string name = slash == std::string::npos ? port.gateway : port.gateway.substr(slash + 1);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return char(c < 0x80 ? std::tolower(c) : c); });
  name = dynlib_file_name(name);
  if (slash != std::string::npos) {
    const std::string there = path_find_case_blind(port.gateway.substr(0, slash + 1), name);
    struct stat st;
    if (stat(there.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return there;
  }
  return path_find_case_blind(program_dir, name);
}


void mail_remove_staging(const std::string& work_dir) {
  const std::string staging = work_dir + kMailStagingFolder;
  if (dir_is_directory(staging)) dir_remove_tree(staging, false);
}

namespace {

// The record postbridge has just appended to MailProperty.db in the staging folder: the
// gateway writes each record through as it hands the message out, so record n is the
// date of the message handed out n-th (from 0). The file is opened at the first look.
class PropertyTap {
 public:
  explicit PropertyTap(std::string dir) : path_(std::move(dir) + mail_side::kMailPropertyFile) {}
  ~PropertyTap() { if (fd_ >= 0) ::close(fd_); }
  PropertyTap(const PropertyTap&) = delete;
  PropertyTap& operator=(const PropertyTap&) = delete;

  int32_t date(size_t message_index) {
    if (fd_ < 0) fd_ = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) return 0;
    unsigned char b[4];
    const off_t at = off_t(message_index * mail_side::kMailPropertySize + mail_side::kMailDateAt);
    if (::pread(fd_, b, sizeof b, at) != ssize_t(sizeof b)) return 0;
    return le::get32s(b);
  }

 private:
  std::string path_;
  int fd_ = -1;
};


// The functions of a loaded mail gateway; get_position is null when the gateway lacks it.
struct MailGateway {
  DynLib lib;
  mail::IG_InitFn init = nullptr;
  mail::IG_GetDataFn get_data = nullptr;
  mail::IG_ClearDataFn clear_data = nullptr;
  mail::IG_SetExtraDataFn set_extra = nullptr;
  mail::IG_InitAttachInfoFn init_attach = nullptr;
  mail::IG_AppendAttachInfoFn append_attach = nullptr;
  mail::IG_EndAttachInfoFn end_attach = nullptr;
  mail::IG_GetPositionFn get_position = nullptr;
  mail::IG_GetNotesFn get_notes = nullptr;
};

// The gateway the job's DataInputPort names, loaded with its functions bound, and the
// port read; false (said as fatal) when it cannot be.
bool load_gateway(const MailBuildJob& job, MailPort& port, MailGateway& gw, ProgressWriter& progress) {
  std::string error;
  if (job.data_input_port.empty()) {
    progress.fatal("The mail database lacks DataInputPort");
    return false;
  }
  if (!mail_parse_port(job.data_input_port, port, error)) {
    progress.fatal(error);
    return false;
  }
  const std::string file = mail_gateway_file(port, job.program_dir);
  if (!gw.lib.open(file, {}, job.program_dir)) {
    progress.fatal("The mail gateway cannot be loaded: " + gw.lib.error());
    return false;
  }
  if (!gw.lib.bind("IG_Init", gw.init) || !gw.lib.bind("IG_GetData", gw.get_data) ||
      !gw.lib.bind("IG_ClearData", gw.clear_data) || !gw.lib.bind("IG_SetExtraData", gw.set_extra) ||
      !gw.lib.bind("IG_InitAttachInfo", gw.init_attach) ||
      !gw.lib.bind("IG_AppendAttachInfo", gw.append_attach) ||
      !gw.lib.bind("IG_EndAttachInfo", gw.end_attach)) {
    progress.fatal("The mail gateway lacks its functions: " + file);
    return false;
  }
  // The share of the store behind the pages handed out, in bytes of the store, for the
  // percentage lines; a gateway that cannot tell gives none.
  gw.lib.bind("IG_GetPosition", gw.get_position);  // null when the gateway lacks it
  // Notes on attachments left out of a message or cut short; a gateway may lack them too.
  gw.lib.bind("IG_GetNotes", gw.get_notes);
  return true;
}

// A fresh staging folder made and the gateway's source opened into it, with the job's
// options; false (said as fatal) when either cannot be.
bool open_gateway_source(const MailBuildJob& job, const MailPort& port, const std::string& staging,
                         const MailGateway& gw, const MailBoxRelay& boxes, ProgressWriter& progress) {
  if (!dir_make(staging.substr(0, staging.size() - 1))) {
    progress.fatal("Cannot create the staging folder in " + job.work_dir);
    return false;
  }
  const size_t boxes_before = boxes.shown();
  if (gw.init(port.source.c_str(), staging.c_str()) == 0) {
    // The only box the gateway shows while it opens a source is the store's refused login.
    progress.fatal(boxes.shown() != boxes_before ? "The mail store refused the login: " + port.source
                                                 : "The mail source cannot be opened: " + port.source);
    mail_remove_staging(job.work_dir);
    return false;
  }
  gw.set_extra(job.program_dir.c_str(), job.attachments ? 1 : 0, job.timeout_seconds, 0);
  gw.init_attach();
  return true;
}

// The attachments of a message whose converted text is only their name: each named and
// counted.
void report_attachments_without_text(const MailDocument& mail, const std::string& page_name,
                                     ProgressWriter& progress, size_t* without_text) {
  for (size_t k = 0; k < mail.sections.size(); ++k) {
    const MailSection& s = mail.sections[k];
    const size_t end = k + 1 < mail.sections.size() ? mail.sections[k + 1].name_paragraph : mail.paragraphs.size();
    const DocumentFormat format = document_format_of_name(s.name);
    if (format == DocumentFormat::Unknown || format == DocumentFormat::Text || format == DocumentFormat::Html ||
        end > s.name_paragraph + 1)
      continue;
    progress.status("No text in the attachment " + s.name + " of " + page_name + ": its reader found none");
    if (without_text) ++*without_text;
  }
}

// The gateway's notes on the attachments of the page handed out last: each named; one
// left out of its message (no data, so no section) counted with those without text.
void report_attachment_notes(const MailGateway& gw, const MailDocument& mail, const std::string& page_name,
                             ProgressWriter& progress, size_t* without_text) {
  const char* notes = nullptr;
  if (!gw.get_notes || gw.get_notes(&notes) <= 0 || notes == nullptr) return;
  for (std::string_view rest = notes; !rest.empty();) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    const std::string name(line.substr(0, tab)), note(line.substr(tab + 1));
    const bool has_section = std::any_of(mail.sections.begin(), mail.sections.end(),
                                         [&](const MailSection& s) { return s.name == name; });
    if (has_section) {
      progress.status("The attachment " + name + " of " + page_name + " is " + note + "; its text is indexed as far as it goes");
      continue;
    }
    progress.status("Skipped the attachment " + name + " of " + page_name + ": " + note);
    if (without_text) ++*without_text;
  }
}

// The indexed document of a message, its sections' records handed to the gateway.
IndexDocument message_document(MailDocument& mail, const std::string& page_name, int32_t date,
                               const MailGateway& gw) {
  IndexDocument doc;
  doc.path = mail_document_path(mail.paragraphs[0], page_name);
  doc.date = date;
  doc.paragraphs.reserve(mail.paragraphs.size());
  for (size_t p = 0; p < mail.paragraphs.size(); ++p)
    doc.paragraphs.push_back({p == 0 ? kTitleKind : kBodyKind, std::move(mail.paragraphs[p])});
  // Every section gets its record, so AttachInfo.db stays aligned with AttachIdx.db.
  for (const MailSection& s : mail.sections)
    gw.append_attach(s.name.c_str(), int32_t(std::min<size_t>(s.name_paragraph, kAttachNumberLimit)));
  if (!mail.sections.empty())
    gw.append_attach(nullptr, int32_t(std::min<size_t>(doc.paragraphs.size(), kAttachNumberLimit)));
  return doc;
}

}  // namespace

MailBuildResult mail_build(const MailBuildJob& job, IndexWriter& writer, ProgressWriter& progress,
                           const volatile sig_atomic_t& stop, size_t& indexed, size_t* without_text) {
  MailPort port;
  MailGateway gw;
  if (!load_gateway(job, port, gw, progress)) return MailBuildResult::Failed;
  mail_remove_staging(job.work_dir);
  // The gateway's boxes (a refused login) go to the desktop while it runs.
  MailBoxRelay boxes(progress);
  const std::string staging = job.work_dir + kMailStagingFolder + "/";
  if (!open_gateway_source(job, port, staging, gw, boxes, progress)) return MailBuildResult::Failed;

  PropertyTap tap(staging);
  const ConverterStopper converter_stopper(stop);
  size_t message = 0;
  bool failed = false;
  char* name = nullptr;
  char* text = nullptr;
  progress.percent(0);
  while (!stop && progress.ok() && gw.get_data(&name, &text) != 0) {
    const std::string page_name = name ? name : "";
    const std::string_view page = text ? std::string_view(text) : std::string_view();
    MailDocument mail = mail_page_document(page);
    gw.clear_data(nullptr, &text);
    // A converted attachment with nothing after its name gave no text.
    if (job.attachments) {
      report_attachments_without_text(mail, page_name, progress, without_text);
      report_attachment_notes(gw, mail, page_name, progress, without_text);
    }
    const IndexDocument doc = message_document(mail, page_name, tap.date(message), gw);
    ++message;
    if (!writer.add_document(doc)) {
      if (writer.failed()) {
        progress.fatal("Cannot write the index: " + writer.error());
        failed = true;
        break;
      }
      progress.status("Skipped " + page_name + ": " + writer.error());
      continue;
    }
    ++indexed;
    progress.document(page_name);
    uint64_t done = 0, total = 0;
    if (gw.get_position && gw.get_position(&done, &total) != 0 && total > 0)
      progress.percent(int(std::min<uint64_t>(99, done * 100 / total)));
  }
  gw.end_attach();
  if (failed || stop || !progress.ok()) {
    // Drain nothing further: the staged files are dropped with their folder.
    mail_remove_staging(job.work_dir);
    return failed ? MailBuildResult::Failed : MailBuildResult::Stopped;
  }
  return MailBuildResult::Done;
}

MailBoxRelay::MailBoxRelay(ProgressWriter& progress) : progress_(progress), previous_(g_box_relay) {
  g_box_relay = this;
}

MailBoxRelay::~MailBoxRelay() { g_box_relay = previous_; }

bool MailBoxRelay::relay(const char* text) {
  MailBoxRelay* relay = g_box_relay;
  if (relay == nullptr || text == nullptr) return false;
  relay->progress_.message(text);
  ++relay->shown_;
  return true;
}

bool mail_publish(const MailBuildJob& job, std::string& error) {
  const std::string staging = job.work_dir + kMailStagingFolder + "/";
  for (const char* file : {mail_side::kMailPropertyFile, mail_side::kAttachIndexFile,
                           mail_side::kAttachInfoFile}) {
    const std::string from = staging + file, to = job.work_dir + file;
    struct stat st;
    if (stat(from.c_str(), &st) == 0) {
      if (std::rename(from.c_str(), to.c_str()) != 0) {
        error = std::string("Cannot put ") + file + " in place: " + std::strerror(errno);
        return false;
      }
    } else {
      std::remove(to.c_str());  // this run has none: an old one would not match
    }
  }
  const std::string attach = job.work_dir + mail_side::kAttachFolder;
  const std::string old_attach = job.work_dir + kMailStagingFolder + "-old";
  if (dir_is_directory(old_attach)) dir_remove_tree(old_attach, false);
  if (dir_is_directory(attach) && std::rename(attach.c_str(), old_attach.c_str()) != 0) {
    error = std::string("Cannot replace the attachment folder: ") + std::strerror(errno);
    return false;
  }
  const std::string new_attach = staging + mail_side::kAttachFolder;
  if (dir_is_directory(new_attach)) std::rename(new_attach.c_str(), attach.c_str());
  if (dir_is_directory(old_attach)) dir_remove_tree(old_attach, false);
  mail_remove_staging(job.work_dir);
  return true;
}

}  // namespace qm

// The index builder's message boxes (platform/message_box.h): the builder runs hidden, so
// a box of the gateway it loaded goes to the desktop as a '5' line, which the desktop
// shows through its message sink. The program exports this function by name.
extern "C" __attribute__((visibility("default"))) int32_t qm_message_box(const char* text, const char*,
                                                                         int32_t) {
  qm::MailBoxRelay::relay(text);
  return qm::kBoxAnswerOk;
}
