// Each mail kind of the kinds' table (desktop/catalogue/kinds.h) walking one scratch home
// folder with the mail of several programs in it: the Unix mailboxes (~/mbox, ~/Mail/inbox,
// Thunderbird's Local Folders/Inbox and a subfolder in Inbox.sbd) found by their first
// line and without the .msf summaries beside them, the mail-client files by their masks,
// and nothing for the mail-store kind. What each kind must list is written out by hand.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "desktop/catalogue/kinds.h"
#include "desktop/mailfind/thread_stand.h"
#include "testsupport/test_files.h"

namespace qm {
namespace {

const std::string kMessage =
    "From alice@example.org Fri Dec 11 11:52:53 2026\nFrom: alice@example.org\nSubject: hi\n\nHello.\n";

// Lists what the walker finds for kind under start, as "folder-relative/caption".
std::set<std::string> found(int kind, const std::string& start) {
  std::vector<std::function<void()>> posted;
  TThreadStand walker([&posted](std::function<void()> task) { posted.push_back(std::move(task)); });
  std::set<std::string> out;
  walker.SetKind(kind);
  walker.SetRowsSink([&](std::vector<MailFileRow> rows) {
    for (const MailFileRow& r : rows) out.insert(r.folder.substr(start.size()) + r.name);
  });
  walker.SetStartFolder(start);
  walker.Execute();
  for (auto& task : posted) task();
  return out;
}

TEST(MailKindFinders, EachKindListsItsOwnFiles) {
  test::TempDir home("qm-mailkinds-");
  const std::string tb = home.sub(".thunderbird/x.default/Mail/Local Folders");
  test::write_file(home / "mbox", kMessage);
  test::write_file(home.sub("Mail") + "inbox", kMessage + "\n" + kMessage);
  test::write_file(tb + "Inbox", "From - Sat Dec 12 05:04:33 2026\r\nX-Mozilla-Status: 0001\r\n\r\nHi.\r\n");
  // A summary beside it, even one that starts like a mailbox, is not mail.
  test::write_file(tb + "Inbox.msf", "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n");
  test::write_file(tb + "Trash.msf", kMessage);
  test::write_file(home.sub(".thunderbird/x.default/Mail/Local Folders/Inbox.sbd") + "Work", kMessage);
  // Not mailboxes: a header block, a sentence, an empty file.
  test::write_file(home / "letter.eml", "From: bob@example.org\nSubject: x\n\nbody\n");
  test::write_file(home / "notes", "From here on we go by train.\n");
  test::write_file(home / "empty", "");
  // The mail clients' files, each past 1,024 bytes.
  const std::string big(2048, 'm');
  test::write_file(home.sub("oe4") + "Inbox.mbx", big);
  test::write_file(home.sub("oe5") + "Inbox.dbx", big);
  test::write_file(home.sub("ns") + "Sent", kMessage + std::string(2048, 'x'));
  test::write_file(home.sub("ns") + "Sent.snm", "summary");
  test::write_file(home.sub("eudora") + "In.toc", "toc");
  test::write_file(home.sub("eudora") + "In.mbx", big);

  const struct {
    int kind;
    std::set<std::string> rows;
  } cases[] = {
      {kMailUnixMbox,
       {"mbox", "Mail/inbox", ".thunderbird/x.default/Mail/Local Folders/Inbox",
        ".thunderbird/x.default/Mail/Local Folders/Inbox.sbd/Work", "ns/Sent"}},
      {kMailOutlookExpress4, {"oe4/Inbox.mbx", "eudora/In.mbx"}},
      {kMailOutlookExpress5, {"oe5/Inbox.dbx"}},
      {kMailNetscape, {"ns/Sent"}},
      {kMailEudora, {"eudora/In.mbx"}},
      {kMailOutlook, {}},
  };
  ASSERT_EQ(std::size(cases), mail_kinds().size());
  for (const auto& c : cases) EXPECT_EQ(found(c.kind, home.path()), c.rows) << "kind " << c.kind;
}

}  // namespace
}  // namespace qm
