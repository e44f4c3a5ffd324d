// The index builder (see builder.h): the program's whole run, and a build as the list of
// its steps, each in a file of its own: the command line (command_line.*), the job and its
// folder checks (build_job.*), the index folder with the build lock, the sweep of stale
// temporaries and the writer (index_folder.*), the document walk (document_walk.*), the
// document pipeline with the read-ahead, the kept texts, the kept converters and page
// documents (document_pipeline.*, page_road.*), and the end and report (build_report.*);
// stopping is stop_signals.*. A mail database's build takes the mail road (mail_build.h).
#include "indexer/builder.h"

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <exception>
#include <memory>
#include <new>

#include "index/index_lock.h"
#include "index/index_writer.h"
#include "indexer/build_job.h"
#include "indexer/build_report.h"
#include "indexer/command_line.h"
#include "indexer/document_pipeline.h"
#include "indexer/document_walk.h"
#include "indexer/index_folder.h"
#include "indexer/mail_build.h"
#include "indexer/progress.h"
#include "indexer/stop_signals.h"
#include "indexer/terminal_progress.h"
#include "platform/paths.h"

namespace qm {
namespace {

// A mail database: the gateway named by DataInputPort hands out the messages
// (mail_build.h); the side files it staged go in place once the index files stand.
int run_mail_build(const IndexerCommand& command, const IndexerJob& job,
                   const std::string& program_dir, ProgressWriter& progress) {
  progress.set_mail(true);
  IndexBuildLock build_lock;
  if (!prepare_index_folder(command, job, progress, build_lock)) return 1;
  MailBuildJob mail;
  mail.data_input_port = job.data_input_port;
  mail.work_dir = job.work_dir;
  mail.program_dir = program_dir;
  mail.attachments = command.mail;
  mail.timeout_seconds = std::max(1, job.converter_timeout_ms / 1000);
  IndexWriterOptions writer_options;
  writer_options.memory_budget = kMailIndexMemoryBudget;
  auto writer = open_job_writer(job, writer_options, progress);
  if (!writer) return 1;
  size_t indexed = 0;
  size_t without_text = 0;
  switch (mail_build(mail, *writer, progress, stop_flag(), indexed, &without_text)) {
    case MailBuildResult::Done:
      break;
    case MailBuildResult::Failed:
      return 1;
    case MailBuildResult::Stopped:
      writer.reset();
      progress.fatal("Stopped; the previous index is kept");
      return 1;
  }
  progress.status("Writing the index files");
  if (!writer->finish()) {
    mail_remove_staging(job.work_dir);
    progress.fatal("Cannot write the index: " + writer->error());
    return 1;
  }
  std::string error;
  if (!mail_publish(mail, error)) {
    progress.fatal(error);
    return 1;
  }
  report_writer_warning(*writer, progress);
  progress.percent(100);
  progress.summary(indexed, 0,
                   without_text == 0 ? std::string()
                                     : ", " + std::to_string(without_text) +
                                           (without_text == 1 ? " attachment" : " attachments") + " without text");
  progress.end_mark();
  return 0;
}

// run_build's out_fd is read by a person (a terminal, a log file), not by the desktop.
int run_build(int argc, const char* const* argv, ProgressWriter& progress, int out_fd,
              bool for_person) {
  IndexerCommand command;
  std::string error;
  if (argc <= 1 || !indexer_parse_command(argc, argv, command, error))
    return usage_failure(argc, error, progress, out_fd, for_person);
  const std::string program_dir = program_dir_from_argv0(argc > 0 ? argv[0] : "");
  IndexerJob job;
  if (!load_build_job(program_dir, command.id, job, progress)) return 1;
  if (command.mail || command.ncl) return run_mail_build(command, job, program_dir, progress);
  if (!document_folder_exists(job, progress)) return 1;
  // Held to the end: the documents listed now are the ones the new set holds.
  IndexBuildLock build_lock;
  if (!prepare_index_folder(command, job, progress, build_lock)) return 1;
  DocumentWalk walk;
  std::vector<std::string> documents;
  if (!list_documents(job, progress, documents, walk)) return 1;
  // Held by pointer so that a stopped build drops its temporary files before it says so.
  auto writer = open_job_writer(job, {}, progress);
  if (!writer) return 1;
  DocumentPipeline pipeline(command, job, program_dir, progress);
  // Entries the walk could not look at were named then; they count as skipped.
  DocumentCounts counts;
  counts.skipped = walk.unreadable_entries;
  if (!index_documents(command, job, documents, pipeline, *writer, progress, counts)) return 1;
  if (stop_requested() || !progress.ok()) {
    writer.reset();  // removes the temporary files; the old database stays
    progress.fatal("Stopped; the previous index is kept");
    return 1;
  }
  return finish_build(documents.size(), *writer, pipeline.kept_texts, walk, counts, progress);
}

}  // namespace

int run_indexer(int argc, const char* const* argv, int out_fd) {
  std::unique_ptr<ProgressWriter> progress;
  // The desktop's progress records only for the desktop, which names its window (-w);
  // anyone else reads a bar at a terminal and plain lines in a pipe or a file.
  bool records = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    records = records || (a.substr(0, 2) == "-w" && a.substr(0, 5) != "-wait");
  }
  const bool terminal = !records && isatty(out_fd);
  const bool lines = !records && !terminal;
  // The locale's character set, for the texts a person reads.
  if (terminal || lines) std::setlocale(LC_CTYPE, "");
  if (terminal)
    progress = std::make_unique<TerminalProgress>(out_fd);
  else if (lines)
    progress = std::make_unique<LogProgress>(out_fd);
  else
    progress = std::make_unique<ProgressWriter>(out_fd);
  install_signal_handlers();
  // The desktop ends a job only on the end mark or a '3' line, so a build that fails in
  // an unforeseen way still says so (the writer has removed its temporary files by then).
  try {
    return run_build(argc, argv, *progress, out_fd, terminal || lines);
  } catch (const std::bad_alloc&) {
    progress->fatal("Out of memory !");
  } catch (const std::exception& e) {
    progress->fatal(std::string("The build failed: ") + e.what());
  }
  return 1;
}

}  // namespace qm
