// The LexDB builder (see lexicon_writer.h). Shares the index file layouts, the word
// signature and the prefix-table builder with the index writer (index/).
#include "searcher/lexicon/lexicon_writer.h"

#include <iconv.h>

#include <filesystem>
#include <map>
#include <optional>

#include "common/posting.h"
#include "common/strings.h"
#include "index/index_format.h"
#include "index/index_reader.h"
#include "index/prefix_table.h"
#include "index/word_signature.h"
#include "platform/atomic_file.h"
#include "platform/le.h"
#include "searcher/query_parser.h"

namespace qm {
namespace lf = lexicon_format;
namespace fmt = index_format;

namespace {

// Holds one iconv descriptor from UTF-8 to CP950; copying is deleted because the destructor closes
// that descriptor, and ok() is false when iconv_open returned (iconv_t)-1.
class Utf8ToBig5 {
 public:
  Utf8ToBig5() : cd_(::iconv_open("CP950", "UTF-8")) {}
  ~Utf8ToBig5() {
    if (ok()) ::iconv_close(cd_);
  }
  Utf8ToBig5(const Utf8ToBig5&) = delete;
  Utf8ToBig5& operator=(const Utf8ToBig5&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Nothing when the text is not UTF-8 or holds a character without a CP950 code.
  std::optional<std::string> convert(std::string_view utf8) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // iconv takes a non-const source pointer, so the input is copied into a string it may advance
    // through.
    std::string in(utf8);
    // A UTF-8 character of one byte becomes one CP950 byte and one of two or more bytes becomes at
    // most two, so twice the input plus slack always holds the output.
    std::string out(in.size() * 2 + 8, '\0');
    char* src = in.data();
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    // An invalid sequence, a character without a CP950 code or a full buffer all give nothing, not
    // a partial text.
    if (::iconv(cd_, &src, &src_left, &dst, &dst_left) == size_t(-1)) return std::nullopt;
    if (::iconv(cd_, nullptr, nullptr, &dst, &dst_left) == size_t(-1)) return std::nullopt;
    // Cut to the bytes written: for 6 input bytes the buffer is 20, and with 4 bytes written
    // dst_left is 16, so 4 remain.
    out.resize(out.size() - dst_left);
    return out;
  }

 private:
  iconv_t cd_;
};

std::string trimmed(std::string_view text) {
  std::string s(text);
  string_trim(s, " \t");
  return s;
}

// A decimal number below 2^32, digits only.
std::optional<uint32_t> parse_mask(std::string_view text) {
  // 4294967295 has 10 digits, so a longer text is never below 2^32, and a 10-digit value always
  // fits in 64 bits before the range check.
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + uint64_t(c - '0');
  }
  if (value > UINT32_MAX) return std::nullopt;
  return uint32_t(value);
}

// An empty string when the line may be stored; otherwise the first problem of its terms, then of
// its stored length.
std::string line_problem(const LexiconLine& line) {
  if (line.empty()) return "no entries";
  for (const auto& entry : line) {
    std::string problem = lexicon_term_problem(entry.term);
    if (!problem.empty()) return problem;
  }
  // Measured on the Big5 text written to fulltext, without the line end.
  if (lexicon_line_text(line).size() > lf::kMaxLineBytes)
    return "longer than " + std::to_string(lf::kMaxLineBytes) + " bytes in Big5";
  return {};
}

// A file of the set: its name and bytes, committed together with the others.
struct OutputFile {
  const char* name;
  std::string bytes;
};

}  // namespace

// Keeps two run lengths: English counts letters, digits and blanks since the last other byte,
// Chinese counts bytes, two per character, and each kind of byte resets the other run; punctuation
// resets the English run, so "AB-CD" has runs of 2.
std::string lexicon_term_problem(std::string_view term) {
  if (term.empty()) return "an empty term";
  if (term.front() == ' ' || term.back() == ' ') return "a term with blanks around it";
  size_t english = 0, chinese = 0;
  for (size_t i = 0; i < term.size();) {
    const auto c = static_cast<unsigned char>(term[i]);
    if (c >= 0x80) {
      // A high byte must start a Big5 pair, so a lone high byte at the end of the term fails too.
      if (i + 1 >= term.size() || !big5_is_pair(c, static_cast<unsigned char>(term[i + 1])))
        return "a byte that is not a Big5 character";
      english = 0;
      chinese += 2;
      if (chinese > kChineseWordBytes) return "more than 10 Chinese characters in a row";
      i += 2;
      continue;
    }
    if (c < 0x20 || c == 0x7F) return "a control character";
    if (lf::kReservedBytes.find(char(c)) != std::string_view::npos)
      return std::string("the reserved character '") + char(c) + "'";
    chinese = 0;
    if (is_alnum_ascii(c) || c == ' ') {
      if (++english > kQueryTokenLimit) return "an English part longer than 29 bytes";
    } else {
      english = 0;
    }
    ++i;
  }
  return {};
}

// For the entries {3, "AB"} and {12, "CD"} this gives "3,AB+12,CD": decimal mask, ",", term,
// entries joined by "+".
std::string lexicon_line_text(const LexiconLine& line) {
  std::string text;
  for (const auto& entry : line) {
    if (!text.empty()) text += lf::kEntrySeparator;
    text += std::to_string(entry.mask);
    text += lf::kMaskSeparator;
    text += entry.term;
  }
  return text;
}

// Line numbers in the error count every line of the file, blank and "#" lines included, so they
// point at the line in the source list.
bool lexicon_read_term_list(std::string_view utf8, std::vector<LexiconLine>& lines,
                            std::string& error) {
  lines.clear();
  Utf8ToBig5 big5;
  if (!big5.ok()) {
    error = "iconv has no CP950 conversion";
    return false;
  }
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);  // byte-order mark
  size_t number = 0;
  for (size_t at = 0; at < utf8.size();) {
    size_t end = utf8.find('\n', at);
    if (end == std::string_view::npos) end = utf8.size();
    std::string_view text = utf8.substr(at, end - at);
    at = end + 1;
    ++number;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    std::string whole = trimmed(text);
    // Blank lines and lines starting with "#" after trimming are skipped.
    if (whole.empty() || whole[0] == '#') continue;

    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    LexiconLine line;
    // The bound is inclusive so the entry after the last "+" is read; an empty entry, as after a
    // trailing "+", has no "," and fails.
    for (size_t i = 0; i <= whole.size();) {
      size_t j = whole.find(lf::kEntrySeparator, i);
      if (j == std::string::npos) j = whole.size();
      std::string_view entry = std::string_view(whole).substr(i, j - i);
      i = j + 1;
      size_t comma = entry.find(lf::kMaskSeparator);
      if (comma == std::string_view::npos)
        return fail("entry \"" + std::string(entry) + "\" is not mask,term");
      std::optional<uint32_t> mask = parse_mask(trimmed(entry.substr(0, comma)));
      if (!mask) return fail("entry \"" + std::string(entry) + "\" has no decimal mask below 2^32");
      std::string term_utf8 = trimmed(entry.substr(comma + 1));
      std::optional<std::string> term = big5.convert(term_utf8);
      if (!term) return fail("term \"" + term_utf8 + "\" is not UTF-8 text that Big5 can hold");
      std::string problem = lexicon_term_problem(*term);
      if (!problem.empty()) return fail("term \"" + term_utf8 + "\" has " + problem);
      line.push_back({*mask, std::move(*term)});
    }
    std::string problem = line_problem(line);
    if (!problem.empty()) return fail(problem);
    lines.push_back(std::move(line));
  }
  if (lines.empty()) {
    error = "the term list holds no lines";
    return false;
  }
  return true;
}

namespace {

// The term text of a lexicon, scrambled line by line, and the postings of its characters
// and words.
struct LexiconPostings {
  std::string fulltext;
  // One posting list per character slot, indexed with fmt::char_slot.
  std::vector<std::vector<PostingEntry>> characters = std::vector<std::vector<PostingEntry>>(fmt::kCharSlots);
  // std::map orders strings by unsigned byte value, so the word records come out sorted and their
  // offsets ascend, as Lexicon::validate requires.
  std::map<std::string, std::vector<PostingEntry>> words;
};

// The postings of one term, the entry at entry_at of the line at line_offset.
void post_term(const std::string& term, uint32_t line_offset, uint16_t entry_at, LexiconPostings& out,
               LexiconWriteStats& s) {
  // English words get their ordinal within the term as position, Chinese characters their byte
  // offset, so expand_chinese can require position 0 for a term starting with the word.
  uint16_t ordinal = 0;
  for (size_t i = 0; i < term.size();) {
    const auto c = static_cast<unsigned char>(term[i]);
    if (c >= 0x80) {  // a Big5 pair (checked before)
      const auto trail = static_cast<unsigned char>(term[i + 1]);
      out.characters[fmt::char_slot(c, trail)].push_back({line_offset, entry_at, uint16_t(i)});
      ++s.char_postings;
      i += 2;
    } else if (is_alnum_ascii(c)) {
      size_t j = i;
      while (j < term.size() && is_alnum_ascii(static_cast<unsigned char>(term[j]))) ++j;
      // A longer English run is posted cut to kMaxWordLength bytes, while i still skips the whole
      // run.
      std::string word = term.substr(i, std::min(j - i, fmt::kMaxWordLength));
      // Stored upper-case because expand_english upper-cases the word it looks up.
      string_upper_big5(word);
      out.words[word].push_back({line_offset, entry_at, ordinal++});
      ++s.word_postings;
      i = j;
    } else {
      ++i;
    }
  }
}

// Every line checked, its text scrambled with key and its terms posted; false with error
// for a line that cannot be in a lexicon or a list too large for one.
bool post_lines(const std::vector<LexiconLine>& lines, unsigned char key, LexiconPostings& out,
                LexiconWriteStats& s, std::string& error) {
  for (size_t n = 0; n < lines.size(); ++n) {
    const LexiconLine& line = lines[n];
    std::string problem = line_problem(line);
    if (!problem.empty()) {
      error = "line " + std::to_string(n + 1) + ": " + problem;
      return false;
    }
    // Keeps every line offset, and a block read from it, inside 32 bits.
    if (out.fulltext.size() + lf::kLineBlock >= UINT32_MAX) {
      error = "the term list is too large for a lexicon";
      return false;
    }
    const auto line_offset = uint32_t(out.fulltext.size());
    std::string text = lexicon_line_text(line);
    size_t entry_offset = 0;
    for (const auto& entry : line) {
      post_term(entry.term, line_offset, uint16_t(entry_offset), out, s);
      // The next entry's byte offset in the line text: mask digits, ",", term and "+"; in
      // "3,AB+12,CD" the second entry starts at 0+1+1+2+1 = 5.
      entry_offset += std::to_string(entry.mask).size() + 1 + entry.term.size() + 1;
      ++s.entries;
    }
    // The line end is scrambled with the text; read_line stops at it once unscrambled.
    text += '\n';
    lf::scramble(text, key);
    out.fulltext += text;
    ++s.lines;
  }
  // The key byte is appended last and unscrambled; Lexicon::open_folder reads it back from the
  // final byte.
  out.fulltext += char(key);
  return true;
}

void put_posting(std::string& out, const PostingEntry& e) {
  le::append32(out, e.document);
  le::append16(out, e.paragraph);
  le::append16(out, e.position);
}

// The files of the set from the postings: the term text, the character and word tables,
// their postings and the prefix table; false with error when a posting file is too large.
bool encode_files(LexiconPostings& postings, std::vector<OutputFile>& files, LexiconWriteStats& s,
                  std::string& error) {
  // One record per slot: posting count, then byte offset into the character postings (0 for an
  // empty list); with 16 postings before it, a slot of 3 gets count 3 and offset 16 × 8 = 128,
  // since put_posting writes 8 bytes.
  std::string chash, cindex;
  chash.reserve(fmt::kCharHashFileSize);
  for (const auto& list : postings.characters) {
    le::append32(chash, uint32_t(list.size()));
    le::append32(chash, list.empty() ? 0 : uint32_t(cindex.size()));
    for (const PostingEntry& e : list) put_posting(cindex, e);
  }

  std::string ehash, esign, eindex;
  PrefixTableBuilder prefixes;
  for (const auto& [word, list] : postings.words) {
    // The word padded with zero bytes to kWordTextSize, followed by its offset, which validate
    // reads at kWordTextSize.
    std::string record(fmt::kWordTextSize, '\0');
    record.replace(0, word.size(), word);
    ehash += record;
    le::append32(ehash, uint32_t(eindex.size()));
    WordSignature sig = word_signature(word);
    le::append32(esign, sig.letters);
    le::append32(esign, sig.transitions);
    prefixes.add(word);
    for (const PostingEntry& e : list) put_posting(eindex, e);
    ++s.words;
  }
  // Checked after the build because the offsets written above were already cut to 32 bits.
  if (cindex.size() > UINT32_MAX || eindex.size() > UINT32_MAX) {
    error = "the term list is too large for a lexicon";
    return false;
  }
  // The bytes are moved out, so the postings are not used after this.
  files.push_back({fmt::kFulltextFile, std::move(postings.fulltext)});
  files.push_back({fmt::kCharHashFile, std::move(chash)});
  files.push_back({fmt::kCharIndexFile, std::move(cindex)});
  files.push_back({fmt::kWordHashFile, std::move(ehash)});
  files.push_back({fmt::kWordSignFile, std::move(esign)});
  files.push_back({fmt::kWordIndexFile, std::move(eindex)});
  files.push_back({fmt::kPrefixFile, prefixes.finish()});
  return true;
}

// The files written into folder (made when missing) together: every temporary file
// first, the renames only once each one is complete.
bool write_files(const std::string& folder, const std::vector<OutputFile>& files, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = "cannot create " + folder + ": " + ec.message();
    return false;
  }
  // One writer per file, each writing to a temporary name until it commits.
  std::vector<AtomicFileWriter> writers(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    if (!writers[i].open(folder + files[i].name) || !writers[i].write(files[i].bytes)) {
      error = writers[i].error();
      return false;  // the writers abandon their temporary files
    }
  }
  // Commits start only after every file has been written in full.
  for (auto& w : writers) {
    if (!w.commit()) {
      error = w.error();
      return false;
    }
  }
  return true;
}

}  // namespace

// Posts, encodes and writes the whole set; stats is filled only on success, and key is the byte
// every line is scrambled with.
bool lexicon_write(const std::string& folder, const std::vector<LexiconLine>& lines,
                   std::string& error, LexiconWriteStats* stats, unsigned char key) {
  LexiconWriteStats s;
  if (lines.empty()) {
    error = "the term list holds no lines";
    return false;
  }
  LexiconPostings postings;
  if (!post_lines(lines, key, postings, s, error)) return false;
  std::vector<OutputFile> files;
  if (!encode_files(postings, files, s, error) || !write_files(folder, files, error)) return false;
  if (stats) *stats = s;
  return true;
}

}  // namespace qm
