// Ends the converters of a mail build once the build is told to stop. The gateway starts
// each converter as a child of the index builder that leads a process group of its own;
// while a ConverterStopper lives, a watcher thread kills every such group of the
// process's children as soon as the stop flag is set, and keeps doing so until it is
// destroyed, so a converter started meanwhile goes too. Otherwise a converter the gateway
// waits for would run on to its time-out. Builds on /proc and POSIX threads and signals;
// used by mail_build.cpp for the time the gateway runs.
#pragma once
#include <csignal>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qm {

class ConverterStopper {
 public:
  explicit ConverterStopper(const volatile sig_atomic_t& stop);
  ~ConverterStopper();
  ConverterStopper(const ConverterStopper&) = delete;
  ConverterStopper& operator=(const ConverterStopper&) = delete;

 private:
  void watch();

  const volatile sig_atomic_t& stop_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace qm
