// Mail as mailers write it, one row per structure: RFC 2231 names, continuations,
// boundaries and charsets; a message that is one attachment; forwarded and digest
// messages; two attachments of one name; external-body placeholders; a header ended by a
// line that is no field; a UTF-8 character split across two encoded words. Each row
// gives the body to index and the attachment names (with the first one's bytes). Also
// many parts of one name.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "mail/decode/message.h"
#include "mail/decode/names.h"

namespace {

using namespace qm::mail;

const std::string kReport = "\xB3\xF8\xA7\x69";    // 報告 in Big5
const std::string kZhongWen = "\xA4\xA4\xA4\xE5";  // 中文 in Big5

struct StructureCase {
  const char* what;
  std::string raw;
  std::string body;                // the text to index
  std::vector<std::string> names;  // the named parts, in order
  std::string first_data;          // bytes of the first named part, when checked
};

std::string header(const std::string& content_type) {
  return "From: a@example.com\r\nSubject: s\r\nMIME-Version: 1.0\r\nContent-Type: " + content_type + "\r\n";
}

std::vector<std::string> named(const MessageRecord& r) {
  std::vector<std::string> out;
  for (const MessagePart& p : r.parts)
    if (!p.name.empty()) out.push_back(p.name);
  return out;
}

TEST(MailerStructures, OneRowPerStructure) {
  const std::string pdf = "%PDF-1.4 fake";  // base64: JVBERi0xLjQgZmFrZQ==
  const StructureCase cases[] = {
      {"RFC 2231 file name with charset and percent escapes",
       header("multipart/mixed; boundary=b") + "\r\n--b\r\nContent-Type: text/plain\r\n\r\nsee file\r\n"
           "--b\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename*=UTF-8''%E5%A0%B1%E5%91%8A.pdf\r\n\r\n"
           "JVBERi0xLjQgZmFrZQ==\r\n--b--\r\n",
       "see file\r\n", {kReport + ".pdf"}, pdf},
      {"RFC 2231 name in continued sections, the last one unencoded",
       header("multipart/mixed; boundary=b") + "\r\n--b\r\nContent-Type: text/plain;\r\n"
           " name*0*=utf-8'zh'%E4%B8%AD; name*1*=%E6%96%87; name*2=\".txt\"\r\n\r\nnotes\r\n--b--\r\n",
       "", {kZhongWen + ".txt"}, "notes"},
      {"RFC 2231 boundary",
       header("multipart/mixed; boundary*=us-ascii''b1") +
           "\r\n--b1\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
           "soft=\r\nbreak\r\n--b1--\r\n",
       "softbreak\r\n", {}, ""},
      {"RFC 2231 charset", header("text/plain; charset*=us-ascii'zh'gb2312") + "\r\n\xD6\xD0\xCE\xC4",
       kZhongWen, {}, ""},
      {"a message that is one named PDF",
       header("application/pdf; name=\"scan.pdf\"") + "Content-Transfer-Encoding: base64\r\n\r\n"
           "JVBERi0xLjQgZmFrZQ==\r\n",
       "", {"scan.pdf"}, pdf},
      {"a message that is one unnamed attachment",
       header("application/octet-stream") + "Content-Disposition: attachment\r\n\r\nbytes",
       "", {"NoName0.octet-stream"}, "bytes"},
      {"a forwarded message whose body is base64",
       header("message/rfc822") +
           "\r\nFrom: b@example.com\r\nSubject: inner\r\nContent-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n5Lit5paH\r\n",
       kZhongWen, {}, ""},
      {"a forwarded message attached with a name",
       header("multipart/mixed; boundary=b") +
           "\r\n--b\r\nContent-Type: message/rfc822; name=\"fw.eml\"\r\nContent-Disposition: attachment; "
           "filename=\"fw.eml\"\r\n\r\nSubject: inner\r\n\r\nforwarded words\r\n--b--\r\n",
       "forwarded words\r\n", {}, ""},
      {"a digest whose parts have no header lines",
       header("multipart/digest; boundary=d") +
           "\r\n--d\r\n\r\nFrom: b@example.com\r\nSubject: one\r\n\r\nfirst words\r\n"
           "--d\r\n\r\nSubject: two\r\nContent-Transfer-Encoding: base64\r\n\r\nc2Vjb25kIHdvcmRz\r\n--d--\r\n",
       "first words\r\nsecond words\r\n", {}, ""},
      {"two attachments of one name",
       header("multipart/mixed; boundary=b") +
           "\r\n--b\r\nContent-Disposition: attachment; filename=notes.txt\r\n\r\none\r\n"
           "--b\r\nContent-Disposition: attachment; filename=Notes.txt\r\n\r\ntwo\r\n"
           "--b\r\nContent-Disposition: attachment; filename=notes.txt\r\n\r\nthree\r\n--b--\r\n",
       "", {"notes.txt", "Notes(2).txt", "notes(3).txt"}, "one"},
      {"an external-body placeholder",
       header("multipart/mixed; boundary=b") +
           "\r\n--b\r\nContent-Type: message/external-body; access-type=URL; URL=\"http://x/a.pdf\"; "
           "name=a.pdf\r\n\r\nContent-Type: application/pdf\r\n\r\n--b--\r\n",
       "", {}, ""},
      {"a header ended by a line that is no field",
       "From: a@example.com\r\nSubject: s\r\nthis line opens the body\r\nsecond line\r\n\r\nthird\r\n",
       "this line opens the body\r\nsecond line\r\n\r\nthird\r\n", {}, ""},
      {"a UTF-8 character split across two encoded words",
       header("multipart/mixed; boundary=b") +
           "\r\n--b\r\nContent-Disposition: attachment;\r\n filename=\"=?UTF-8?B?5Lit5g==?=\r\n =?UTF-8?B?locudHh0?=\"\r\n"
           "\r\nz\r\n--b--\r\n",
       "", {kZhongWen + ".txt"}, "z"},
  };
  for (const StructureCase& c : cases) {
    SCOPED_TRACE(c.what);
    const MessageRecord r = parse_message(c.raw);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(named(r), c.names);
    if (c.first_data.empty()) continue;
    const MessagePart* first = nullptr;
    for (const MessagePart& p : r.parts)
      if (!p.name.empty() && !first) first = &p;
    if (first)
      EXPECT_EQ(first->data, c.first_data);
    else
      ADD_FAILURE() << "no named part";
  }
}

// Every part of a message of 300 parts of one name is a file of its own (the first 256
// are kept), and names at the length limit keep their number and extension.
TEST(MailerStructures, ManyPartsOfOneNameStayDistinct) {
  for (const std::string& stem : {std::string("a"), std::string(kSafeNameMax - 4, 'n')}) {
    std::string body;
    for (int i = 0; i < 300; ++i) body += "--b\r\nContent-Disposition: attachment; filename=" + stem + ".txt\r\n\r\nx\r\n";
    const MessageRecord r = parse_message(header("multipart/mixed; boundary=b") + "\r\n" + body + "--b--\r\n");
    const std::vector<std::string> names = named(r);
    ASSERT_EQ(names.size(), kMaxParts);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), kMaxParts);
    for (const std::string& name : names) {
      EXPECT_LE(name.size(), kSafeNameMax);
      EXPECT_TRUE(name.ends_with(".txt")) << name;
    }
    EXPECT_TRUE(names.back().ends_with("(256).txt")) << names.back();
  }
}

}  // namespace
