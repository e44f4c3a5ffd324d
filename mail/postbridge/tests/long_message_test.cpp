// Tests of the slimmer that makes a message past the size limit fit (long_message.h),
// with a limit of 1 MB: what it keeps is read back with the decoder (parse_message), so
// each case says what a reader of the kept message finds: the header and the text, each
// large part that is no text named with the reason it was left out, small parts and
// parts after a left-out one whole. Fed in pieces of any size, the kept message is the
// same.
#include "mail/postbridge/long_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/decode/message.h"

namespace {

using qm::mail::LongMessageSlimmer;
using qm::mail::parse_message;

constexpr size_t kLimit = size_t(1) << 20;

std::string slim(const std::string& message, size_t piece = std::string::npos) {
  LongMessageSlimmer slimmer(kLimit);
  for (size_t at = 0; at < message.size(); at += piece) slimmer.feed(std::string_view(message).substr(at, piece));
  return slimmer.finish();
}

// Base64-like lines (the alphabet only) of about the given size, each 76 characters.
std::string base64_lines(size_t size, const std::string& eol) {
  std::string line(76, 'Q');
  std::string out;
  while (out.size() < size) out += line + eol;
  return out;
}

std::string mixed(const std::string& eol) {
  const auto part = [&](const std::string& header, const std::string& content) {
    return "--b" + eol + header + eol + eol + content + eol;
  };
  return "From: Sam <sam@example.com>" + eol + "Subject: whale" + eol +
         "Content-Type: multipart/mixed;" + eol + " boundary=b" + eol + eol +
         part("Content-Type: text/plain", "walrus") +
         part("Content-Type: application/octet-stream; name=big.bin" + eol + "Content-Transfer-Encoding: base64",
              base64_lines(600 * 1024, eol)) +
         part("Content-Type: image/png; name=small.png" + eol + "Content-Transfer-Encoding: base64", "aGVyb24=") +
         // An alternative inside, its boundary declared on a folded line.
         part("Content-Type: multipart/alternative;" + eol + "\tboundary=\"in\"",
              "--in" + eol + "Content-Type: text/plain" + eol + eol + "heron" + eol + "--in" + eol +
                  "Content-Type: text/html" + eol + eol + "<p>heron</p>" + eol + "--in--") +
         part("Content-Type: application/pdf; name=late.pdf" + eol + "Content-Transfer-Encoding: base64",
              base64_lines(300 * 1024, eol)) +
         part("Content-Type: text/plain; name=notes.txt", "otter") + "--b--" + eol;
}

TEST(LongMessageSlimmer, LargePartsThatAreNoTextAreNamedAndLeftOut) {
  for (const std::string eol : {"\r\n", "\n"}) {
    SCOPED_TRACE(eol.size());
    const std::string message = mixed(eol);
    const std::string kept = slim(message);
    EXPECT_LT(kept.size(), size_t(4096));
    const qm::mail::MessageRecord r = parse_message(kept);
    EXPECT_EQ(r.subject, "whale");
    EXPECT_EQ(r.sender, "Sam <sam@example.com>");
    EXPECT_NE(r.body.find("walrus"), std::string::npos);
    EXPECT_NE(r.body.find("heron"), std::string::npos);
    std::vector<std::string> names, notes, data;
    for (const qm::mail::MessagePart& p : r.parts) {
      if (p.name.empty()) continue;
      names.push_back(p.name);
      notes.push_back(p.note);
      data.push_back(p.data);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"big.bin", "small.png", "late.pdf", "notes.txt"}));
    EXPECT_EQ(notes, (std::vector<std::string>{"larger than 1 MB", "", "larger than 1 MB", ""}));
    EXPECT_EQ(data, (std::vector<std::string>{"", "heron", "", "otter"}));
    // A message within the limit and a quarter of it per part is kept as it stands.
    const std::string small = message.substr(0, message.find("--b" + eol + "Content-Type: application/octet"));
    EXPECT_EQ(slim(small), small);
  }
}

TEST(LongMessageSlimmer, TextIsKeptUpToTheLimit) {
  std::string body;
  for (int i = 0; body.size() < 3 * kLimit; ++i) body += "word" + std::to_string(i) + " lorem ipsum\n";
  const std::string message = "Subject: long\nContent-Type: text/plain\n\n" + body;
  const std::string kept = slim(message);
  EXPECT_GE(kept.size(), kLimit);
  EXPECT_LE(kept.size(), kLimit + 64);
  EXPECT_EQ(kept, message.substr(0, kept.size()));
  EXPECT_EQ(parse_message(kept).subject, "long");
}

TEST(LongMessageSlimmer, PiecesOfAnySizeGiveTheSameMessage) {
  // A line of 200,000 bytes without a line end stands in the text part too.
  std::string message = mixed("\r\n");
  message.insert(message.find("walrus"), std::string(200000, 'w') + " ");
  const std::string whole = slim(message);
  for (size_t piece : {size_t(1), size_t(7), size_t(4096), size_t(65537)}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(slim(message, piece), whole);
  }
  EXPECT_NE(whole.find(std::string(200000, 'w') + " walrus"), std::string::npos);
}

}  // namespace
