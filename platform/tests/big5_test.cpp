// The Big5 pair test against the rule in words and against glibc's CP950 table: every
// character that table decodes is one pair (so no walk splits a real character), and no
// byte that table never puts first starts one.
#include "platform/big5.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

namespace {

// Whether glibc's CP950 decodes the two bytes as one character.
class Cp950 {
 public:
  Cp950() : cd_(iconv_open("UTF-32LE", "CP950")) {}
  ~Cp950() {
    if (cd_ != iconv_t(-1)) iconv_close(cd_);
  }
  bool ok() const { return cd_ != iconv_t(-1); }
  bool one_character(unsigned char lead, unsigned char trail) {
    char in[2] = {char(lead), char(trail)};
    char out[8];
    char* ip = in;
    char* op = out;
    size_t il = 2, ol = sizeof out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    return iconv(cd_, &ip, &il, &op, &ol) != size_t(-1) && il == 0 && sizeof out - ol == 4;
  }

 private:
  iconv_t cd_;
};

TEST(Big5Pair, TheRuleInWords) {
  struct Case {
    unsigned char lead, trail;
    bool pair;
  };
  const Case cases[] = {
      {0xA4, 0x40, true},   // the first common ideograph
      {0xA1, 0x40, true},   // the full-width space
      {0xB3, 0x5C, true},   // a trail equal to "\"
      {0xA6, 0x7C, true},   // a trail equal to "|"
      {0xFE, 0xFE, true},   // the last user-defined row
      {0xA1, 0x7F, true},   // a damaged trail still pairs
      {0xA4, 0xA0, true},
      {0xA4, 0x3F, false},  // trail below 0x40
      {0xA4, 0x0A, false},  // a lead before a line feed
      {0xA4, 0xFF, false},
      {0xFF, 0x40, false},
      {0x81, 0x40, false},  // leads 0x81..0xA0 start no character
      {0xA0, 0xA1, false},
      {0x41, 0x41, false},
      {0x00, 0x40, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qm::big5_is_pair(c.lead, c.trail), c.pair) << std::hex << int(c.lead) << " " << int(c.trail);
    const std::string text{char(c.lead), char(c.trail)};
    EXPECT_EQ(qm::big5_pair_at(text, 0), c.pair);
    EXPECT_EQ(qm::big5_pair_at(text.c_str()), c.pair);
  }
}

TEST(Big5Pair, TheTextsEndIsNoTrail) {
  EXPECT_FALSE(qm::big5_pair_at(std::string_view("a\xA4"), 1));
  EXPECT_FALSE(qm::big5_pair_at(std::string_view("\xA4\x40", 1), 0));
  EXPECT_FALSE(qm::big5_pair_at(std::string_view("\xA4"), 5));
  EXPECT_FALSE(qm::big5_pair_at("\xA4"));  // the NUL after the lead
  EXPECT_FALSE(qm::big5_pair_at(""));
}

TEST(Big5Pair, EveryCharacterOfGlibcsCp950IsOnePair) {
  Cp950 cp950;
  ASSERT_TRUE(cp950.ok());
  int characters = 0;
  bool trail_used[256] = {};
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int trail = 0; trail <= 0xFF; ++trail) {
      if (!cp950.one_character(uint8_t(lead), uint8_t(trail))) continue;
      ++characters;
      trail_used[trail] = true;
      EXPECT_TRUE(qm::big5_is_pair(uint8_t(lead), uint8_t(trail))) << std::hex << lead << " " << trail;
      EXPECT_GE(lead, 0xA1);  // no byte below 0xA1 leads a character of the table
    }
  }
  EXPECT_GT(characters, 13000);
  // The strict trail test takes the trail bytes the table uses, and only those.
  for (int trail = 0; trail <= 0xFF; ++trail)
    EXPECT_EQ(qm::big5_is_cp950_trail(uint8_t(trail)), trail_used[trail]) << std::hex << trail;
}

}  // namespace
