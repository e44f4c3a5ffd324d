// The program's output and its progress marks: where a program writes its page or its
// text (standard output unless set), whether it is quiet, and the "+" and tens marks of a
// long piece of work. A Progress object holds all of it for one program's run; the flat
// prog_ functions are thin wrappers over the one instance of the process (prog_instance),
// which the page writers of common/html.h, the search engine's page (searcher/app,
// searcher/page) and the fatal text (common/files.h) write through. Builds on
// common/profile.h (the desktop's marks are stored, never written).
#pragma once
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "common/profile.h"

namespace qm {

class Progress {
 public:
  explicit Progress(CommonProfile profile = CommonProfile::SearchEngine) : profile_(profile) {}
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // The program's output (standard output unless set; nullptr restores it).
  void set_output(std::FILE* out) { output_ = out; }
  std::FILE* output() const { return output_ ? output_ : stdout; }
  // Output is suppressed when enabled is 0 and allowed otherwise.
  void set_quiet(int enabled) { quiet_ = enabled == 0; }
  bool quiet() const { return quiet_; }
  // Unless quiet: formatted output on the program's output, flushed.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void vprint(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  // Progress marks for done of total (the search engine's rule; the desktop's only keeps
  // the percentage); total 0 resets the marks. Gives the percentage.
  int percent(long long done, long long total);
  // 1: waits in 10 ms sleeps while the busy flag is set, then sets it. 0: clears it.
  void wait_lock(int flag);
  // Back to the state of a new object of the same profile.
  void reset();

 private:
  CommonProfile profile_;
  bool quiet_ = false;
  long long last_mark_ = 2;   // the next mark to write
  bool wrote_100_ = false;    // "100\n" written since the last reset of the marks
  std::FILE* output_ = nullptr;
  std::atomic<bool> busy_{false};
};

// The process's instance behind the flat functions, and its reset (tests).
Progress& prog_instance();
void prog_reset();

void prog_set_output(std::FILE* out);
std::FILE* prog_output();
void prog_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void prog_quiet(int enabled);
bool prog_is_quiet();
int prog_percent(long long done, long long total);
void prog_wait_lock(int flag);

}  // namespace qm
