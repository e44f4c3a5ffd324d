// The program's output and progress marks: the marks of the search engine's rule, the
// desktop's silent rule, two objects side by side, quiet output and the flat functions
// over the process's instance.
#include "common/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testsupport/test_files.h"

namespace {

using qm::CommonProfile;
using qm::Progress;

// A scratch file for one output.
class Capture {
 public:
  Capture() : file_(std::tmpfile()) {}
  ~Capture() { std::fclose(file_); }
  std::FILE* file() const { return file_; }
  std::string text() const { return qm::test::file_contents(file_); }

 private:
  std::FILE* file_;
};

constexpr long long kReset = -1;  // a step that calls percent(0, 0)

TEST(Progress, MarksOfTheSearchEngine) {
  const std::string to_90 = "++++10++++20++++30++++40++++50++++60++++70++++80++++90++++";
  struct Case {
    const char* what;
    std::vector<long long> done;  // of 100, or kReset
    std::string marks;
  } cases[] = {
      {"every percent", {}, to_90 + "100\n"},
      {"a jump writes every mark in between", {25}, "++++10++++20++"},
      {"100 twice writes it once", {100, 100}, to_90 + "100\n"},
      {"no mark until 2 past the last", {1, 2, 3, 4}, "+"},
      {"a reset starts again at 2", {50, kReset, 20}, "++++10++++20++++30++++40++++" "++++10++++"},
      {"a reset lets 100 be written again", {100, kReset, 100}, to_90 + "100\n" + to_90 + "100\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Capture out;
    Progress progress;
    progress.set_output(out.file());
    std::vector<long long> done = c.done;
    if (done.empty())
      for (int i = 0; i <= 100; ++i) done.push_back(i);
    for (long long d : done) {
      if (d == kReset)
        EXPECT_EQ(progress.percent(0, 0), 0);
      else
        EXPECT_EQ(progress.percent(d, 100), d);
    }
    EXPECT_EQ(out.text(), c.marks);
  }
}

TEST(Progress, PercentOfLargeTotalsDoesNotOverflow) {
  Capture out;
  Progress progress;
  progress.set_output(out.file());
  EXPECT_EQ(progress.percent(3000000000LL, 6000000000LL), 50);
  EXPECT_EQ(progress.percent(9000000000000000LL, 9000000000000000LL), 100);
}

// The desktop's object and the search engine's, used in turn in one process, each keep
// their own rule, output and marks.
TEST(Progress, DesktopAndSearchEngineSideBySide) {
  Capture engine_out, desktop_out;
  Progress engine;
  Progress desktop(CommonProfile::Desktop);
  engine.set_output(engine_out.file());
  desktop.set_output(desktop_out.file());
  for (int i = 0; i <= 20; ++i) {
    EXPECT_EQ(desktop.percent(i, 20), i * 5);
    EXPECT_EQ(engine.percent(i, 40), i * 100 / 40);
  }
  EXPECT_EQ(engine_out.text(), "++++10++++20++++30++++40++++");
  EXPECT_EQ(desktop_out.text(), "");
  desktop.print("%s", "text");
  EXPECT_EQ(desktop_out.text(), "text");  // only the marks are silent
}

TEST(Progress, QuietSuppressesPrintAndMarks) {
  Capture out;
  Progress progress;
  progress.set_output(out.file());
  progress.set_quiet(0);
  EXPECT_TRUE(progress.quiet());
  progress.print("hidden %d", 1);
  EXPECT_EQ(progress.percent(30, 100), 30);
  progress.set_quiet(1);
  EXPECT_FALSE(progress.quiet());
  progress.print("shown %d", 2);
  EXPECT_EQ(out.text(), "shown 2");
}

TEST(Progress, FlatFunctionsUseTheProcessInstance) {
  Capture out;
  qm::prog_reset();
  EXPECT_EQ(qm::prog_output(), stdout);
  qm::prog_set_output(out.file());
  EXPECT_EQ(qm::prog_instance().output(), out.file());
  qm::prog_print("%s=%d;", "a", 1);
  qm::prog_percent(0, 0);
  qm::prog_percent(12, 100);
  qm::prog_quiet(0);
  EXPECT_TRUE(qm::prog_is_quiet());
  qm::prog_print("hidden");
  EXPECT_EQ(out.text(), "a=1;++++10");
  // A reset restores standard output, loud output and fresh marks.
  qm::prog_reset();
  EXPECT_EQ(qm::prog_output(), stdout);
  EXPECT_FALSE(qm::prog_is_quiet());
  qm::prog_set_output(out.file());
  qm::prog_percent(4, 100);
  EXPECT_EQ(out.text(), "a=1;++++10+");
  qm::prog_reset();
}

TEST(Progress, WaitLockTakesAndReleasesTheBusyFlag) {
  Progress progress;
  progress.wait_lock(1);  // free: taken at once
  progress.wait_lock(0);
  progress.wait_lock(1);  // released above: taken again without waiting
  progress.wait_lock(0);
}

}  // namespace
