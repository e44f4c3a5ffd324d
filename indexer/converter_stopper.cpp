// The watcher that ends a stopped mail build's converters (see converter_stopper.h): the
// children of this process that lead process groups of their own are found in /proc and
// their groups killed.
#include "indexer/converter_stopper.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qm {
namespace {

std::string slurp_small(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[512];
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// Kills the process group of each child of ours that leads its own group.
void kill_child_groups() {
  const pid_t self = getpid();
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return;
  while (const dirent* e = readdir(proc)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    const std::string stat = slurp_small(std::string("/proc/") + e->d_name + "/stat");
    // "pid (comm) state ppid pgrp ...": the name may hold blanks and parentheses.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0, pgrp = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &ppid, &pgrp) != 3) continue;
    const long pid = std::atol(e->d_name);
    if (ppid == long(self) && pgrp == pid && pid > 1) kill(-pid_t(pid), SIGKILL);
  }
  closedir(proc);
}

}  // namespace

ConverterStopper::ConverterStopper(const volatile sig_atomic_t& stop) : stop_(stop) {
  // The stop signals stay with the thread that builds: the watcher only looks at the flag.
  sigset_t block, old;
  sigemptyset(&block);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&block, s);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  thread_ = std::thread([this] { watch(); });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

ConverterStopper::~ConverterStopper() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ConverterStopper::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; }))
    if (stop_) kill_child_groups();
}

}  // namespace qm
