// The program's output and progress marks; see progress.h.
#include "common/progress.h"

#include <chrono>
#include <thread>

namespace qm {

// A quiet program writes nothing; otherwise the flush makes each piece of output, marks included,
// reach the stream at once.
void Progress::vprint(const char* format, va_list args) {
  if (quiet_) return;
  std::FILE* out = output();
  std::vfprintf(out, format, args);
  std::fflush(out);
}

void Progress::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(format, args);
  va_end(args);
}

int Progress::percent(long long done, long long total) {
  // Total 0 guards the division below and restarts the marks, so the next piece of work begins
  // again at mark 2 and can write its own "100".
  if (total == 0) {
    last_mark_ = 2;
    wrote_100_ = false;
    return 0;
  }
  long long p = done * 100 / total;
  if (profile_ == CommonProfile::Desktop) return int(p);
  // Marks go in steps of 2 from last_mark_ up to below p: a number at each multiple of 10, "+"
  // otherwise. Example from a fresh start with p = 15: v = 2, 4, 6 and 8 give "+", 10 gives "10",
  // 12 and 14 give "+", and last_mark_ becomes 16.
  if (p >= last_mark_ + 2) {
    long long v = last_mark_;
    for (; v < p; v += 2) {
      if (v % 10 == 0)
        print("%lld", v);
      else
        print("+");
    }
    last_mark_ = v;
  }
  if (p == 100 && !wrote_100_) {
    print("100\n");
    wrote_100_ = true;
  }
  return int(p);
}

// Flag 1 spins until exchange finds the flag clear, setting it in the same step, so one waiter at
// a time gets through; flag 0 lets the next one in.
void Progress::wait_lock(int flag) {
  if (flag == 0) {
    busy_.store(false);
    return;
  }
  while (busy_.exchange(true)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void Progress::reset() {
  quiet_ = false;
  last_mark_ = 2;
  wrote_100_ = false;
  output_ = nullptr;
  busy_.store(false);
}

// ---- Flat functions -----------------------------------------------------------------

Progress& prog_instance() {
  // Kept: a process has one standard output, and the page writers reach it through here.
  static Progress instance;
  // Built with the default profile, so the flat functions always follow the search engine's marks.
  return instance;
}

void prog_reset() { prog_instance().reset(); }

void prog_set_output(std::FILE* out) { prog_instance().set_output(out); }
std::FILE* prog_output() { return prog_instance().output(); }

void prog_print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  prog_instance().vprint(format, args);
  va_end(args);
}

// A nonzero argument allows output; 0 makes the program quiet.
void prog_quiet(int enabled) { prog_instance().set_quiet(enabled); }
bool prog_is_quiet() { return prog_instance().quiet(); }
int prog_percent(long long done, long long total) { return prog_instance().percent(done, total); }
void prog_wait_lock(int flag) { prog_instance().wait_lock(flag); }

}  // namespace qm
