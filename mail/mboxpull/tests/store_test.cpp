// The mboxpull stand-in over the committed fixture store (mail/tests/store, made by
// mail/tests/tools/make_store.py): folder order, keys and names, which folders open, the
// messages of each kind of folder, and the flat entry points of libmboxpull.so with the
// buffer sizes their callers give.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mail/decode/names.h"
#include "mail/mboxpull.h"
#include "mail/mboxpull/folder_reader.h"
#include "mail/mboxpull/session.h"
#include "mail/mboxpull/store.h"
#include "platform/dynlib.h"
#include "testsupport/test_files.h"

namespace qm::mboxpull {
namespace {

// The store path is fixed when the test is built, so every test reads the committed fixture in
// place; the one test that deletes a folder works on a copy instead.
const std::string kStore = std::string(QM_SOURCE_DIR) + "/mail/tests/store";

// Yields an empty list both for a key that prepare refuses and for a folder with no messages;
// otherwise it collects subjects in the order deliver hands them out, until deliver returns false.
std::vector<std::string> subjects(Session& s, const std::string& key) {
  std::vector<std::string> out;
  if (!s.prepare(key)) return out;
  PulledMessage m;
  while (s.deliver(m)) out.push_back(m.subject);
  return out;
}

// The expected order follows the raw folder name bytes, not the escaped keys. A key starting with
// '%' would sort before '.', yet the escaped folder comes last because its first raw byte, 0xE4,
// sorts after 'l'. The display name joins the root's last component and the folder path with
// backslashes.
TEST(StoreListing, FixtureFoldersInByteOrderWithKeysAndNames) {
  struct Row {
    const char* key;
    const char* display;
    const char* short_name;
    FolderKind kind;
  };
  const Row rows[] = {
      {".", "store", "store", FolderKind::Maildir},
      {".Work", "store\\Work", "Work", FolderKind::Maildir},
      {".Work.Projects", "store\\Work\\Projects", "Projects", FolderKind::Maildir},
      {".broken", "store\\broken", "broken", FolderKind::Maildir},
      {"archive", "store\\archive", "archive", FolderKind::EmlFolder},
      {"lists.mbox", "store\\lists.mbox", "lists.mbox", FolderKind::Mbox},
      // The UTF-8 folder name "中文": its key escapes the bytes, its name is Big5.
      {"%E4%B8%AD%E6%96%87", "store\\\xA4\xA4\xA4\xE5", "\xA4\xA4\xA4\xE5", FolderKind::EmlFolder},
  };
  const std::vector<StoreFolder> folders = list_store(kStore);
  // Asserting the count stops the loop from indexing past the rows.
  ASSERT_EQ(folders.size(), std::size(rows));
  for (size_t i = 0; i < folders.size(); ++i) {
    // Tags each failure with the folder key it belongs to.
    SCOPED_TRACE(rows[i].key);
    EXPECT_EQ(folders[i].key, rows[i].key);
    EXPECT_EQ(folders[i].display, rows[i].display);
    EXPECT_EQ(folders[i].short_name, rows[i].short_name);
    EXPECT_EQ(folders[i].kind, rows[i].kind);
  }
}

// prepare opens only a key that names a readable folder inside the store. It refuses ".broken"
// even though the folder is listed. It also refuses keys that point outside the store or at its
// parent, a malformed escape ("%zz") and the empty key.
TEST(StoreListing, PrepareOpensReadableFoldersOnly) {
  Session s;
  ASSERT_TRUE(s.login(kStore));
  const struct {
    const char* key;
    bool ready;
  } cases[] = {
      {".", true},           {".Work", true},       {".Work.Projects", true}, {".broken", false},
      {"archive", true},     {"lists.mbox", true},  {"%E4%B8%AD%E6%96%87", true},
      {"missing", false},    {"..", false},         {"../store", false},      {"/etc", false},
      {"%zz", false},        {"archive/..", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(s.prepare(c.key), c.ready) << c.key;
}

// The counts for lists.mbox and archive are checked by size only; the FlatEntries test later
// expects the same 15 archive messages.
TEST(StoreListing, MessagesOfEachKindInOrder) {
  Session s;
  ASSERT_TRUE(s.login(kStore));
  // The store itself: the message of cur/, then the one of new/ (a Big5 subject).
  EXPECT_EQ(subjects(s, "."), (std::vector<std::string>{"Plain ASCII message", "\xA4\xA4\xA4\xE5\xB6\x6C\xA5\xF3"}));
  EXPECT_EQ(subjects(s, ".Work"),
            (std::vector<std::string>{"alternative", "Re: \xA4\xA4\xA4\xE5\xB6\x6C\xA5\xF3 done", "qp body"}));
  EXPECT_EQ(subjects(s, "lists.mbox").size(), 3u);
  EXPECT_EQ(subjects(s, "archive").size(), 15u);
}

// Every text of a message reaches the body, as a mailbox gives it: a second inline
// part, enclosed messages (top-level, forwarded after text, a digest part without
// headers), a type without a subtype and an HTML-only message (whose part stays the
// attachment "NoName0.html").
TEST(StoreMessages, EveryTextReachesTheBody) {
  // Minimal headers shared by every case; mixed adds the multipart/mixed boundary "b" that several
  // cases use.
  const std::string head = "From: a@example.com\r\nSubject: s\r\n";
  const std::string mixed = head + "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
  struct Case {
    const char* what;
    std::string raw;
    // Each word has to appear somewhere in the body; their order is not checked.
    std::vector<std::string> words;
    // The exact list of attachment names, in order; an empty list means no part may become an
    // attachment.
    std::vector<std::string> names;
  } cases[] = {
      {"two inline parts",
       mixed + "--b\r\nContent-Type: text/plain\r\n\r\nalpha\r\n--b\r\nContent-Type: text/plain\r\n\r\nbravo\r\n--b--\r\n",
       {"alpha", "bravo"}, {}},
      {"top-level enclosed message",
       head + "Content-Type: message/rfc822\r\n\r\nFrom: c@example.com\r\nSubject: in\r\n\r\ncharlie\r\n", {"charlie"}, {}},
      {"digest part without headers",
       head + "Content-Type: multipart/digest; boundary=d\r\n\r\n--d\r\n\r\nSubject: in\r\n\r\ndelta\r\n--d--\r\n",
       {"delta"}, {}},
      {"text then a forwarded message",
       mixed + "--b\r\nContent-Type: text/plain\r\n\r\nfoxtrot\r\n--b\r\nContent-Type: message/rfc822\r\n\r\n"
               "Subject: in\r\n\r\ngolf\r\n--b--\r\n",
       {"foxtrot", "golf"}, {}},
      {"type without subtype", head + "Content-Type: text\r\n\r\nhotel\r\n", {"hotel"}, {}},
      {"HTML only",
       head + "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
              "<p>india \xE5\x8F\xB0\xE7\x81\xA3</p>\r\n--b--\r\n",
       {"india", "\xA5\x78\xC6\x57"}, {"NoName0.html"}},
  };
  for (const Case& c : cases) {
    const PulledMessage m = pull_message(c.raw);
    for (const std::string& w : c.words) EXPECT_NE(m.body.find(w), std::string::npos) << c.what << ": " << w;
    std::vector<std::string> names;
    for (const PulledAttachment& a : m.attachments) names.push_back(a.name);
    // Comparing the whole list also catches extra attachments, not only missing ones.
    EXPECT_EQ(names, c.names) << c.what;
  }
}

// Login takes the listing first; prepare then checks the disk again, so a folder removed
// afterwards is refused. ".Work.Projects" is its own directory beside ".Work", so it still opens.
TEST(StoreListing, VanishedFolderIsNotReady) {
  test::TempDir dir;
  const std::string root = dir / "store";
  // Copies the fixture so that removing a folder never touches the committed store.
  std::filesystem::copy(kStore, root, std::filesystem::copy_options::recursive);
  Session s;
  ASSERT_TRUE(s.login(root));
  // Confirms the listing was taken at login, before the removal.
  ASSERT_NE(s.folder(0), nullptr);
  std::filesystem::remove_all(root + "/.Work");
  EXPECT_FALSE(s.prepare(".Work"));
  EXPECT_TRUE(s.prepare(".Work.Projects"));
}

// Escaping keeps letters, dots, slashes and colons. It turns space, '%', ';', backslash, control
// bytes and high bytes into uppercase "%XX", and unescaping gives back the original path exactly.
TEST(StoreKeys, EscapeAndUnescape) {
  const struct {
    const char* path;
    const char* key;
  } cases[] = {
      {"archive", "archive"},     {".a.b", ".a.b"},         {"a b", "a%20b"},
      {"50%;x", "50%25%3Bx"},     {"a\\b", "a%5Cb"},        {"\x01\x7f", "%01%7F"},
      {"\xA4\xA4", "%A4%A4"},     {"x/y:z", "x/y:z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_key(c.path), c.key);
    std::string back;
    ASSERT_TRUE(unescape_key(c.key, back));
    EXPECT_EQ(back, c.path);
  }
  std::string out;
  // A truncated escape ("%", "%4", "a%") or a non-hex digit ("%G1") makes unescape_key fail.
  for (const char* bad : {"%", "%4", "%G1", "a%"}) EXPECT_FALSE(unescape_key(bad, out)) << bad;
}

// locate_store tries MBOXPULL_STORE first, then the Store key in the given folder's mboxpull.ini,
// then HOME/Maildir if it exists, and otherwise HOME/Mail.
TEST(StoreLocation, EnvironmentThenIniThenHome) {
  test::TempDir dir;
  ::unsetenv("MBOXPULL_STORE");
  const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", dir.dir().c_str(), 1);
  // HOME/Mail is returned even though nothing of that name exists.
  EXPECT_EQ(locate_store(""), dir / "Mail");
  ::mkdir((dir / "Maildir").c_str(), 0700);
  EXPECT_EQ(locate_store(""), dir / "Maildir");
  test::write_file(dir / "mboxpull.ini", "[mboxpull]\nStore=/srv\\mail\n");
  // The backslash in the ini value comes back as a slash.
  EXPECT_EQ(locate_store(dir.dir()), "/srv/mail");
  ::setenv("MBOXPULL_STORE", "/elsewhere", 1);
  // The environment wins over the ini file.
  EXPECT_EQ(locate_store(dir.dir()), "/elsewhere");
  ::unsetenv("MBOXPULL_STORE");
  ::setenv("HOME", old_home.c_str(), 1);
}

// The flat entry points of the built library.
class FlatEntries : public ::testing::Test {
 protected:
  // Loads the built library from the distribution folder and resolves each entry by name. A failed
  // ASSERT here ends the test before any entry is called, and MBOXPULL_STORE points Login at the
  // fixture.
  void SetUp() override {
    ASSERT_TRUE(lib_.open(mail::kMboxpullLibrary, QM_DIST_DIR, "")) << lib_.error();
    login_ = reinterpret_cast<mail::LoginFn>(lib_.symbol("Login"));
    logoff_ = reinterpret_cast<mail::LogoffFn>(lib_.symbol("Logoff"));
    list_ = reinterpret_cast<mail::ListFolderFn>(lib_.symbol("ListFolder"));
    prepare_ = reinterpret_cast<mail::PrepareGetMsgFn>(lib_.symbol("PrepareGetMsg"));
    len_ = reinterpret_cast<mail::CurrMsgLenFn>(lib_.symbol("CurrMsgLen"));
    enum_ = reinterpret_cast<mail::EnumMsgFn>(lib_.symbol("EnumMsg"));
    attach_ = reinterpret_cast<mail::EnumAttachFn>(lib_.symbol("EnumAttach"));
    save_ = reinterpret_cast<mail::SaveAttachFn>(lib_.symbol("SaveAttach"));
    name_ = reinterpret_cast<mail::GetFolderNameFn>(lib_.symbol("GetFolderName"));
    ASSERT_TRUE(login_ && logoff_ && list_ && prepare_ && len_ && enum_ && attach_ && save_ && name_);
    ::setenv("MBOXPULL_STORE", kStore.c_str(), 1);
  }
  // logoff_ is null when SetUp failed before resolving it, so it is called only when set.
  void TearDown() override {
    if (logoff_) logoff_();
    ::unsetenv("MBOXPULL_STORE");
  }
  // The function pointers below point into this loaded library and stay valid only while lib_ is
  // open.
  DynLib lib_;
  mail::LoginFn login_ = nullptr;
  mail::LogoffFn logoff_ = nullptr;
  mail::ListFolderFn list_ = nullptr;
  mail::PrepareGetMsgFn prepare_ = nullptr;
  mail::CurrMsgLenFn len_ = nullptr;
  mail::EnumMsgFn enum_ = nullptr;
  mail::EnumAttachFn attach_ = nullptr;
  mail::SaveAttachFn save_ = nullptr;
  mail::GetFolderNameFn name_ = nullptr;
};

// Login returns 0 on success and nonzero when the store is missing. It leaves its second argument
// untouched and also accepts null there.
TEST_F(FlatEntries, LoginNeedsTheStoreAndLeavesItsSecondArgument) {
  int sentinel = 1234;
  ::setenv("MBOXPULL_STORE", "/nonexistent/quillmere-store", 1);
  EXPECT_NE(login_(0, &sentinel), 0);
  ::setenv("MBOXPULL_STORE", kStore.c_str(), 1);
  EXPECT_EQ(login_(0, &sentinel), 0);
  EXPECT_EQ(sentinel, 1234);
  EXPECT_EQ(login_(0, nullptr), 0);
}

TEST_F(FlatEntries, ListFolderAndGetFolderName) {
  ASSERT_EQ(login_(0, nullptr), 0);
  std::vector<char> key(mail::kMboxFolderBuffer), name(mail::kMboxFolderBuffer);
  std::vector<std::string> keys;
  // ListFolder returns 0 for each valid index and nonzero past the end; the 7 keys match the seven
  // fixture rows listed earlier.
  for (int32_t i = 0; list_(i, key.data(), name.data()) == 0; ++i) keys.push_back(key.data());
  EXPECT_EQ(keys.size(), 7u);
  // A negative index is rejected as well.
  EXPECT_NE(list_(-1, key.data(), name.data()), 0);
  std::vector<char> short_name(mail::kMboxNameBuffer);
  // GetFolderName uses the opposite convention: nonzero when found, 0 for an unknown key.
  EXPECT_NE(name_(".Work.Projects", short_name.data()), 0);
  EXPECT_STREQ(short_name.data(), "Projects");
  EXPECT_EQ(name_("no-such-folder", short_name.data()), 0);
}

TEST_F(FlatEntries, MessagesAndAttachmentsThroughTheEntries) {
  ASSERT_EQ(login_(0, nullptr), 0);
  ASSERT_EQ(prepare_("archive", 0), 0);
  test::TempDir dir;
  int messages = 0;
  std::vector<std::string> names;
  for (;;) {
    // CurrMsgLen gives the next message's body length, used to size the body buffer; it is 0 once
    // all messages are read.
    const int32_t length = len_();
    // 81, 257 and 81 are the callers' sizes for subject, sender and date; the long-text test shows
    // each is filled to one byte less than its size.
    std::vector<char> subject(81), sender(257), date(81), body(size_t(length) + 1);
    if (enum_(subject.data(), sender.data(), date.data(), body.data(), length) != 0) break;
    ++messages;
    // -1 before the first call; each successful EnumAttach stores the handle that SaveAttach and
    // GetAttachCharset take.
    int32_t handle = -1;
    std::vector<char> name(mail::kMboxNameBuffer);
    while (attach_(&handle, name.data()) == 0) {
      names.push_back(name.data());
      // Naming each file by the running count gives every save a fresh path.
      const std::string path = dir / std::to_string(names.size());
      EXPECT_EQ(save_(handle, path.c_str()), 0);
      EXPECT_FALSE(test::read_file(path).empty());
    }
  }
  EXPECT_EQ(messages, 15);
  // The HTML-only message keeps its HTML as the attachment "NoName0.html", as a mailbox gives it.
  EXPECT_EQ(names, (std::vector<std::string>{"NoName0.html", "notes.txt", "budget.xls", "\xB3\xF8\xA7\x69.txt", "ATT00001.dat",
                                             "photo.bin"}));
  // At the end: no length, no message.
  EXPECT_EQ(len_(), 0);
  // After the last message, EnumMsg still fails even with a zero length and a one-byte body.
  std::vector<char> subject(81), sender(257), date(81), body(1);
  EXPECT_NE(enum_(subject.data(), sender.data(), date.data(), body.data(), 0), 0);
  // A handle that was never handed out writes nothing.
  EXPECT_NE(save_(99, (dir / "never").c_str()), 0);
  // A failed SaveAttach leaves no file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "never"));
}

// Each attachment's declared charset, so its caller can read a copied text as a mailbox's
// reader does: the label as written, none for a part without one, a long label cut to fit
// the caller's buffer exactly.
TEST_F(FlatEntries, AttachmentCharsets) {
  const auto charset_of = reinterpret_cast<mail::GetAttachCharsetFn>(lib_.symbol("GetAttachCharset"));
  ASSERT_TRUE(charset_of);
  test::TempDir dir;
  std::filesystem::create_directories(dir / "box");
  const std::string long_label(200, 'c');
  // Builds one attachment part for boundary "b" with the given type and file name.
  auto part = [](const std::string& type, const std::string& name) {
    return "--b\r\nContent-Type: " + type + "\r\nContent-Disposition: attachment; filename=" + name +
           "\r\n\r\ndata\r\n";
  };
  // The first part has no disposition and stays the body; the three parts after it are the
  // attachments whose labels are checked.
  test::write_file(dir / "box/a.eml", "Subject: s\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                                      "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n" +
                                          part("text/plain; charset=\"GB2312\"", "zh.txt") +
                                          part("application/octet-stream", "a.bin") +
                                          part("text/html; charset=" + long_label, "long.htm") + "--b--\r\n");
  ::setenv("MBOXPULL_STORE", dir.dir().c_str(), 1);
  ASSERT_EQ(login_(0, nullptr), 0);
  ASSERT_EQ(prepare_("box", 0), 0);
  const int32_t length = len_();
  // The body buffer is exactly the reported length, with no spare byte.
  std::vector<char> subject(81), sender(257), date(81), body(static_cast<size_t>(length));
  ASSERT_EQ(enum_(subject.data(), sender.data(), date.data(), body.data(), length), 0);
  std::vector<std::string> labels;
  int32_t handle = -1;
  std::vector<char> name(mail::kMboxNameBuffer);
  while (attach_(&handle, name.data()) == 0) {
    // Prefilled with 'x', so an empty result proves the entry wrote a terminator for a part
    // without a charset.
    std::vector<char> label(mail::kMboxCharsetBuffer, 'x');
    EXPECT_EQ(charset_of(handle, label.data()), 0);
    labels.push_back(label.data());
  }
  // The 200-byte label comes back as its first 79 bytes.
  EXPECT_EQ(labels, (std::vector<std::string>{"GB2312", "", long_label.substr(0, 79)}));
  std::vector<char> label(mail::kMboxCharsetBuffer);
  // A handle never handed out is refused.
  EXPECT_NE(charset_of(99, label.data()), 0);
}

TEST_F(FlatEntries, LongTextsStayInTheCallersBuffers) {
  test::TempDir dir;
  // Folder keys: one of 1,020 bytes is listed, a deeper one past 1,023 is not.
  const std::string part(200, 'k');
  // Five 200-byte parts, five slashes and 15 bytes give 1000 + 5 + 15 = 1020.
  std::string rel = part + "/" + part + "/" + part + "/" + part + "/" + part + "/" + part.substr(0, 15);
  ASSERT_EQ(rel.size(), 1020u);
  // The deeper folder's key is 1020 + 1 + 200 = 1221 bytes, past the 1,023 that fits the key
  // buffer.
  std::filesystem::create_directories(dir / rel + "/" + part);
  test::write_file(dir / rel + "/a.eml", "Subject: short\r\n\r\nx\r\n");
  test::write_file(dir / rel + "/" + part + "/a.eml", "Subject: deep\r\n\r\nx\r\n");
  // A message whose every text is too long: 300 characters of UTF-8 Chinese.
  std::string zh;
  // 300 three-byte sequences, 900 bytes in all.
  for (int i = 0; i < 300; ++i) zh += "\xE4\xB8\xAD";
  std::filesystem::create_directories(dir / "long");
  // Each text overruns its buffer: sender and subject hold the 900-byte text, and the date holds
  // 300 digits. The attachment name is 240 'n' bytes plus the first 90 bytes of the text, ending
  // in ".txt".
  test::write_file(dir / "long/a.eml", "From: " + zh + " <a@example.com>\r\nSubject: " + zh + "\r\nDate: " +
                                           std::string(300, '1') + "\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                                           "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + zh +
                                           "\r\n--b\r\nContent-Disposition: attachment; filename=\"" + std::string(240, 'n') +
                                           zh.substr(0, 90) + ".txt\"\r\n\r\ndata\r\n--b--\r\n");
  ::setenv("MBOXPULL_STORE", dir.dir().c_str(), 1);
  ASSERT_EQ(login_(0, nullptr), 0);
  std::vector<char> key(mail::kMboxFolderBuffer), name(mail::kMboxFolderBuffer);
  std::vector<std::string> keys;
  for (int32_t i = 0; list_(i, key.data(), name.data()) == 0; ++i) {
    keys.push_back(key.data());
    EXPECT_LE(std::strlen(name.data()), 1023u);
  }
  // The empty intermediate directories are not listed, and rel sorts before "long" because 'k'
  // comes before 'l'.
  EXPECT_EQ(keys, (std::vector<std::string>{rel, "long"}));
  ASSERT_EQ(prepare_("long", 0), 0);
  const int32_t length = len_();
  EXPECT_GE(length, 600);
  // Buffers of the callers' sizes exactly: an overrun is a heap overflow under ASan.
  std::vector<char> subject(81), sender(257), date(81), body(static_cast<size_t>(length));
  ASSERT_EQ(enum_(subject.data(), sender.data(), date.data(), body.data(), length), 0);
  // Subject, sender and date are each cut to one byte less than their buffers (80, 256, 80),
  // leaving room for the terminator.
  EXPECT_EQ(std::strlen(subject.data()), 80u);
  EXPECT_EQ(std::strlen(sender.data()), 256u);
  EXPECT_EQ(std::strlen(date.data()), 80u);
  int32_t handle = -1;
  std::vector<char> attachment(mail::kMboxNameBuffer);
  ASSERT_EQ(attach_(&handle, attachment.data()), 0);
  const size_t n = std::strlen(attachment.data());
  // The decoder's safe name: cut on a character to the room a saved file's name leaves.
  EXPECT_LE(n, mail::kSafeNameMax);
  // One byte under kSafeNameMax is allowed for a cut that stops before a character that would not
  // fit.
  EXPECT_GE(n, mail::kSafeNameMax - 1);
}

}  // namespace
}  // namespace qm::mboxpull
