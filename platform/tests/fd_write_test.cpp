// Whole writes: more than a pipe holds at once arrives whole at the reader; a closed
// reader or a descriptor that is not open is a failure.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/fd_write.h"

TEST(WriteAll, WritesMoreThanAPipeHoldsAndSaysWhenItCannot) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  std::string data(1 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
  std::string got;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = read(p[0], buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
  });
  size_t written = 0;
  EXPECT_TRUE(qm::write_all(p[1], data, &written));
  EXPECT_EQ(written, data.size());
  close(p[1]);
  reader.join();
  EXPECT_EQ(got, data);

  // No reader left: the write fails (with SIGPIPE ignored, as a server that outlives its
  // caller would have it).
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  written = 99;
  EXPECT_FALSE(qm::write_all(p[1], "text", &written));
  EXPECT_EQ(written, 0u);
  sigaction(SIGPIPE, &old, nullptr);
  close(p[1]);

  EXPECT_FALSE(qm::write_all(-1, "text"));
  EXPECT_TRUE(qm::write_all(-1, ""));  // nothing to write
}
