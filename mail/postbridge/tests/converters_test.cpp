// Tests of the gateway's converters (converter_pool.h) through whole gateway runs. With a
// stand-in converter that serves (standin_converter.cpp): one attachment that crashes its
// converter and one that hangs it lose only those two, the rest are indexed, the converter
// is started again after each, the hung one's group is killed at the time limit, and no
// child is left behind; a converter is replaced after its share of conversions without a
// conversion lost; one converter or several give the same pages, side files and
// attachment folder as one process per attachment (the stand-in behind a script that does
// not serve). With the real docpress of dist/: the mail fixtures and the framework's
// office documents give the same database served as run one process each.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mail/postbridge/gateway.h"
#include "mail/postbridge/tests/test_mailbox.h"
#include "testsupport/test_files.h"
#include "testsupport/test_processes.h"

namespace {

namespace fs = std::filesystem;
using qm::mail::Gateway;
using qm::test::message;

// The processes whose parent we are, zombies included.
std::vector<pid_t> our_children() {
  std::vector<pid_t> children;
  const std::string self = std::to_string(getpid());
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (const dirent* e = readdir(proc)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    const std::string stat = qm::test::read_file(std::string("/proc/") + e->d_name + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // ") state ppid ..."
    const size_t ppid_at = stat.find(' ', close + 2);
    if (ppid_at == std::string::npos) continue;
    if (stat.compare(ppid_at + 1, self.size() + 1, self + " ") == 0) children.push_back(pid_t(std::atol(e->d_name)));
  }
  closedir(proc);
  return children;
}

// A database's whole result: every page, the side files and the attachment folder.
struct RunResult {
  std::vector<std::string> pages;
  std::map<std::string, std::string> files;
  qm::convert::ConverterPool::Counts counts;
};

// Runs the mailbox through a gateway with attachments on, converters from converter_dir.
RunResult run_gateway(const std::string& box, const std::string& out, const std::string& converter_dir, int timeout,
                      size_t converters) {
  RunResult r;
  fs::remove_all(out);
  Gateway g;
  g.set_converter_limit(converters);
  EXPECT_EQ(g.init(box, out), 1);
  g.set_extra_data(converter_dir, 1, timeout, 0);
  g.init_attach_info();
  std::string name, page;
  int number = 0;
  while (g.get_data(name, page)) {
    for (size_t at = page.find("<T_ATTACH>"); at != std::string::npos; at = page.find("<T_ATTACH>", at + 1)) {
      const size_t end = page.find("</T_ATTACH>", at);
      g.append_attach_info(page.substr(at + 10, end - at - 10).c_str(), number++);
    }
    r.pages.push_back(name + "\n" + page);
  }
  g.append_attach_info(nullptr, number);
  g.end_attach_info();
  r.counts = g.converters().counts();
  r.files = qm::test::snapshot(out);
  return r;
}

// Paths in the pages and the converter's log name the output folder: made alike.
std::string with_folder(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class Converters : public ::testing::Test {
 protected:
  void SetUp() override {
    serving = dir.sub("serving");
    fs::create_symlink(QM_STANDIN_CONVERTER, serving + "docpress");
    // The same conversions one process each: a converter that does not serve.
    one_shot = dir.sub("one-shot");
    qm::test::write_file(one_shot + "docpress",
                         "#!/bin/sh\n[ $# -eq 2 ] || exit 2\nexec '" QM_STANDIN_CONVERTER "' \"$@\"\n");
    fs::permissions(one_shot + "docpress", fs::perms::owner_all);
    note = dir / "converters.log";
    setenv("STANDIN_LOG", note.c_str(), 1);
  }
  void TearDown() override { unsetenv("STANDIN_LOG"); }

  // Ten messages of one .doc each (a text part beside some); the third crashes its
  // converter, the sixth hangs it, the eighth fails as docpress fails, and the second
  // fails too, but late, so with several converters its answer comes after the eighth's.
  std::string mailbox() {
    std::string box;
    for (int m = 1; m <= 10; ++m) {
      std::string doc = "document " + std::to_string(m);
      if (m == 3) doc = "crash";
      if (m == 6) doc = "hang " + dir / "hung";
      if (m == 8) doc = "fail";
      if (m == 2) doc = "fail slowly";
      std::vector<qm::test::Part> parts = {{"m" + std::to_string(m) + ".doc", doc}};
      if (m % 2 == 0) parts.push_back({"note.txt", "note of " + std::to_string(m)});
      box += message("message " + std::to_string(m), "Body.", parts);
    }
    const std::string path = dir / "box.mbox";
    qm::test::write_file(path, box);
    return path;
  }
  std::set<std::string> converter_pids() {
    std::ifstream in(note);
    std::set<std::string> pids;
    for (std::string line; std::getline(in, line);) pids.insert(line);
    fs::remove(note);
    return pids;
  }

  qm::test::TempDir dir;
  std::string serving, one_shot, note;
};

TEST_F(Converters, CrashAndHangLoseOnlyTheirAttachments) {
  const std::string box = mailbox();
  const RunResult r = run_gateway(box, dir / "db", serving, 1, 1);
  ASSERT_EQ(r.pages.size(), 10u);
  for (int m = 1; m <= 10; ++m) {
    const std::string& page = r.pages[size_t(m - 1)];
    const std::string doc = "m" + std::to_string(m) + ".doc";
    const std::string section = "<T_ATTACH>" + doc + "</T_ATTACH>\r\n<p>converted " + std::to_string(m) + "~" + doc + "</p>";
    const bool lost = m == 2 || m == 3 || m == 6 || m == 8;
    EXPECT_EQ(page.find(section) != std::string::npos, !lost) << page;
    EXPECT_EQ(page.find("<T_ATTACH>note.txt</T_ATTACH>\r\nnote of") != std::string::npos, m % 2 == 0) << page;
  }
  // The failures' lines are logged where docpress logs them; the crash and the hang log nothing.
  EXPECT_EQ(r.files.at("Attach/Export.err"), dir / "db/Attach/2~m2.doc:Fail to open document..., error code:7\n" +
                                                 dir / "db/Attach/8~m8.doc:Fail to open document..., error code:7\n");
  // One converter at a time: the first, one after the crash, one after the hang.
  EXPECT_EQ(r.counts.servers_started, 3u);
  EXPECT_EQ(r.counts.lost, 2u);
  EXPECT_EQ(r.counts.answered, 8u);
  EXPECT_EQ(r.counts.one_shot, 0u);
  EXPECT_EQ(converter_pids().size(), 3u);
  // The hung converter went with its group at the time limit; nothing is left to reap.
  std::ifstream hung(dir / "hung");
  pid_t converter = 0, grandchild = 0;
  ASSERT_TRUE(hung >> converter >> grandchild);
  EXPECT_TRUE(qm::test::wait_stopped(converter));
  EXPECT_TRUE(qm::test::wait_stopped(grandchild));
  EXPECT_EQ(our_children(), std::vector<pid_t>{});
}

// The pool alone: with a share of three conversions a converter, ten conversions over two
// converters at once are all answered, each text where it was asked for, and no converter
// serves more than its share.
TEST_F(Converters, ReplacedAfterItsShareWithNothingLost) {
  const std::string work = dir.sub("work");
  std::vector<uint64_t> ids;
  {
    qm::convert::ConverterPool pool;
    pool.start({serving + "docpress", 60}, work, 2, 3);
    for (int i = 0; i < 10; ++i) {
      const std::string input = work + "in" + std::to_string(i) + ".doc";
      qm::test::write_file(input, "document");
      ids.push_back(pool.submit(input, work + "out" + std::to_string(i) + ".htm"));
    }
    while (pool.unfinished() > 0) pool.pump(-1);
    for (int i = 0; i < 10; ++i) {
      EXPECT_TRUE(pool.finished(ids[size_t(i)]));
      EXPECT_EQ(pool.take_log(ids[size_t(i)]), "");
      EXPECT_EQ(qm::test::read_file(work + "out" + std::to_string(i) + ".htm"),
                "<p>converted in" + std::to_string(i) + ".doc</p>");
    }
    EXPECT_EQ(pool.counts().answered, 10u);
    EXPECT_EQ(pool.counts().lost, 0u);
    EXPECT_GE(pool.counts().servers_started, 4u);
  }
  std::map<std::string, int> served;
  std::ifstream in(note);
  for (std::string pid; std::getline(in, pid);) ++served[pid];
  EXPECT_GE(served.size(), 4u);
  for (const auto& [pid, count] : served) EXPECT_LE(count, 3) << pid;
  EXPECT_EQ(our_children(), std::vector<pid_t>{});  // the pool's end reaps them all
}

// Served by one converter, by several at once, and one process per attachment: the same
// database, the converter's log lines in message order included (the second message's
// failure is answered after the eighth's when converters work at once).
TEST_F(Converters, ServedOrOneProcessEachTheSameDatabase) {
  const std::string box = mailbox();
  const RunResult expected = run_gateway(box, dir / "a", one_shot, 1, 4);
  EXPECT_EQ(expected.counts.one_shot, 10u);
  EXPECT_EQ(expected.counts.servers_started, 1u);  // the one that proved not to serve
  EXPECT_EQ(our_children(), std::vector<pid_t>{});
  for (size_t converters : {size_t(1), size_t(4)}) {
    SCOPED_TRACE(converters);
    const RunResult r = run_gateway(box, dir / "b", serving, 1, converters);
    EXPECT_EQ(r.pages, expected.pages);
    std::map<std::string, std::string> files = r.files;
    files["Attach/Export.err"] = with_folder(files["Attach/Export.err"], dir / "b/", dir / "a/");
    EXPECT_EQ(files, expected.files);
    EXPECT_EQ(r.counts.lost, 2u);
    EXPECT_EQ(r.counts.one_shot, 0u);
    EXPECT_EQ(our_children(), std::vector<pid_t>{});
  }
}

// The real converter: the mail fixtures and a message of office documents (with a broken
// PDF, whose failure is logged) give the same database served as one process each.
TEST(ConvertersDocpress, MailFixturesTheSameServedAsOneProcessEach) {
  const std::string dist = QM_DIST_DIR "/";
  if (!fs::exists(dist + "libpagecast.so") || !fs::exists(dist + "docpress.tpt"))
    GTEST_SKIP() << "no HTML export filter installed in " << dist;
  qm::test::TempDir dir;
  const std::string one_shot = dir.sub("one-shot");
  qm::test::write_file(one_shot + "docpress", "#!/bin/sh\n[ $# -eq 2 ] || exit 2\nexec '" + dist + "docpress' \"$@\"\n");
  fs::permissions(one_shot + "docpress", fs::perms::owner_all);

  std::string box = qm::test::read_file(QM_SOURCE_DIR "/mail/tests/fixtures/all-lf.mbox");
  std::vector<qm::test::Part> office;
  for (const char* name : {"office.doc", "office.docx", "office.xls", "office.xlsx", "office.pdf", "office.rtf",
                           "office.odt", "office.ods", "office.ppt", "sample.pdf", "zh-title.doc"})
    office.push_back({name, qm::test::read_file(std::string(QM_SOURCE_DIR "/filters/framework/tests/data/") + name)});
  office.push_back({"broken.pdf", "%PDF-1.4 broken"});
  for (int copy = 0; copy < 2; ++copy) box += message("office documents", "Attached.", office);
  const std::string path = dir / "box.mbox";
  qm::test::write_file(path, box);

  const RunResult expected = run_gateway(path, dir / "a", one_shot, 60, 4);
  const RunResult r = run_gateway(path, dir / "b", dist, 60, 4);
  EXPECT_GE(expected.counts.one_shot, 24u);
  EXPECT_EQ(r.counts.one_shot, 0u);
  EXPECT_EQ(r.counts.answered, expected.counts.one_shot);
  EXPECT_EQ(r.counts.lost, 0u);
  EXPECT_EQ(r.pages, expected.pages);
  std::map<std::string, std::string> files = r.files;
  files["Attach/Export.err"] = with_folder(files["Attach/Export.err"], dir / "b/", dir / "a/");
  EXPECT_EQ(files, expected.files);
  EXPECT_NE(files["Attach/Export.err"].find("broken.pdf:"), std::string::npos);
  EXPECT_EQ(our_children(), std::vector<pid_t>{});
}

}  // namespace
