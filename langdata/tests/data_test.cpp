// Checks of the generated language data in the dist directory: the homophone tables'
// structure and limits, agreement with Unihan's readings (through an independent Python
// oracle), and the phrase files' format, plus the readers working on the real files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "common/strings.h"
#include "langdata/dictionary.h"
#include "langdata/homophone.h"
#include "platform/fatal.h"
#include "platform/le.h"
#include "testsupport/test_files.h"

namespace hf = qm::homophone_format;

namespace {

// The QM_DIST_DIR environment variable overrides the built-in directory; an unset or empty value
// falls back to it.
std::string dist_dir() {
  const char* env = std::getenv("QM_DIST_DIR");
  return env && *env ? env : QM_DIST_DIR;
}

// A missing file records a failure but still returns an empty string, so the callers' size checks
// stop the test.
std::string read_file(const std::string& name) {
  std::ifstream in(dist_dir() + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name << " missing in " << dist_dir();
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The high byte comes first, matching the byte order in the tables and texts: 0xA650 gives the
// bytes A6 50.
std::string code(uint16_t c) { return {char(c >> 8), char(c & 0xFF)}; }

// The codes of the big5.dat group at offset; fails the test on a malformed group.
std::vector<uint16_t> group_at(const std::string& dat, std::size_t offset) {
  // Codes are read in pairs up to the group's NUL and joined high byte first, so their numeric
  // order is the byte order.
  std::vector<uint16_t> codes;
  std::size_t i = offset;
  for (; i + 1 < dat.size() && dat[i] != '\0'; i += 2) {
    const auto lead = uint8_t(dat[i]), trail = uint8_t(dat[i + 1]);
    EXPECT_TRUE(qm::big5_is_pair(lead, trail)) << "invalid pair at " << i;
    codes.push_back(uint16_t(lead << 8 | trail));
  }
  EXPECT_TRUE(i < dat.size() && dat[i] == '\0') << "group at " << offset << " has no NUL";
  // The group and its NUL must fit in kGroupReadBytes, because the reader looks no further than
  // that many bytes from the offset.
  EXPECT_LE(i + 1 - offset, hf::kGroupReadBytes) << "group at " << offset;
  return codes;
}

TEST(LangdataGeneratedHomophones, StayWithinTheFormatsLimits) {
  const std::string ref = read_file("big5.ref");
  const std::string dat = read_file("big5.dat");
  // The file must reach past kRefEntryBase, since every entry offset is counted from there.
  ASSERT_GT(ref.size(), hf::kRefEntryBase);
  ASSERT_LE(ref.size(), hf::kRefEntryBase + hf::kMaxEntryOffset + 1 + 2 * hf::kMaxGroups);
  ASSERT_LE(dat.size(), hf::kMaxGroupOffset + hf::kGroupReadBytes);
  const auto* r = reinterpret_cast<const unsigned char*>(ref.data());

  std::size_t with_homophones = 0;
  std::size_t max_group = 0;
  // Every lead and trail byte in the Big5 ranges is visited, so any index word that does not
  // belong to a character is checked to be zero.
  for (int lead = 0xA1; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      const uint16_t c = uint16_t(lead << 8 | trail);
      // The value is read signed, the same way lookup reads it, so a negative value means "none"
      // here as it does there.
      const int value = int16_t(qm::le::get16(r + hf::big5_ref_index(uint8_t(lead), uint8_t(trail)) * 2));
      if (!qm::big5_is_pair(uint8_t(lead), uint8_t(trail)) || (trail > 0x7E && trail < 0xA1)) {
        EXPECT_EQ(value, 0) << std::hex << c << ": no Big5 character there";
        continue;
      }
      // Values below 1 give no homophones, which is what lookup returns false for.
      if (value < 1) continue;
      ++with_homophones;
      const std::size_t entry = hf::kRefEntryBase + std::size_t(value);
      ASSERT_LT(entry, ref.size()) << std::hex << c;
      const int groups = r[entry];
      // Requiring at least one group matters because a zero-group entry would make lookup return
      // true with only the character itself.
      ASSERT_GE(groups, 1) << std::hex << c;
      ASSERT_LE(groups, hf::kMaxGroups) << std::hex << c;
      ASSERT_LE(entry + 1 + 2 * std::size_t(groups), ref.size()) << std::hex << c;
      bool itself = false;
      for (int g = 0; g < groups; ++g) {
        const std::size_t offset = qm::le::get16(r + entry + 1 + 2 * g);
        ASSERT_LT(offset, dat.size()) << std::hex << c;
        const auto codes = group_at(dat, offset);
        ASSERT_FALSE(codes.empty());
        EXPECT_LE(codes.size(), hf::kMaxGroupCodes);
        // A group must be strictly ascending, which rules out both disorder and repeated codes.
        EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()) &&
                    std::adjacent_find(codes.begin(), codes.end()) == codes.end())
            << "group at " << offset << " not ascending and unique";
        // At least one of the character's groups has to list the character itself.
        itself = itself || std::find(codes.begin(), codes.end(), c) != codes.end();
        max_group = std::max(max_group, codes.size());
      }
      EXPECT_TRUE(itself) << std::hex << c << " is missing from its own groups";
    }
  }
  // Big5 has 13,053 ideographs in its two levels plus a few extensions.
  EXPECT_GT(with_homophones, 13000u);
  EXPECT_GT(max_group, 50u);
}

TEST(LangdataGeneratedHomophones, AgreeWithUnihanReadings) {
  // 同 音 和 的 臺 行 長 學, and the full-width space (no reading).
  const std::vector<uint16_t> samples = {0xA650, 0xADB5, 0xA94D, 0xAABA, 0xBB4F,
                                         0xA6E6, 0xAAF8, 0xBEC7, 0xA140};
  // The oracle gets the readings file and the sample codes, and prints one line per code.
  std::string command = "python3 '" QM_SOURCE_DIR "/langdata/tests/unihan_oracle.py' '" QM_UNIHAN_READINGS "'";
  for (uint16_t c : samples) {
    char hex[8];
    // Each code is written with a leading space and four upper-case hex digits: 0xA650 becomes "
    // A650".
    std::snprintf(hex, sizeof hex, " %04X", c);
    command += hex;
  }
  std::string output;
  // A nonzero exit status fails the test before any output is parsed.
  ASSERT_EQ(qm::test::command_output(command, output), 0) << "oracle failed: " << command;

  // This turns a comma-separated list of hex codes into numbers.
  auto parse = [](const std::string& list) {
    std::vector<uint16_t> codes;
    std::stringstream s(list);
    for (std::string item; std::getline(s, item, ',');) codes.push_back(uint16_t(std::stoul(item, nullptr, 16)));
    return codes;
  };
  // This splits a slot into codes two bytes at a time, high byte first.
  auto slot_codes = [](const std::string& slot) {
    std::vector<uint16_t> codes;
    for (std::size_t i = 0; i + 1 < slot.size(); i += 2)
      codes.push_back(uint16_t(uint8_t(slot[i]) << 8 | uint8_t(slot[i + 1])));
    return codes;
  };

  qm::fatal_reset();
  qm::HomophoneTables tables;
  tables.set_paths(dist_dir());
  std::stringstream lines(output);
  std::size_t checked = 0;
  // Each line holds three fields: the code, the main reading's group, and every expected code. A
  // main group of "-" means the character has no reading.
  for (std::string line; std::getline(lines, line);) {
    std::stringstream fields(line);
    std::string hex, main_group, all;
    fields >> hex >> main_group >> all;
    const uint16_t c = uint16_t(std::stoul(hex, nullptr, 16));
    SCOPED_TRACE(hex);
    qm::HomophoneSlot slot;
    const bool found = tables.lookup(code(c), slot);
    ++checked;
    // With no reading, lookup must return false and leave the character alone in the slot.
    if (main_group == "-") {
      EXPECT_FALSE(found);
      EXPECT_EQ(slot, code(c));
      continue;
    }
    EXPECT_TRUE(found);
    const auto got = slot_codes(slot);
    const auto expected_main = parse(main_group);
    auto expected_all = parse(all);
    ASSERT_LE(expected_all.size(), hf::kMaxSlotCodes);
    // The main reading's group comes first, whole; then the other readings' new codes.
    ASSERT_GE(got.size(), expected_main.size());
    // The first codes of the slot must be the main group, in its order.
    EXPECT_EQ(std::vector<uint16_t>(got.begin(), got.begin() + std::ptrdiff_t(expected_main.size())), expected_main);
    // Sorting compares the slot as a set against all the expected codes. Because add_group drops
    // codes already taken, a repeated code would make the two differ.
    auto sorted = got;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected_all);
  }
  // The oracle must have answered for every sample.
  EXPECT_EQ(checked, samples.size());
}

TEST(LangdataGeneratedPhrases, AreSortedUniqueBig5WordsWithCrLf) {
  for (int n = 2; n <= 4; ++n) {
    SCOPED_TRACE(n);
    const std::string text = read_file("phrase-" + std::to_string(n) + ".txt");
    ASSERT_FALSE(text.empty());
    // The file must end with CRLF, so the search for "\r\n" below finds an end for the last word
    // too.
    ASSERT_TRUE(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n");
    std::string previous;
    std::size_t words = 0;
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t end = text.find("\r\n", i);
      ASSERT_NE(end, std::string::npos);
      const std::string word = text.substr(i, end - i);
      // Every line must hold exactly n two-byte characters, with no blanks left at the end.
      ASSERT_EQ(word.size(), std::size_t(2 * n)) << "line " << words + 1;
      for (std::size_t k = 0; k < word.size(); k += 2)
        ASSERT_TRUE(qm::big5_is_pair(uint8_t(word[k]), uint8_t(word[k + 1])) && uint8_t(word[k]) >= 0xA4)
            << "line " << words + 1 << " is not Big5 ideographs";
      if (words > 0) {
        // std::string ordering compares bytes as unsigned char, the same order the reader's binary
        // search uses. The strict less-than also rejects repeated words.
        ASSERT_LT(previous, word) << "line " << words + 1 << " out of order or repeated";
      }
      previous = word;
      ++words;
      i = end + 2;
    }
    EXPECT_GT(words, 1000u);
  }
}

TEST(LangdataGeneratedPhrases, ReadersFindRealWords) {
  qm::PhraseDictionary dictionary;
  // A result of 4 needs phrase-2, phrase-3 and phrase-4 all to load, because lists_load stops at
  // the first list that fails.
  ASSERT_EQ(dictionary.lists_load(dist_dir()), 4);
  const std::string da_xue = "\xA4\x6A\xBE\xC7";  // 大學
  const std::string shang_hai = "\xA4\x57\xAE\xFC";  // 上海
  const std::string xian_hua = "\xC2\x41\xAA\xE1";   // 鮮花
  EXPECT_TRUE(dictionary.list_contains(da_xue, 2));
  EXPECT_TRUE(dictionary.list_contains(shang_hai, 2));
  EXPECT_TRUE(dictionary.list_contains(xian_hua, 2));
  // 海鮮 in 上海鮮花 cuts both words; 上海 in it does not.
  const std::string text = shang_hai + xian_hua;
  // The keyword takes bytes 2 to 6, which starts inside 上海 (0 to 4) and ends inside 鮮花 (4 to 8).
  EXPECT_FALSE(qm::phrase_boundary_keeps(dictionary, text, 2, 2));
  EXPECT_TRUE(qm::phrase_boundary_keeps(dictionary, text, 0, 2));
}

}  // namespace
