// The docpress program over the real framework libkvx.so. docpress, libkvx.so and the
// HTML filter that docpress names (libpagecast.so) are copied into a scratch directory
// with a docpress.tpt of their own, and the export is answered by the framework's test
// filter (named in $KVX_PLUGINS, so asked first), which writes the options it reads.
// Also the exit codes, Export.err in the working directory and the usage text; the
// serving mode: each request answered as its one-shot run, the framework reset between
// documents, and the real export filter's pages the same served as one-shot.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/serve_format.h"
#include "mail/docpress/docpress.h"
#include "testsupport/test_files.h"

namespace {

namespace fs = std::filesystem;

class DocpressProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    bin = dir.sub("bin");
    work = dir.sub("work");
    for (const char* name : {"docpress", "libkvx.so", "libpagecast.so"})
      fs::copy_file(std::string(QM_DIST_DIR) + "/" + name, bin + name);
    qm::test::write_file(bin + "docpress.tpt", "template\n");
  }
  // Runs the copied program in the work directory; its exit code, output in *printed.
  int run(const std::string& args, const std::string& env = "", std::string* printed = nullptr) {
    std::string out;
    const int status = qm::test::command_output("cd '" + work + "' && env KVX_PLUGINS='" QM_KVX_TESTFILTER "' " +
                                                    env + " '" + bin + "docpress' " + args + " 2>/dev/null",
                                                out);
    if (printed) *printed = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Serves the requests (input and output paths in turn) through the copied program in
  // its serving mode, in the work directory: everything it answered.
  std::string serve(const std::vector<std::string>& paths, const std::string& env = "") {
    qm::test::write_file(work + "requests", fields(paths));
    std::string answered;
    qm::test::command_output("cd '" + work + "' && env KVX_PLUGINS='" QM_KVX_TESTFILTER "' DOCPRESS_SERVE=1 " + env +
                                 " '" + bin + "docpress' < requests 2>/dev/null",
                             answered);
    return answered;
  }
  static std::string fields(const std::vector<std::string>& values) {
    std::string out;
    for (const std::string& v : values) qm::convert::serve_format::append_field(out, v);
    return out;
  }
  qm::test::TempDir dir;
  std::string bin, work;
};

TEST_F(DocpressProgram, ConvertsThroughTheFrameworkWithItsOptions) {
  const std::string input = std::string(QM_FRAMEWORK_DATA) + "/sample.rtf";
  EXPECT_EQ(run("'" + input + "' out.htm"), 1);
  const std::string html = qm::test::read_file(work + "out.htm");
  EXPECT_NE(html.find("export 1101\n"), std::string::npos) << html;
  for (const std::string& line :
       {std::string("option 1 330694656\n"), std::string("option 2 4012\n"), std::string("option 6 1998\n"),
        std::string("option 7 0\n"), std::string("option 27 1\n"), std::string("option 31 2\n"),
        std::string("option 337890 1\n"), "option 3 " + bin + "docpress.tpt" + std::string(1, '\0') + "\n",
        std::string("export start 50\n")})
    EXPECT_NE(html.find(line), std::string::npos) << line;
  EXPECT_FALSE(fs::exists(work + "Export.err"));
}

TEST_F(DocpressProgram, FailuresExitWith255AndAreLogged) {
  EXPECT_EQ(run("missing.doc out.htm"), 255);
  EXPECT_EQ(qm::test::read_file(work + "Export.err"),
            "missing.doc:Fail to open document..., error code:" + std::to_string(KVXERR_OPENFAILED) + "\n");
  const std::string input = std::string(QM_FRAMEWORK_DATA) + "/sample.rtf";
  EXPECT_EQ(run("'" + input + "' out.htm", "KVX_FAIL_CALL=EXRunExport:1:21"), 255);
  EXPECT_EQ(qm::test::read_file(work + "Export.err"),
            "missing.doc:Fail to open document..., error code:" + std::to_string(KVXERR_OPENFAILED) + "\n" + input +
                ":Fail to run export..., error code:21\n");
}

TEST_F(DocpressProgram, UsageWithOneOrFourArguments) {
  for (const char* args : {"a", "a b c d"}) {
    std::string printed;
    EXPECT_EQ(run(args, "", &printed), 255);
    EXPECT_EQ(printed, qm::docpress::kUsage);
  }
}

TEST_F(DocpressProgram, ServesEachRequestAsItsOneShotRun) {
  const std::string input = std::string(QM_FRAMEWORK_DATA) + "/sample.rtf";
  ASSERT_EQ(run("'" + input + "' once.htm"), 1);
  const std::string hello = fields({std::string(qm::convert::serve_format::kHello)});
  EXPECT_EQ(serve({input, "s1.htm", "missing.doc", "s2.htm", input, "s3.htm"}),
            hello + fields({"1", "", "-1",
                            "missing.doc:Fail to open document..., error code:" + std::to_string(KVXERR_OPENFAILED) + "\n",
                            "1", ""}));
  const std::string once = qm::test::read_file(work + "once.htm");
  ASSERT_FALSE(once.empty());
  EXPECT_EQ(qm::test::read_file(work + "s1.htm"), once);
  EXPECT_EQ(qm::test::read_file(work + "s3.htm"), once);
  EXPECT_FALSE(fs::exists(work + "s2.htm"));
  EXPECT_FALSE(fs::exists(work + "Export.err"));  // the failure line went to the caller
}

// A failure armed in the framework for its first call of a run fails every request, as it
// fails every one-shot run: the framework starts afresh for each document.
TEST_F(DocpressProgram, ServingStartsTheFrameworkAfreshForEachDocument) {
  const std::string input = std::string(QM_FRAMEWORK_DATA) + "/sample.rtf";
  const std::string failed = "-1" + std::string(1, '\0') + input + ":Fail to run export..., error code:21\n";
  std::string expected = fields({std::string(qm::convert::serve_format::kHello)});
  for (int i = 0; i < 3; ++i) expected += failed + std::string(1, '\0');
  EXPECT_EQ(serve({input, "1.htm", input, "2.htm", input, "3.htm"}, "KVX_FAIL_CALL=EXRunExport:1:21"), expected);
}

// The serving mode takes no arguments and needs DOCPRESS_SERVE=1; the one-shot command
// line is the same with or without it.
TEST_F(DocpressProgram, ServingOnlyWhenAskedWithoutArguments) {
  const std::string input = std::string(QM_FRAMEWORK_DATA) + "/sample.rtf";
  const struct {
    std::string args, env;
    bool usage;
  } cases[] = {
      {"", "", true},
      {"", "DOCPRESS_SERVE=0", true},
      {"a", "DOCPRESS_SERVE=1", true},
      {"'" + input + "' out.htm", "DOCPRESS_SERVE=1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args + " " + c.env);
    std::string printed;
    EXPECT_EQ(run(c.args + " </dev/null", c.env, &printed), c.usage ? 255 : 1);
    EXPECT_EQ(printed, c.usage ? qm::docpress::kUsage : "");
  }
  EXPECT_FALSE(qm::test::read_file(work + "out.htm").empty());
}

// With the real export filter of dist/: one converter serving every office document of
// the framework's fixtures, then the first again, writes each page byte for byte as the
// one-shot run does, so nothing of one document reaches the next.
TEST(DocpressServing, PagesOfTheRealFilterAsOneShot) {
  const std::string dist = std::string(QM_DIST_DIR) + "/";
  if (!fs::exists(dist + "libpagecast.so") || !fs::exists(dist + "docpress.tpt"))
    GTEST_SKIP() << "no HTML export filter installed in " << dist;
  qm::test::TempDir dir;
  const std::vector<std::string> names = {"office.doc", "office.docx", "office.xls", "office.xlsx", "office.pdf",
                                          "office.rtf", "office.odt",  "office.ods", "office.ppt",  "sample.pdf",
                                          "cells.xlsx", "zh-title.doc", "big5.html", "office.doc"};
  std::string requests;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string input = std::string(QM_FRAMEWORK_DATA) + "/" + names[i];
    std::string ignored;
    const int status = qm::test::command_output("cd '" + dir.dir() + "' && '" + dist + "docpress' '" + input + "' once" +
                                                    std::to_string(i) + ".htm >/dev/null 2>&1",
                                                ignored);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << names[i];
    qm::convert::serve_format::append_field(requests, input);
    qm::convert::serve_format::append_field(requests, dir / ("served" + std::to_string(i) + ".htm"));
  }
  qm::test::write_file(dir / "requests", requests);
  std::string answered;
  qm::test::command_output("cd '" + dir.dir() + "' && DOCPRESS_SERVE=1 '" + dist + "docpress' < requests 2>/dev/null",
                           answered);
  std::string expected;
  qm::convert::serve_format::append_field(expected, qm::convert::serve_format::kHello);
  for (size_t i = 0; i < names.size(); ++i) expected += std::string("1") + '\0' + '\0';
  EXPECT_EQ(answered, expected);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string once = qm::test::read_file(dir / ("once" + std::to_string(i) + ".htm"));
    EXPECT_FALSE(once.empty()) << names[i];
    EXPECT_EQ(qm::test::read_file(dir / ("served" + std::to_string(i) + ".htm")), once) << names[i];
  }
}

}  // namespace
