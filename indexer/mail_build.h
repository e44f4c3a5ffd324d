// Mail databases for the index builder: reads the database's DataInputPort, loads the
// mail gateway it names (libpostbridge.so, mail/postbridge/postbridge.h) and turns each
// page the gateway hands out into one indexed document (mail_document.h: subject, sender,
// the body's paragraphs, then per attachment section its name and its text). The gateway writes its
// side files into a staging folder inside WorkDir; they replace the old ones only after
// the index files stand, so a failed or stopped build leaves the old database whole. The
// gateway's message boxes (its refused login) become '5' lines for the desktop.
// Called by run_build (builder.cpp) for "-ncl" and "-mail" jobs.
#pragma once
#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "indexer/mail_document.h"

namespace qm {

class IndexWriter;
class ProgressWriter;

// DataInputPort: "gateway;source;workdir" or "gateway;outlook:<key>;workdir;source".
struct MailPort {
  std::string gateway;  // the library's path as given, "/" separators
  std::string source;   // what IG_Init is given: a mailbox path, or "outlook:<key>"
};
bool mail_parse_port(std::string_view value, MailPort& port, std::string& error);

// The library file for the gateway path: "<dir>/postbridge.dll" gives
// "<dir>/libpostbridge.so" when that exists, else the program directory's.
std::string mail_gateway_file(const MailPort& port, const std::string& program_dir);

// The index writer's memory budget for mail builds. A mail build also holds a long
// message while it is decoded (tens of megabytes), so the postings are spilled in small
// runs: the peak then no longer depends on how many messages have come before. The index
// files are the same whatever the budget.
inline constexpr size_t kMailIndexMemoryBudget = size_t(16) << 20;

// The staging folder inside the work folder.
inline constexpr char kMailStagingFolder[] = ".mail-staging";

struct MailBuildJob {
  std::string data_input_port;
  std::string work_dir;     // ends in "/"
  std::string program_dir;  // ends in "/"
  bool attachments = false;
  int timeout_seconds = 60;
};

enum class MailBuildResult { Done, Failed, Stopped };

// Runs the gateway and feeds the writer; on Done the caller finishes the writer and then
// calls mail_publish. Failures are reported on a '3' line through progress. Once stop is
// set, a converter the gateway is running is killed with its process group, so the build
// returns Stopped without waiting for the converter's time-out.
// An attachment of an office format whose converter gave no text is named on a status
// line and counted in *without_text (when given); so is one the gateway notes it left
// out of a message past the size limit, and one cut short is named.
MailBuildResult mail_build(const MailBuildJob& job, IndexWriter& writer, ProgressWriter& progress,
                           const volatile sig_atomic_t& stop, size_t& indexed, size_t* without_text = nullptr);

// Moves the staged side files and Attach/ into the work folder, replacing the old ones.
bool mail_publish(const MailBuildJob& job, std::string& error);

// Removes the staging folder (a killed build's, or this one's after a failure).
void mail_remove_staging(const std::string& work_dir);

// While it lives, the message boxes of the gateway (the exported qm_message_box, whose
// callers pass no context) go to one build's progress writer as '5' lines and are counted;
// the relay in force before it is back when it ends. mail_build makes one for the time
// the gateway runs.
class MailBoxRelay {
 public:
  explicit MailBoxRelay(ProgressWriter& progress);
  ~MailBoxRelay();
  MailBoxRelay(const MailBoxRelay&) = delete;
  MailBoxRelay& operator=(const MailBoxRelay&) = delete;

  // The boxes relayed through this one so far.
  size_t shown() const { return shown_; }
  // Hands a box's text to the relay in force; false when none is.
  static bool relay(const char* text);

 private:
  ProgressWriter& progress_;
  MailBoxRelay* previous_;
  size_t shown_ = 0;
};

}  // namespace qm
