// The plain-text fatal exit: the response's header once, the framed text, the end of the run.
#include "common/fatal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/html.h"
#include "common/progress.h"
#include "platform/fatal.h"
#include "testsupport/test_files.h"

namespace {

// Each test sends program output to its own temporary file and clears the fatal state on both
// sides, so a frame or a header flag set in one test cannot leak into the next.
class FatalText : public ::testing::Test {
 protected:
  void SetUp() override {
    qm::fatal_reset();
    out_ = std::tmpfile();
    qm::prog_set_output(out_);
  }
  void TearDown() override {
    qm::prog_set_output(nullptr);
    std::fclose(out_);
    qm::fatal_set_frame("", "");
    qm::fatal_reset();
  }
  std::string written() { return qm::test::file_contents(out_); }
  std::FILE* out_ = nullptr;
};

TEST_F(FatalText, HeaderOnceThenFramedText) {
  qm::fatal_set_frame("<P>", "</P>");
  qm::HtmlResponse response;
  EXPECT_THROW(qm::fatal_text(response, "Fail to open INI file! /x/vesprin.ini"), qm::FatalError);
  // The header comes first, then the frame's opening text, the message with a newline added, and
  // the frame's closing text.
  EXPECT_EQ(written(), "Content-Type: text/html\r\n\r\n<P>Fail to open INI file! /x/vesprin.ini\n</P>");

  // A response whose header is out already gets none again, whatever its type.
  qm::HtmlResponse big5{"text/html; charset=big5"};
  // Rewinding makes the next writes overwrite the file from its start; the new output is longer
  // than the first, so no byte of the first run is left to read.
  std::rewind(out_);
  qm::html_content_type(big5);
  // A 2000-byte opening frame appears in the expected text as its first 1023 bytes only.
  qm::fatal_set_frame(std::string(2000, 'p'), "");
  EXPECT_THROW(qm::fatal_text(big5, "m"), qm::FatalError);
  std::string text = written();
  EXPECT_EQ(text, "Content-Type: text/html; charset=big5\r\n\r\n" + std::string(1023, 'p') + "m\n");
}

// The block runs in a child process; the pattern is anchored at both ends, so stderr must hold
// just the header and the framed text, with nothing from the writer, and the child must end with
// code 255.
TEST(FatalTextDeath, CgiProfileExits255AfterHeaderAndText) {
  EXPECT_EXIT(
      {
        qm::prog_set_output(stderr);
        qm::fatal_set_profile(qm::FatalProfile::Cgi);
        qm::fatal_set_writer([](const std::string&) { std::fputs("error page", stderr); });
        qm::fatal_set_frame("pre:", ":post");
        qm::HtmlResponse response;
        qm::fatal_text(response, "Fail to read INI file");
      },
      ::testing::ExitedWithCode(255), "^Content-Type: text/html\r\n\r\npre:Fail to read INI file\n:post$");
}

}  // namespace
