// The kept converters of a run (see converter_pool.h): starting a serving converter
// through platform/process.h (its own process group, a parent-death signal, one socket as its
// standard input and output, standard error to /dev/null), handing out queued
// conversions, reading hellos and answers (serve_format.h), time limits,
// ending and reaping converters, and the one-process-per-conversion fall-back through
// platform/process.h.
#include "convert/converter_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "convert/serve_format.h"
#include "platform/process.h"

namespace qm::convert {

namespace fmt = serve_format;

namespace {

// The one-shot converter writes no output we use; what it prints is read and dropped.
constexpr size_t kConverterOutput = 4096;
// Never more converters than this, whatever the machine.
constexpr size_t kMostServers = 64;
// True once the child has ended; it stays a zombie until reaped.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  return info.si_pid == pid;
}

// Resident bytes of a process; 0 when they cannot be read.
size_t resident_bytes(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/statm";
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return 0;
  unsigned long size = 0, resident = 0;
  const int got = std::fscanf(f, "%lu %lu", &size, &resident);
  std::fclose(f);
  return got == 2 ? size_t(resident) * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

int ms_until(std::chrono::steady_clock::time_point when) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - std::chrono::steady_clock::now()).count();
  return int(std::clamp<long long>(left, 0, INT_MAX));
}

}  // namespace

size_t converters_for_machine() {
  cpu_set_t set;
  CPU_ZERO(&set);
  long count = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : sysconf(_SC_NPROCESSORS_ONLN);
  return std::clamp<size_t>(count > 0 ? size_t(count) : 1, 1, kMostServers);
}

void ConverterPool::start(const ConverterSettings& converter, const std::string& working_dir, size_t max_servers,
                          size_t server_documents) {
  stop();
  converter_ = converter;
  std::error_code ec;
  program_ = std::filesystem::absolute(converter.path, ec).string();
  if (ec) program_ = converter.path;
  working_dir_ = working_dir;
  max_servers_ = std::clamp<size_t>(max_servers, 1, kMostServers);
  server_documents_ = std::max<size_t>(server_documents, 1);
  mode_ = Mode::Trying;
  counts_ = Counts();
}

void ConverterPool::stop() {
  for (size_t at = servers_.size(); at-- > 0;) end_server(at, End::Killed);
  queued_.clear();
  done_.clear();
  statuses_.clear();
}

uint64_t ConverterPool::submit(const std::string& input, const std::string& output) {
  const uint64_t id = next_id_++;
  queued_.emplace(id, Job{input, output});
  return id;
}

bool ConverterPool::finished(uint64_t id) const { return done_.count(id) != 0; }

std::string ConverterPool::take_log(uint64_t id, std::string* status) {
  if (status) status->clear();
  const auto it = done_.find(id);
  if (it == done_.end()) return {};
  std::string log = std::move(it->second);
  done_.erase(it);
  if (const auto answered = statuses_.find(id); answered != statuses_.end()) {
    if (status) *status = std::move(answered->second);
    statuses_.erase(answered);
  }
  return log;
}

size_t ConverterPool::unfinished() const {
  return queued_.size() + size_t(std::count_if(servers_.begin(), servers_.end(), [](const auto& s) { return s->busy; }));
}

pid_t ConverterPool::converter_of(uint64_t id) const {
  for (const auto& s : servers_)
    if (s->busy && s->id == id) return s->pid;
  return -1;
}

int ConverterPool::timeout_ms() const {
  // Whole seconds, as the converter is given; 0 or less stops it at the first look.
  const long long seconds = std::min<long long>(converter_.timeout_seconds, INT_MAX / 1000);
  return seconds <= 0 ? 10 : int(seconds * 1000);
}

ConverterPool::Server* ConverterPool::start_server() {
  int channel[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) return nullptr;
  ProcessOptions start;
  start.argv = {program_};
  start.working_dir = working_dir_;
  start.parent_death_signal = SIGKILL;  // a converter never outlives the gateway
  start.stderr_mode = ProcessStderr::Discard;
  pid_t pid = -1;
  const int rc = process_start(start, channel[1], channel[1],
                               child_environment({std::string(fmt::kEnvironment) + "=" + fmt::kEnvironmentValue}), pid);
  close(channel[1]);
  if (rc != 0) {
    close(channel[0]);
    return nullptr;
  }
  fcntl(channel[0], F_SETFL, fcntl(channel[0], F_GETFL) | O_NONBLOCK);
  auto server = std::make_unique<Server>();
  server->pid = pid;
  server->channel = channel[0];
  server->pidfd = process_pidfd(pid);
  servers_.push_back(std::move(server));
  ++counts_.servers_started;
  return servers_.back().get();
}

bool ConverterPool::send_request(Server& server, uint64_t id, Job job) {
  std::string request;
  fmt::append_field(request, job.input);
  fmt::append_field(request, job.output);
  server.busy = true;
  server.id = id;
  server.job = std::move(job);
  server.deadline = Clock::now() + std::chrono::milliseconds(timeout_ms());
  std::string_view left = request;
  while (!left.empty()) {
    const ssize_t n = send(server.channel, left.data(), left.size(), MSG_NOSIGNAL);
    if (n > 0) {
      left.remove_prefix(size_t(n));
    } else if (n < 0 && errno == EAGAIN) {
      // The converter reads one request at a time; a full socket means it is stuck.
      pollfd p{server.channel, POLLOUT, 0};
      if (poll(&p, 1, ms_until(server.deadline)) <= 0) return false;
    } else if (!(n < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

void ConverterPool::dispatch() {
  while (mode_ != Mode::OneShot && !queued_.empty()) {
    Server* idle = nullptr;
    for (auto& s : servers_)
      if (!s->busy) {
        idle = s.get();
        break;
      }
    if (!idle) {
      // Until the converter has said it serves, one at a time.
      const size_t limit = mode_ == Mode::Serving ? max_servers_ : 1;
      if (servers_.size() >= limit) return;
      idle = start_server();
      if (!idle) {
        // While others run, the conversion waits for one of them. With none, it gets no
        // text, as a one-shot run that cannot start.
        if (!servers_.empty()) return;
        done_.emplace(queued_.begin()->first, std::string());
        queued_.erase(queued_.begin());
        ++counts_.lost;
        continue;
      }
    }
    const uint64_t id = queued_.begin()->first;
    Job job = std::move(queued_.begin()->second);
    queued_.erase(queued_.begin());
    if (!send_request(*idle, id, std::move(job))) {
      const auto at = std::find_if(servers_.begin(), servers_.end(), [&](const auto& s) { return s.get() == idle; });
      end_server(size_t(at - servers_.begin()), End::OnItsOwn);
    }
  }
}

bool ConverterPool::receive(Server& s, bool& not_a_server) {
  bool open = true;
  for (;;) {
    char buffer[65536];
    const ssize_t n = read(s.channel, buffer, sizeof buffer);
    if (n > 0) {
      s.received.append(buffer, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (!(n < 0 && errno == EAGAIN)) open = false;  // the end, or a broken channel
    break;
  }
  size_t pos = 0;
  std::string_view field;
  if (!s.hello) {
    const fmt::Field got = fmt::take_field(s.received, pos, field);
    if (got == fmt::Field::Incomplete) return open;
    if (got == fmt::Field::Malformed || field != fmt::kHello) {
      not_a_server = true;
      return false;
    }
    s.hello = true;
    if (mode_ == Mode::Trying) mode_ = Mode::Serving;
  }
  while (s.busy) {
    size_t at = pos;
    std::string_view status, log;
    fmt::Field got = fmt::take_field(s.received, at, status);
    if (got == fmt::Field::Taken) got = fmt::take_field(s.received, at, log);
    if (got == fmt::Field::Malformed) return false;
    if (got == fmt::Field::Incomplete) break;
    pos = at;
    done_.emplace(s.id, std::string(log));
    statuses_.emplace(s.id, std::string(status));
    s.busy = false;
    s.job = Job();
    ++s.documents;
    s.answered = true;
    ++counts_.answered;
  }
  s.received.erase(0, pos);
  // Bytes nobody asked for break the channel.
  if (!s.busy && !s.received.empty()) return false;
  return open;
}

void ConverterPool::end_server(size_t at, End how) {
  Server& s = *servers_[at];
  if (how == End::OnItsOwn) {
    // What it wrote before it ended still counts: its hello, or its last answer.
    bool not_a_server = false;
    receive(s, not_a_server);
    if (not_a_server) how = End::NotAServer;
  }
  // The group goes with it: anything the converter left running.
  kill(-s.pid, SIGKILL);
  close(s.channel);
  if (s.pidfd >= 0) close(s.pidfd);
  int status = 0;
  while (waitpid(s.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (s.busy) {
    const bool fall_back = how == End::NotAServer || (how == End::OnItsOwn && !s.hello && mode_ == Mode::Trying);
    if (fall_back) {
      // Not a serving converter: this conversion and the rest run one process each.
      mode_ = Mode::OneShot;
      queued_.emplace(s.id, std::move(s.job));
    } else {
      done_.emplace(s.id, std::string());
      ++counts_.lost;
    }
  }
  servers_.erase(servers_.begin() + std::ptrdiff_t(at));
}

void ConverterPool::run_one_shot() {
  const uint64_t id = queued_.begin()->first;
  const Job job = std::move(queued_.begin()->second);
  queued_.erase(queued_.begin());
  ProcessOptions run;
  run.argv = {program_, job.input, job.output};
  run.working_dir = working_dir_;
  run.parent_death_signal = SIGKILL;
  run.max_output = kConverterOutput;
  run.timeout_ms = timeout_ms();
  process_run(run);  // its exit code is not used: only the text file tells
  done_.emplace(id, std::string());
  ++counts_.one_shot;
}

void ConverterPool::pump(int wait_ms) {
  dispatch();
  if (mode_ == Mode::OneShot) {
    if (!queued_.empty()) run_one_shot();
    return;
  }
  if (servers_.empty()) return;

  std::vector<pollfd> fds;
  bool any_busy = false, all_pidfds = true;
  int wait = wait_ms;
  for (const auto& s : servers_) {
    fds.push_back({s->channel, POLLIN, 0});
    fds.push_back({s->pidfd, POLLIN, 0});  // a negative descriptor is passed over
    all_pidfds = all_pidfds && s->pidfd >= 0;
    if (s->busy) {
      any_busy = true;
      const int left = ms_until(s->deadline);
      wait = wait < 0 ? left : std::min(wait, left);
    }
  }
  if (!any_busy) wait = 0;
  if (!all_pidfds) wait = wait < 0 ? 10 : std::min(wait, 10);
  if (poll(fds.data(), nfds_t(fds.size()), wait) < 0 && errno != EINTR) return;

  // Answers first, then time limits: an answer that came in time counts.
  std::vector<std::optional<End>> ends(servers_.size());
  for (size_t at = 0; at < servers_.size(); ++at) {
    Server& s = *servers_[at];
    bool not_a_server = false;
    if (fds[2 * at].revents != 0 && !receive(s, not_a_server)) ends[at] = not_a_server ? End::NotAServer : End::OnItsOwn;
    const bool process_ended = s.pidfd >= 0 ? fds[2 * at + 1].revents != 0 : has_ended(s.pid);
    if (!ends[at] && process_ended) ends[at] = End::OnItsOwn;
    if (!ends[at] && s.busy && Clock::now() >= s.deadline) ends[at] = End::Killed;
    // A converter that has served its share, or grown too large, is replaced.
    if (!ends[at] && !s.busy && s.answered) {
      s.answered = false;
      if (s.documents >= server_documents_ || resident_bytes(s.pid) > kServerResident) ends[at] = End::Killed;
    }
  }
  for (size_t at = servers_.size(); at-- > 0;)
    if (ends[at]) end_server(at, *ends[at]);
  dispatch();
}

}  // namespace qm::convert
