// How docpress starts, as the dynamic loader reports it (LD_DEBUG=libs): every library
// that a conversion needs is found at the first place the loader tries (the program has no
// run path whose sub-folders the loader would search, and names libkvx.so by its own
// folder), and a copy of the program with its framework in another folder runs on that
// folder's framework. Runs the programs of dist/ on the framework's fixtures.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/test_files.h"

namespace {

namespace fs = std::filesystem;

const std::string kDist = QM_DIST_DIR;
const std::string kData = QM_FRAMEWORK_DATA;

// The loader's report of one docpress run in work, and the files it tried to open.
struct LoaderReport {
  std::string text;
  std::vector<std::string> tried;
};

LoaderReport run_reported(const std::string& program, const std::string& input, const std::string& work) {
  LoaderReport r;
  qm::test::command_output("cd '" + work + "' && LD_DEBUG=libs '" + program + "' '" + input +
                               "' out.htm 2>&1 >/dev/null",
                           r.text);
  std::istringstream lines(r.text);
  const std::string mark = "trying file=";
  for (std::string line; std::getline(lines, line);) {
    size_t at = line.find(mark);
    if (at != std::string::npos) r.tried.push_back(line.substr(at + mark.size()));
  }
  return r;
}

TEST(DocpressStart, EveryLibraryIsFoundAtTheFirstPlaceTried) {
  qm::test::TempDir dir;
  qm::test::write_file(dir / "empty.txt", "");
  // Each format loads its own libraries: none but the framework and the filter for text
  // and RTF, libzip's part and libxml2 for a package, poppler for a PDF.
  const std::vector<std::string> inputs = {dir / "empty.txt", kData + "/sample.rtf", kData + "/office.xls",
                                           kData + "/office.docx", kData + "/office.pdf"};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    const LoaderReport r = run_reported(kDist + "/docpress", input, dir.sub("work"));
    ASSERT_NE(r.text.find("calling init: " + kDist + "/libkvx.so"), std::string::npos) << r.text;
    for (const std::string& path : r.tried) EXPECT_TRUE(fs::exists(path)) << "looked for in vain: " << path;
  }
}

TEST(DocpressStart, ACopyRunsOnTheFrameworkBesideIt) {
  qm::test::TempDir dir;
  const std::string bin = dir.sub("bin");
  for (const char* name : {"docpress", "libkvx.so", "libpagecast.so", "docpress.tpt"})
    fs::copy_file(kDist + "/" + name, bin + name);
  const LoaderReport r = run_reported(bin + "docpress", kData + "/sample.rtf", dir.sub("work"));
  EXPECT_NE(r.text.find("calling init: " + bin + "libkvx.so"), std::string::npos) << r.text;
  EXPECT_NE(r.text.find("calling init: " + bin + "libpagecast.so"), std::string::npos) << r.text;
  EXPECT_EQ(r.text.find(kDist + "/lib"), std::string::npos) << r.text;
  for (const std::string& path : r.tried) EXPECT_TRUE(fs::exists(path)) << "looked for in vain: " << path;
  EXPECT_NE(qm::test::read_file(dir / "work/out.htm").find("Plain text with"), std::string::npos);
}

}  // namespace
