// Samba share list parsing, this computer's name, and the mapping of a network path of
// this computer's shares to its local path.
#include "platform/shares.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>

namespace {

// Only three of the written sections count as shares: [global] does not, the lines behind ";" are
// comments, and [homes] has no path. Docs uses CRLF line ends and an upper-case PATH key, and dir
// gives its path with the directory key.
TEST(Shares, ParsesSectionsPathsCommentsAndContinuations) {
  // The process id in the name keeps concurrent test runs from sharing one file.
  std::string conf = std::filesystem::temp_directory_path() / ("qm-smb-" + std::to_string(getpid()) + ".conf");
  std::ofstream(conf) << "# comment\n"
                         "[global]\n   path = /not/a/share\n"
                         "[Docs]\r\n   comment = documents\r\n   PATH = /srv/docs\r\n"
                         "; [ghost]\n; path = /ghost\n"
                         "[homes]\n   browseable = no\n"
                         "[Long]\n   path = /srv/\\\n  long\n"
                         "[dir]\n   directory = /srv/dir\n";
  qm::shares_set_config_path(conf);
  auto list = qm::shares_list();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "Docs");
  EXPECT_EQ(list[0].path, "/srv/docs");
  // The trailing backslash joins the next line, with that line's leading blanks dropped: "/srv/"
  // plus "long".
  EXPECT_EQ(list[1].path, "/srv/long");
  // Share names are matched without regard to case.
  EXPECT_EQ(qm::share_local_path("DOCS").value_or(""), "/srv/docs");
  EXPECT_EQ(qm::share_local_path("dir").value_or(""), "/srv/dir");
  EXPECT_FALSE(qm::share_local_path("global"));
  EXPECT_FALSE(qm::share_local_path("ghost"));
  std::filesystem::remove(conf);
  EXPECT_TRUE(qm::shares_list().empty());  // no file, no shares
  qm::shares_set_config_path("");
}

// A name only matches when it equals the computer name apart from case, so an extra character or
// an empty name fails.
TEST(Shares, ComputerNameCaseBlind) {
  std::string host = qm::computer_name();
  ASSERT_FALSE(host.empty());
  std::string upper = host;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(qm::is_this_computer(upper));
  EXPECT_FALSE(qm::is_this_computer(host + "x"));
  EXPECT_FALSE(qm::is_this_computer(""));
}

// Each test gets a configuration with [global], a share whose path ends in "/", and a two-byte
// share name whose second byte is 0x5C, the backslash byte.
class PathToShare : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("qm-share-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    conf_ = (dir_ / "smb.conf").string();
    std::ofstream(conf_) << "[global]\n  workgroup = HOME\n  path = /nowhere\n"
                            "[Docs]\n  path = /srv/docs\n"
                            "[cache]\n  Path = /var/cache/qm/\n"
                            "[\xB3\x5C]\n  path = /srv/big5\n";
    qm::shares_set_config_path(conf_);
    host_ = qm::computer_name();
  }
  void TearDown() override {
    qm::shares_set_config_path("");
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::string conf_, host_;
};

// A mapped path keeps the rest after the share, so "cache\q1\" becomes "/var/cache/qm/q1/" with no
// doubled slash. Result 0 covers another computer, [global], an unknown share, a share with no
// separator after it, the host alone and a drive path.
TEST_F(PathToShare, MapsSharesOfThisComputerOnly) {
  ASSERT_FALSE(host_.empty());
  std::string upper = host_;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string path;
    int result;
    std::string out;
  } cases[] = {
      {"\\\\" + upper + "\\docs\\tea\\notes.txt", 1, "/srv/docs/tea/notes.txt"},
      {"  //" + host_ + "/Docs/a", 1, "/srv/docs/a"},
      {"\\\\" + host_ + "\\cache\\q1\\", 1, "/var/cache/qm/q1/"},
      {"\\\\" + host_ + "\\cache\\", 1, "/var/cache/qm/"},
      {"\\\\" + host_ + "\\\xB3\x5C\\r", 1, "/srv/big5/r"},  // share name 許 ends in 0x5C
      {"\\\\other-computer-x\\docs\\a", 0, "untouched"},
      {"\\\\" + host_ + "\\global\\a", 0, "untouched"},
      {"\\\\" + host_ + "\\missing\\a", 0, "untouched"},
      {"\\\\" + host_ + "\\docs", 0, "untouched"},
      {"\\\\" + host_, 0, "untouched"},
      {"C:\\docs\\a", 0, "untouched"},
  };
  for (const auto& c : cases) {
    // The sentinel shows that a result of 0 leaves out unchanged.
    std::string out = "untouched";
    EXPECT_EQ(qm::path_to_share(c.path, out), c.result) << c.path;
    EXPECT_EQ(out, c.out) << c.path;
  }
}

// A configuration path naming an absent file gives no shares, so even Docs is not mapped.
TEST_F(PathToShare, NoSambaConfigurationMapsNothing) {
  qm::shares_set_config_path((dir_ / "absent.conf").string());
  std::string out = "untouched";
  EXPECT_EQ(qm::path_to_share("\\\\" + host_ + "\\docs\\a", out), 0);
  EXPECT_EQ(out, "untouched");
}

}  // namespace
