// The index-build job queue and its worker; see schedule.h.
#include "desktop/indexing/schedule.h"

#include <algorithm>

#include "desktop/catalogue/catalogue.h"
#include "desktop/messages.h"
#include "desktop/text_ids.h"

namespace qm {

namespace {
// The least gap between two progress views that on_line posts to the window; the start and end of
// each job are shown regardless, through waited calls.
constexpr auto kViewInterval = std::chrono::milliseconds(50);
}

// The percentage is added only after a '2' line has set it, so 12 documents at 45 percent read "12
// 45%", and before any '2' line just "12".
void ProgressView::show_count() {
  panels[1] = std::to_string(documents_in_job);
  if (percent >= 0) panels[1] += "  " + std::to_string(percent) + "%";
}

// Only codes '0', '1' and '2' change the view; any other code is ignored.
void ProgressView::apply(const ProgressLine& line) {
  switch (line.code) {
    case '0':
      panels[2] = line.text;
      ++documents_in_job;
      show_count();
      // The run-wide document count advances only when the counter labels are shown, while
      // documents_in_job counts regardless.
      if (counters_shown) documents_label = std::to_string(++documents_in_run);
      break;
    case '1':
      panels[2] = line.text;
      saved_status = line.text;
      break;
    case '2':
      // The value is clamped to 0..100, so a reading of 130 shows as 100 and -5 as 0.
      percent = std::clamp(int(progress_helper_pid(line.text)), 0, 100);
      show_count();
      break;
    default: break;
  }
}

// ---- IndexSchedule ------------------------------------------------------------------

IndexSchedule::~IndexSchedule() {
  // closing_ is set first so that job_done, run_finished and the worker's deliveries call no
  // handler. The worker blocks on waited window calls, so the window thread is pumped until its
  // finish arrives before the thread is joined.
  closing_ = true;
  if (thread_) thread_->Stop();
  WaitFinished();
  join();
}

void IndexSchedule::Reset(int capacity) {
  // A running queue is left as it is. A capacity of zero or below becomes 0, and AddJob then
  // refuses every job.
  if (running_) return;
  join();
  jobs_.clear();
  capacity_ = capacity > 0 ? size_t(capacity) : 0;
  jobs_.reserve(capacity_);
  counters_shown_ = false;
}

void IndexSchedule::AddJob(IndexerCommandLine command, int database_id, JobEventHandler on_event) {
  if (running_ || jobs_.size() >= capacity_) return;
  jobs_.push_back(IndexJob{std::move(command), database_id, std::move(on_event)});
}

void IndexSchedule::SetCounterLabels() { counters_shown_ = true; }

// The worker receives its own copy of jobs_, and reports_ is cleared so JobReport answers only for
// this run.
void IndexSchedule::Start() {
  if (running_) return;
  join();
  running_ = true;
  reports_.clear();
  thread_ = std::make_unique<TThreadBuildIndex>(*this, jobs_, counters_shown_);
  thread_->Start();
  if (OnQueueStarted) OnQueueStarted();
}

void IndexSchedule::Stop() {
  // This only raises the worker's flag, which the builder run also watches. The result still
  // arrives later through job_done and run_finished.
  if (running_ && thread_) thread_->Stop();
}

void IndexSchedule::WaitFinished() {
  while (running_) window_.pump();
}

void IndexSchedule::join() {
  if (thread_) {
    thread_->Join();
    thread_.reset();
  }
}

std::string IndexSchedule::JobReport(int database_id) const {
  const auto it = reports_.find(database_id);
  // A database with no job in this run gives "".
  return it == reports_.end() ? std::string() : it->second;
}

void IndexSchedule::job_done(size_t j, int result, const std::string& report) {
  // Runs on the window thread. The catalogue is written in the directory of the builder's path,
  // and only when that path has a '/' and the result is completed, failed or stopped, so
  // kJobStarting never reaches it.
  if (j >= jobs_.size()) return;
  // The catalogue keeps how the build ended, so the windows show it after a restart too;
  // also a build that the program's closing stopped.
  // The builder is started by its path in the program directory.
  const std::string& builder = jobs_[j].command.argv.empty() ? std::string() : jobs_[j].command.argv[0];
  const size_t slash = builder.rfind('/');
  if (slash != std::string::npos && (result == kJobCompleted || result == kJobFailed || result == kJobStopped)) {
    DatabaseCatalog catalog(builder.substr(0, slash + 1));
    const BuildOutcome outcome = result == kJobCompleted ? BuildOutcome::Built
                                 : result == kJobFailed  ? BuildOutcome::Failed
                                                         : BuildOutcome::Stopped;
    catalog.SaveLastBuild(jobs_[j].database_id, outcome, report);
  }
  // The catalogue is still written while closing, but the report and the events are not.
  if (closing_) return;
  reports_[jobs_[j].database_id] = report;
  if (jobs_[j].on_event) jobs_[j].on_event(jobs_[j].database_id, result);
  // A stopped job also sends kJobStopped to every later job in the queue.
  if (result == kJobStopped)
    for (size_t k = j + 1; k < jobs_.size(); ++k)
      if (jobs_[k].on_event) jobs_[k].on_event(jobs_[k].database_id, kJobStopped);
}

void IndexSchedule::run_finished(bool stopped) {
  running_ = false;
  if (!closing_ && OnQueueFinished) OnQueueFinished(stopped);
}

// ---- TThreadBuildIndex --------------------------------------------------------------

TThreadBuildIndex::TThreadBuildIndex(IndexSchedule& schedule, std::vector<IndexJob> jobs, bool counters_shown)
    : schedule_(schedule),
      window_(schedule.window_),
      jobs_(std::move(jobs)),
      has_status_bar_(bool(schedule.status_bar)) {
  view_.counters_shown = counters_shown;
  // The counter labels start at "0" so they read as zero before the first job updates them.
  if (counters_shown) {
    view_.total_label.assign(1, '0');
    view_.done_label.assign(1, '0');
    view_.failed_label.assign(1, '0');
    view_.documents_label.assign(1, '0');
  }
}

TThreadBuildIndex::~TThreadBuildIndex() { Join(); }

void TThreadBuildIndex::Start() { thread_ = std::thread([this] { Execute(); }); }

void TThreadBuildIndex::Join() {
  if (thread_.joinable()) thread_.join();
}

void TThreadBuildIndex::show_view(bool wait) {
  if (!has_status_bar_ && !view_.counters_shown) return;
  IndexSchedule* schedule = &schedule_;
  // The view is copied under the mutex on the window thread, so the worker can go on applying
  // lines while status_bar runs on the copy.
  auto deliver = [this, schedule] {
    if (schedule->closing_ || !schedule->status_bar) return;
    ProgressView copy;
    {
      std::lock_guard<std::mutex> lock(view_mutex_);
      copy = view_;
    }
    schedule->status_bar(copy);
  };
  if (wait) {
    window_.call(deliver);
    return;
  }
  // The posted call clears the pending flag when it runs, so on_line queues no further view until
  // this one has been shown.
  auto pending = post_pending_;
  window_.post([deliver, pending] {
    pending->store(false);
    deliver();
  });
}

void TThreadBuildIndex::on_line(const ProgressLine& line) {
  if (line.code == '5') {
    const std::string text = progress_text_utf8(line.text);
    window_.call([text] { ShowMessageText(text, text::kCaptionError, kStyleStop); });
    return;
  }
  {
    std::lock_guard<std::mutex> lock(view_mutex_);
    view_.apply(line);
  }
  const auto now = std::chrono::steady_clock::now();
  // For example, with lines at 0, 20 and 60 ms, posts go out at 0 and at 60 ms, the latter only if
  // the first post has already run.
  if (now - last_post_ >= kViewInterval && !post_pending_->load()) {
    last_post_ = now;
    post_pending_->store(true);
    show_view(false);
  }
}

int TThreadBuildIndex::RunJob(size_t j) {
  {
    std::lock_guard<std::mutex> lock(view_mutex_);
    // Resetting the count to 0 and the percentage to -1 keeps the previous job's figures out of
    // panels[1].
    view_.documents_in_job = 0;
    view_.percent = -1;
  }
  BuilderRunInfo info;
  const int result = builder_run(jobs_[j].command.argv, stop_,
                                 [this](const ProgressLine& line) { on_line(line); }, &info);
  // A start error takes the place of the builder's own report.
  report_ = info.error.empty() ? info.report : info.error;
  if (has_status_bar_) {
    std::lock_guard<std::mutex> lock(view_mutex_);
    for (std::string& p : view_.panels) p.clear();
  }
  return result;
}

void TThreadBuildIndex::Execute() {
  size_t j = 0;
  size_t built = 0, failed = 0;  // the jobs that ended so, apart
  IndexSchedule* schedule = &schedule_;
  for (; j < jobs_.size(); ++j) {
    const IndexJob& job = jobs_[j];
    {
      std::lock_guard<std::mutex> lock(view_mutex_);
      if (view_.counters_shown) {
        view_.total_label = std::to_string(jobs_.size());
        view_.done_label = std::to_string(built);
        view_.failed_label = std::to_string(failed);
      }
      view_.percent = -1;
      if (has_status_bar_) view_.panels[0] = std::to_string(job.database_id);
    }
    show_view(true);
    if (has_status_bar_) {
      const int id = job.database_id;
      window_.call([schedule, j, id] {
        if (!schedule->closing_ && schedule->jobs_[j].on_event) schedule->jobs_[j].on_event(id, kJobStarting);
      });
    }
    const int result = RunJob(j);
    // job_work runs on the worker before job_done delivers the completed event.
    if (result == kJobCompleted && schedule_.job_work) schedule_.job_work(job.database_id);
    // A stopped job counts as neither built nor failed.
    if (result == kJobCompleted) ++built;
    if (result == kJobFailed) ++failed;
    {
      std::lock_guard<std::mutex> lock(view_mutex_);
      if (view_.counters_shown) {
        view_.done_label = std::to_string(built);
        view_.failed_label = std::to_string(failed);
      }
    }
    show_view(true);
    window_.call([schedule, j, result, report = report_] { schedule->job_done(j, result, report); });
    // The flag is checked only after a job has ended, so a stop never cuts a job short here; the
    // loop simply ends.
    if (stop_) {
      // A stop that came as the job ended anyway: the later jobs are stopped all the same.
      if (result != kJobStopped)
        window_.call([schedule, j] {
          for (size_t k = j + 1; k < schedule->jobs_.size(); ++k)
            if (!schedule->closing_ && schedule->jobs_[k].on_event)
              schedule->jobs_[k].on_event(schedule->jobs_[k].database_id, kJobStopped);
        });
      break;
    }
  }
  show_view(true);
  // The flag is read once after the loop and passed to run_finished, so OnQueueFinished reports
  // whether a stop was seen.
  const bool stopped = stop_;
  window_.call([schedule, stopped] { schedule->run_finished(stopped); });
}

}  // namespace qm
