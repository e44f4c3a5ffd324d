// The indexer's command line (see command_line.h and builder.h): its options, its usage
// text, and what a command line that cannot be used gets.
#include "indexer/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "indexer/builder.h"
#include "indexer/progress.h"
#include "platform/fd_write.h"

namespace qm {
namespace {

// The exit code of a command line that cannot be used.
constexpr int kUsageExit = 2;

// Whether standard error leads somewhere else than out_fd (a terminal, a log file): the
// desktop reads both through one pipe, and the usage text has no place in its protocol.
bool stderr_is_separate(int out_fd) {
  struct stat out, err;
  if (fstat(STDERR_FILENO, &err) != 0) return false;
  if (fstat(out_fd, &out) != 0) return true;
  return out.st_dev != err.st_dev || out.st_ino != err.st_ino;
}

}  // namespace

bool indexer_parse_long(std::string_view text, long& value) {
  if (text.empty() || text.size() > 9) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

bool indexer_parse_command(int argc, const char* const* argv, IndexerCommand& command,
                           std::string& error) {
  command = IndexerCommand{};
  bool have_id = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "-mail") {
      command.mail = true;
    } else if (a == "-ncl") {
      command.ncl = true;
    } else if (a == "-corvdoc") {
      command.corvdoc = true;
    } else if (a == "-reconvert") {
      command.reconvert = true;
    } else if (a.substr(0, 5) == "-wait") {
      command.wait_seconds = -1;
      if (a.size() > 5 && (!indexer_parse_long(a.substr(5), command.wait_seconds))) {
        error = "Bad waiting time: " + std::string(a);
        return false;
      }
    } else if (a.substr(0, 2) == "-w" || a.substr(0, 2) == "-f") {
      // The window handle of the queuing form and the "-f10" flag mean nothing here.
    } else if (a.substr(0, 2) == "-x") {
      if (!indexer_parse_long(a.substr(2), command.id) || command.id < 1 || command.id > 65535) {
        error = "Bad database id: " + std::string(a);
        return false;
      }
      have_id = true;
    } else {
      error = "Unknown option: " + std::string(a);
      return false;
    }
  }
  if (!have_id) {
    error = "No database id (-x<id>) given";
    return false;
  }
  return true;
}

std::string indexer_usage() {
  return "Usage: indexer [-corvdoc] [-reconvert] [-wait[<seconds>]] [-w<handle>] [-f10] -x<id>\n"
         "Builds the index files of database <id>, section [DB-<id>] of vesprin.ini in the\n"
         "program directory: the documents of its HtmlDir into its WorkDir.\n"
         "  -x<id>       the database (1..65535); it must be listed in [INDEX]\n"
         "  -corvdoc     page documents (.pgx) are indexed too, when LocalFileType lists pgx\n"
         "  -reconvert   every document is converted again: none takes the text kept in\n"
         "               the index folder by the last build for its unchanged file\n"
         "  -wait[<seconds>]   when another build of the database is running, wait for\n"
         "               it to end (at most <seconds>) instead of refusing at once\n"
         "  -w<handle>   given by the desktop: the progress is written as the records\n"
         "               its job queue reads\n"
         "  -f10         given by the desktop; it changes nothing\n"
         "  -ncl         a mail database: the gateway named by DataInputPort reads the mail\n"
         "  -mail        with -ncl: the attachments are indexed too\n"
         "Without -w the progress is shown as a bar at a terminal, and as plain lines\n"
         "into a pipe or a file.\n";
}

int usage_failure(int argc, std::string error, ProgressWriter& progress, int out_fd, bool for_person) {
  if (argc <= 1) error = "No database id (-x<id>) given";
  progress.fatal(error);
  if (for_person)
    write_all(out_fd, indexer_usage());
  else if (stderr_is_separate(out_fd))
    std::fputs(indexer_usage().c_str(), stderr);
  return kUsageExit;
}

}  // namespace qm
