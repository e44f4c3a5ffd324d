// IndexWriter: builds an index database (see index_writer.h for the guarantees and
// index_format.h for the layouts). Postings are held delta-coded per key in a block
// arena; past the memory budget each store is spilled as a key-sorted run file; finish()
// merges the runs and the last in-memory state key by key into the posting files
// (run_merge.h), writing through the buffered files of buffered_file.h.
#include "index/index_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <cerrno>
#include <cstring>
#include <new>
#include <queue>
#include <stdexcept>

#include "common/strings.h"
#include "index/buffered_file.h"
#include "index/index_format.h"
#include "index/index_replace.h"
#include "index/prefix_table.h"
#include "index/run_merge.h"
#include "index/word_signature.h"
#include "platform/le.h"

namespace qm {

namespace fmt = index_format;
using namespace index_build;

namespace {

// Shared "nothing here" value: no block for a key's chain, a free slot in the word table, and a
// character slot in char_ids that has no store id yet.
constexpr uint32_t kNone = UINT32_MAX;

// ASCII letters and digits only, independent of locale; bytes of Big5 pairs are never counted as
// word characters.
inline bool alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ---- Delta-coded postings in a block arena -------------------------------------------
//
// A key's postings form a chain of blocks [u32 next][payload]; payload sizes grow
// 12, 28, 60, ... up to 4,092 bytes so rare keys waste little and frequent ones chain
// few blocks. Postings are coded as run files code them (run_merge.h).

constexpr uint32_t kFirstBlock = 16;   // bytes, link included
// Block sizes run 16, 32, 64, … 2048, 4096 and stay at 4096; a block never holds its own size, so
// readers rebuild it from kFirstBlock through next_block.
constexpr uint32_t kLastBlock = 4096;
// Blocks are carved from 1 MiB slabs and never straddle two; a block address is slab index ×
// kSlabSize + offset, held in 32 bits.
constexpr uint32_t kSlabSize = 1u << 20;
constexpr uint32_t next_block(uint32_t size) { return size >= kLastBlock ? kLastBlock : size * 2; }

// One store per kind of key (characters or words): each key's postings are delta-coded against
// that key's previous posting and appended to its own chain of blocks. A PostingStore and its
// KeyTable are filled and cleared together, so the ids they hand out match.
class PostingStore {
 public:
  // Per-key state: the chain ends, the posting count, the last posting (the base for the next
  // delta) and where the tail block stands.
  struct Key {
    uint32_t head = kNone;
    uint32_t tail = kNone;
    uint32_t count = 0;
    uint32_t last_document = 0;
    uint16_t last_paragraph = 0;
    uint16_t last_position = 0;
    uint16_t used = 0;        // payload bytes used in the tail block
    uint16_t block_size = 0;  // size of the tail block, link included
  };

  // Ids are dense and given out in order of creation, 0, 1, 2, …; KeyTable relies on this to index
  // its numbers_ by the same id.
  uint32_t add_key() {
    keys_.emplace_back();
    return uint32_t(keys_.size() - 1);
  }
  size_t key_count() const { return keys_.size(); }
  const Key& key(uint32_t id) const { return keys_[id]; }

  // The first posting of a key is coded against the zeros that Key starts with.
  void add(uint32_t id, uint32_t document, uint16_t paragraph, uint16_t position) {
    Key& k = keys_[id];
    unsigned char buf[16] = {};
    size_t n = encode_posting(buf, k.last_document, k.last_paragraph, k.last_position, document,
                              paragraph, position);
    k.last_document = document;
    k.last_paragraph = paragraph;
    k.last_position = position;
    ++k.count;
    append(k, buf, n);  // buf is 16 bytes, n at most 11
  }

  // The key vector counts twice: growing it holds the old and the new array at once.
  size_t memory() const { return slabs_.size() * size_t(kSlabSize) + 2 * keys_.capacity() * sizeof(Key); }

  // With no slabs left, slab_used_ = kSlabSize makes the next allocate open a new slab rather than
  // write into one that is gone.
  void clear() {
    keys_.clear();
    keys_.shrink_to_fit();
    slabs_.clear();
    slab_used_ = kSlabSize;
  }

  // Calls fn(bytes, n) for each stretch of a key's coded postings, in order.
  template <class Fn>
  void for_each_chunk(const Key& k, Fn fn) const {
    // Walks the chain with block sizes regrown as append grew them: full blocks give size − 4
    // payload bytes, the tail gives only used. For a key with three blocks that is 12, then 28,
    // then used bytes. Every key here has at least one block, since each find_or_add in this file
    // is followed at once by add.
    for (uint32_t size = kFirstBlock, block = k.head;; size = next_block(size)) {
      if (block == k.tail) {
        fn(at(block) + 4, size_t(k.used));
        return;
      }
      fn(at(block) + 4, size_t(size - 4));
      block = load32(block);
    }
  }

  // Walks the payload bytes of a key's chain.
  class Reader {
   public:
    // A byte source over the chain for the shared varint decoding; block sizes are regrown in step
    // with allocation.
    Reader(const PostingStore& store, const Key& k) : store_(store), key_(k) { enter(k.head, kFirstBlock); }
    unsigned char get() {
      // At the end of a block, follows its link and doubles the size, as append did when it
      // chained the next one.
      if (pos_ == end_) enter(store_.load32(block_), next_block(size_));
      return *pos_++;
    }
    // Decoding goes through get_varint, which pulls bytes from get(), so a value may run across a
    // block boundary.
    uint32_t varint() {
      uint32_t v = 0;
      get_varint(*this, v);
      return v;
    }

   private:
    void enter(uint32_t block, uint32_t size) {
      block_ = block;
      size_ = size;
      pos_ = store_.at(block) + 4;
      // The tail block ends after its used bytes; any earlier block is full up to its size.
      end_ = block == key_.tail ? pos_ + key_.used : store_.at(block) + size;
    }
    const PostingStore& store_;
    const Key& key_;
    uint32_t block_ = kNone, size_ = 0;
    const unsigned char* pos_ = nullptr;
    const unsigned char* end_ = nullptr;
  };

 private:
  // Splits an address into slab and offset: 1,048,592 is slab 1, offset 16.
  unsigned char* at(uint32_t addr) const { return slabs_[addr / kSlabSize].get() + addr % kSlabSize; }
  uint32_t load32(uint32_t addr) const { return le::get32(at(addr)); }

  // A block that does not fit in the rest of the current slab starts a new one, and the rest is
  // left unused. At most 4,095 slabs are opened, so every address stays below kNone. A new block's
  // link starts as kNone, which marks the end of the chain.
  uint32_t allocate(uint32_t size) {
    if (slab_used_ + size > kSlabSize) {
      if (slabs_.size() >= (uint64_t(UINT32_MAX) / kSlabSize))
        throw WriterFailure("posting memory exhausted");
      slabs_.emplace_back(new unsigned char[kSlabSize]);
      slab_used_ = 0;
    }
    uint32_t addr = uint32_t((slabs_.size() - 1) * kSlabSize + slab_used_);
    slab_used_ += size;
    le::put32(at(addr), kNone);
    return addr;
  }

  // The fast path always copies all 16 bytes but advances used only by n, so it needs 16 free
  // bytes, not n. The slow path splits a posting across blocks. For example, with used 10 in a
  // 16-byte block and n = 5, it copies 2 bytes, chains a 32-byte block and puts the other 3 there.
  void append(Key& k, const unsigned char* p, size_t n) {
    // The common case: a fixed 16-byte copy (p holds 16 bytes; bytes past n land in the
    // block's unused room and are overwritten later).
    if (k.tail != kNone && k.block_size - 4u - k.used >= 16) {
      std::memcpy(at(k.tail) + 4 + k.used, p, 16);
      k.used = uint16_t(k.used + n);
      return;
    }
    while (n > 0) {
      // No block yet, or the tail has no payload room left: chain a block twice the size of the
      // last one.
      if (k.tail == kNone || k.used + 4u == k.block_size) {
        uint32_t size = k.tail == kNone ? kFirstBlock : next_block(k.block_size);
        uint32_t block = allocate(size);
        if (k.tail == kNone)
          k.head = block;
        else
          le::put32(at(k.tail), block);
        k.tail = block;
        k.block_size = uint16_t(size);
        k.used = 0;
      }
      size_t room = k.block_size - 4u - k.used;
      size_t take = n < room ? n : room;
      std::memcpy(at(k.tail) + 4 + k.used, p, take);
      k.used = uint16_t(k.used + take);
      p += take;
      n -= take;
    }
  }

  std::vector<Key> keys_;
  std::vector<std::unique_ptr<unsigned char[]>> slabs_;
  uint32_t slab_used_ = kSlabSize;
};

// ---- Key tables -------------------------------------------------------------------------

inline uint32_t hash32(uint32_t x) {
  // Integer mixing so that keys that differ only in low bits still spread over the table.
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Byte-wise xor-then-multiply hash over the word text.
inline uint32_t hash_bytes(std::string_view s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

// Open-addressing maps from a key to a PostingStore id. Numeric keys (characters and
// character pairs, below 2^31) sit in the slot with their id, so a lookup touches one
// cache line; English words are kept in one text arena and found through their ids.
// memory() counts the tables twice: growing one holds the old and the new table at once.
class KeyTable {
 public:
  // The flag picks which table is live; the other stays empty.
  explicit KeyTable(bool words) : words_(words) { reset_tables(); }

  // Linear probing in a power-of-two table kept at most half full. With 1,024 slots, adding the
  // 513th key doubles it to 2,048. The key sits in the high 32 bits of the slot and the id in the
  // low 32.
  uint32_t find_or_add(uint32_t key, PostingStore& store) {
    uint64_t mask = numeric_.size() - 1;
    for (uint64_t i = hash32(key) & mask;; i = (i + 1) & mask) {
      uint64_t slot = numeric_[i];
      if (slot == kEmpty) {
        uint32_t id = store.add_key();
        numeric_[i] = uint64_t(key) << 32 | id;
        numbers_.push_back(key);
        if (numbers_.size() * 2 > numeric_.size()) grow();
        return id;
      }
      if (uint32_t(slot >> 32) == key) return uint32_t(slot);
    }
  }

  // Slots hold only ids; a match is confirmed by comparing the text in the arena. A new word is
  // stored as offset << 5 | length: "CAT" added at offset 100 becomes 3,203.
  uint32_t find_or_add(std::string_view word, PostingStore& store) {
    uint32_t mask = uint32_t(ids_.size() - 1);
    for (uint32_t i = hash_bytes(word) & mask;; i = (i + 1) & mask) {
      uint32_t id = ids_[i];
      if (id == kNone) {
        id = store.add_key();
        ids_[i] = id;
        numbers_.push_back(uint32_t(text_.size()) << 5 | uint32_t(word.size()));
        text_.append(word);
        if (numbers_.size() * 2 > ids_.size()) grow();
        return id;
      }
      if (word_of(id) == word) return id;
    }
  }

  // The word arena is addressed with 27 bits; the writer spills before it runs out (a
  // paragraph adds at most 64 KiB of words).
  bool nearly_full() const { return text_.size() > (size_t(1) << 27) - (size_t(1) << 17); }

  // By id: the numeric key itself, or the packed offset and length of a word.
  uint32_t number(uint32_t id) const { return numbers_[id]; }
  std::string_view word_of(uint32_t id) const {
    return std::string_view(text_).substr(numbers_[id] >> 5, numbers_[id] & 31);
  }
  bool words() const { return words_; }
  // 8 bytes per numeric slot and 4 per word slot, counted twice as the type's comment explains.
  size_t memory() const {
    return 2 * (numeric_.capacity() * 8 + ids_.capacity() * 4) + numbers_.capacity() * 4 +
           text_.capacity();
  }
  void clear() {
    numbers_.clear();
    numbers_.shrink_to_fit();
    text_.clear();
    text_.shrink_to_fit();
    reset_tables();
  }

  // The ids in key order.
  std::vector<uint32_t> sorted_ids() const {
    // Words sort by their bytes; uppercase ASCII gives the same order as the merge compares.
    std::vector<uint32_t> ids(numbers_.size());
    if (words_) {
      for (uint32_t i = 0; i < ids.size(); ++i) ids[i] = i;
      std::sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) { return word_of(a) < word_of(b); });
      return ids;
    }
    // Packing key << 32 | id makes a plain integer sort order by key; keys are unique, so the id
    // half never decides, and the truncation below takes it back out.
    std::vector<uint64_t> keyed(numbers_.size());
    for (uint32_t i = 0; i < keyed.size(); ++i) keyed[i] = uint64_t(numbers_[i]) << 32 | i;
    std::sort(keyed.begin(), keyed.end());
    for (size_t i = 0; i < keyed.size(); ++i) ids[i] = uint32_t(keyed[i]);
    return ids;
  }

 private:
  static constexpr uint64_t kEmpty = UINT64_MAX;
  static constexpr size_t kInitial = 1024;

  // Frees the old table before assigning the 1,024-slot one, so a cleared table gives its memory
  // back.
  void reset_tables() {
    numeric_.clear();
    numeric_.shrink_to_fit();
    ids_.clear();
    ids_.shrink_to_fit();
    if (words_)
      ids_.assign(kInitial, kNone);
    else
      numeric_.assign(kInitial, kEmpty);
  }

  // Doubles the table and reinserts every entry. Word ids are rehashed from their text in the
  // arena, since a slot holds no hash; numeric slots move whole.
  void grow() {
    if (words_) {
      std::vector<uint32_t> bigger(ids_.size() * 2, kNone);
      uint32_t mask = uint32_t(bigger.size() - 1);
      for (uint32_t id = 0; id < numbers_.size(); ++id) {
        uint32_t i = hash_bytes(word_of(id)) & mask;
        while (bigger[i] != kNone) i = (i + 1) & mask;
        bigger[i] = id;
      }
      ids_.swap(bigger);
    } else {
      std::vector<uint64_t> bigger(numeric_.size() * 2, kEmpty);
      uint64_t mask = bigger.size() - 1;
      for (uint64_t slot : numeric_) {
        if (slot == kEmpty) continue;
        uint64_t i = hash32(uint32_t(slot >> 32)) & mask;
        while (bigger[i] != kEmpty) i = (i + 1) & mask;
        bigger[i] = slot;
      }
      numeric_.swap(bigger);
    }
  }

  bool words_;
  std::vector<uint64_t> numeric_;  // key << 32 | id
  std::vector<uint32_t> ids_;      // word table: ids
  // Indexed by the same ids as the paired PostingStore, because both push one entry per new key,
  // in the same order.
  std::vector<uint32_t> numbers_;  // by id: the numeric key, or (word offset << 5 | length)
  // Every word added since the last clear, back to back without separators.
  std::string text_;
};

// Big-endian, so byte-wise comparison of these keys gives the same order as the numbers;
// 0xA4400000 becomes A4 40 00 00.
std::string chinese_key_bytes(uint32_t k) {
  char b[4] = {char(k >> 24), char(k >> 16), char(k >> 8), char(k)};
  return std::string(b, 4);
}

// Presents the in-memory keys as one more key-sorted source beside the run files, with keys in the
// same form that write_run gives them.
class MemorySource : public Source {
 public:
  MemorySource(const PostingStore& store, const KeyTable& keys)
      : store_(store), keys_(keys), ids_(keys.sorted_ids()) {}
  bool next() override {
    if (at_ == ids_.size()) return false;
    id_ = ids_[at_++];
    key = keys_.words() ? std::string(keys_.word_of(id_)) : chinese_key_bytes(keys_.number(id_));
    count = store_.key(id_).count;
    return true;
  }
  void emit(PostingSink& out) override {
    PostingStore::Reader r(store_, store_.key(id_));
    decode_postings(r, count, out);
  }

 private:
  const PostingStore& store_;
  const KeyTable& keys_;
  std::vector<uint32_t> ids_;
  size_t at_ = 0;
  uint32_t id_ = 0;
};

// The part of the temporary file names that differs between writers: ".<pid>-<n>.tmp"
// with a random n of at most nine digits, so that nobody can put a file in their way in
// advance (they are created exclusively, buffered_file.h).
std::string temporary_tag() {
  // One generator for the process, seeded once, shared between writers on any thread under the
  // mutex.
  static std::mutex mutex;
  static std::mt19937 random{std::random_device{}()};
  const std::lock_guard<std::mutex> hold(mutex);
  // n runs from 0 to 999,999,999.
  return "." + std::to_string(::getpid()) + "-" + std::to_string(random() % 1000000000u) + ".tmp";
}

}  // namespace

// ---- Text ---------------------------------------------------------------------------

std::string index_sanitize_text(std::string_view text) {
  // Keeps the length, so byte offsets into the text stay valid. Printable ASCII and valid Big5
  // pairs are copied, and every other byte becomes a space: "a\tb" gives "a b". A lead byte
  // without a valid trail becomes a space, and its next byte is then judged on its own.
  std::string out(text.size(), ' ');
  size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c <= 0x7E) {
      out[i] = char(c);
    } else if (i + 1 < n && big5_is_pair(c, static_cast<unsigned char>(text[i + 1]))) {
      out[i] = char(c);
      out[i + 1] = text[i + 1];
      ++i;
    }
  }
  return out;
}

// Cuts text into pieces of at most max_bytes, never inside a two-byte character, and at a word
// boundary when one lies within 4,096 bytes before the furthest possible cut. With max 10, "abc
// defghijklm" gives "abc " and "defghijklm".
std::vector<std::string_view> index_split_text(std::string_view text, size_t max_bytes) {
  constexpr size_t kWordCutWindow = 4096;
  std::vector<std::string_view> pieces;
  // Raised to 2 so that a two-byte character always fits and each pass moves forward.
  if (max_bytes < 2) max_bytes = 2;
  size_t start = 0;
  while (text.size() - start > max_bytes) {
    size_t limit = start + max_bytes;
    size_t last_char = start, last_word = start;
    size_t i = start;
    while (i < text.size()) {
      // A byte of 0x80 or more takes its next byte with it, unless it is the text's last byte.
      size_t len = static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
      if (i + len > limit) break;
      i += len;
      last_char = i;
      // Any cut here is a word boundary unless it falls between two letters or digits.
      if (!(alnum(static_cast<unsigned char>(text[i - 1])) && i < text.size() &&
            alnum(static_cast<unsigned char>(text[i]))))
        last_word = i;
    }
    // A single word longer than max_bytes leaves last_word at start, and the cut falls at the last
    // character boundary.
    size_t cut = last_word > start && last_char - last_word < kWordCutWindow ? last_word : last_char;
    pieces.push_back(text.substr(start, cut - start));
    start = cut;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// ---- The writer -------------------------------------------------------------------------

struct IndexWriter::Impl {
  // Indexes out, temp_names and final_name; the order must match kNames.
  enum FileId { Cross, Path, Fulltext, CharHash, CharPair, CharIndex, WordHash, WordSign,
                WordIndex, Prefix, Property, FileCount };

  std::string dir;
  IndexWriterOptions options;
  IndexWriterStats stats;
  std::string error;
  std::string warning;  // the replacement succeeded but left its old files
  bool failed = false;
  bool finished = false;
  std::string tag;  // ".<pid>-<random>.tmp"

  // Files are opened only when first needed; an empty temp name means not opened, or already moved
  // into place.
  OutFile out[FileCount];
  std::string temp_names[FileCount];
  // Runs that finish compacts are made through new_run as well, so run_files also holds the names
  // of runs no longer live.
  std::vector<std::string> chinese_runs, english_runs;  // live runs, in order
  std::vector<std::string> run_files;                     // every run made, for cleanup
  size_t run_sequence = 0;

  PostingStore chinese, english;
  KeyTable pair_keys{false};
  KeyTable word_keys{true};
  // Without phrases, each character slot is keyed slot << 16; this caches its store id so that
  // repeated characters skip the hash table. It is left empty in phrase mode.
  std::vector<uint32_t> char_ids;  // character database: slot -> store id

  static const char* final_name(int f) {
    static const char* const kNames[FileCount] = {
        fmt::kCrossFile,    fmt::kPathFile,     fmt::kFulltextFile, fmt::kCharHashFile,
        fmt::kCharPairFile, fmt::kCharIndexFile, fmt::kWordHashFile, fmt::kWordSignFile,
        fmt::kWordIndexFile, fmt::kPrefixFile,   fmt::kPropertyFile};
    return kNames[f];
  }

  // The budget is capped at 3 GiB, below the slab limit of the posting stores. Only the four files
  // written per document are opened now; the others are opened in finish.
  void start() {
    tag = temporary_tag();
    if (options.memory_budget > (size_t(3) << 30)) options.memory_budget = size_t(3) << 30;
    for (int f : {Cross, Path, Fulltext, Property}) open_temp(f);
    reset_chinese_keys();
  }

  // For example dir + the final name + ".1234-56789.tmp".
  void open_temp(int f) {
    temp_names[f] = dir + final_name(f) + tag;
    out[f].open(temp_names[f]);
  }

  // The ids restart at 0 after a spill, so the cache must be reset with them.
  void reset_chinese_keys() {
    if (!options.phrase) char_ids.assign(fmt::kCharSlots, kNone);
  }

  size_t memory() const {
    return chinese.memory() + english.memory() + pair_keys.memory() + word_keys.memory() +
           char_ids.capacity() * 4;
  }

  // In phrase mode the key is a pair of characters, slot << 16 | the next character's code;
  // otherwise it is one character with a zero low half.
  void add_char(uint32_t key, uint32_t document, uint16_t paragraph, uint16_t position) {
    uint32_t id;
    if (options.phrase) {
      id = pair_keys.find_or_add(key, chinese);
    } else {
      uint32_t& slot_id = char_ids[key >> 16];
      if (slot_id == kNone) slot_id = pair_keys.find_or_add(key, chinese);
      id = slot_id;
    }
    chinese.add(id, document, paragraph, position);
    ++stats.char_postings;
  }

  // Characters are posted at their byte offset in the paragraph, and words at their ordinal among
  // the paragraph's words.
  void index_paragraph(uint32_t document, uint16_t paragraph, std::string_view t) {
    const auto* s = reinterpret_cast<const unsigned char*>(t.data());
    size_t n = t.size();
    uint16_t ordinal = 0;
    char word[fmt::kMaxWordLength];
    size_t i = 0;
    while (i < n) {
      unsigned char c = s[i];
      if (c >= 0x80) {  // stored text: always the lead byte of a Big5 pair
        uint32_t slot = fmt::char_slot(c, s[i + 1]);
        if (!options.phrase)
          add_char(slot << 16, document, paragraph, uint16_t(i));
        else if (i + 3 < n && s[i + 2] >= 0x80)
          add_char(slot << 16 | fmt::char_code(s[i + 2], s[i + 3]), document, paragraph, uint16_t(i));
        i += 2;
      } else if (alnum(c)) {
        // Words are uppercased; letters past kMaxWordLength are dropped, but the scan still runs
        // to the end of the run, so the rest is not taken as a new word.
        size_t j = i, len = 0;
        while (j < n && alnum(s[j])) {
          if (len < sizeof word) {
            unsigned char u = s[j];
            word[len++] = char(u >= 'a' && u <= 'z' ? u - 32 : u);
          }
          ++j;
        }
        uint32_t id = word_keys.find_or_add(std::string_view(word, len), english);
        english.add(id, document, paragraph, ordinal++);
        ++stats.word_postings;
        i = j;
      } else {
        ++i;
      }
    }
  }

  // The document id is the number of documents added before it.
  void add(const IndexDocument& doc) {
    if (stats.documents >= uint32_t(INT32_MAX)) throw WriterFailure("too many documents");
    uint32_t document = stats.documents;

    // Stored paragraphs: sanitised, long ones split, at most 65,535.
    std::vector<std::string> texts;
    texts.reserve(doc.paragraphs.size());
    struct Piece { uint16_t kind; std::string_view text; };
    std::vector<Piece> pieces;
    for (const auto& p : doc.paragraphs) texts.push_back(index_sanitize_text(p.text));
    for (size_t k = 0; k < doc.paragraphs.size(); ++k) {
      auto parts = index_split_text(texts[k], fmt::kMaxParagraphText);
      stats.split_paragraphs += parts.size() - 1;
      for (auto part : parts) {
        // Paragraphs beyond kMaxParagraphs are dropped and counted; their split still counts in
        // split_paragraphs.
        if (pieces.size() == fmt::kMaxParagraphs) {
          ++stats.dropped_paragraphs;
          continue;
        }
        pieces.push_back({doc.paragraphs[k].kind, part});
      }
    }

    // fulltext.db: the entry, then the paragraph records right after it.
    uint64_t entry = out[Fulltext].size();
    // Record offsets follow the header and one 4-byte offset per paragraph. For pieces of 10 and
    // 20 bytes at entry E with header H and record header P, the records start at E+H+8 and
    // E+H+8+P+10. The limits are checked before any byte of the document is written.
    uint64_t at = entry + fmt::kFulltextEntryHeaderSize + 4ull * pieces.size();
    uint64_t end = at;
    for (const auto& p : pieces) end += fmt::kParagraphHeaderSize + p.text.size();
    if (end > kMaxOffset) throw WriterFailure("index too large: fulltext.db passes 4 GB");
    if (out[Path].size() + doc.path.size() + 1 > kMaxOffset)
      throw WriterFailure("index too large: path.db passes 4 GB");
    out[Fulltext].put16(uint16_t(pieces.size()));
    for (const auto& p : pieces) {
      out[Fulltext].put32(uint32_t(at));
      at += fmt::kParagraphHeaderSize + p.text.size();
    }
    for (const auto& p : pieces) {
      out[Fulltext].put16(p.kind);
      out[Fulltext].put16(uint16_t(p.text.size()));
      out[Fulltext].write(p.text.data(), p.text.size());
    }

    // Two u32 per document: the offset of its fulltext.db entry and the offset of its path.
    out[Cross].put32(uint32_t(entry));
    out[Cross].put32(uint32_t(out[Path].size()));
    out[Path].write(doc.path.data(), doc.path.size());
    // The NUL ends the path; add_document rejects paths that hold one.
    out[Path].write("", 1);
    out[Property].put32(uint32_t(doc.date));

    // The check runs after each paragraph, which is why nearly_full leaves room for one more
    // paragraph's words.
    for (size_t k = 0; k < pieces.size(); ++k) {
      index_paragraph(document, uint16_t(k), pieces[k].text);
      stats.text_bytes += pieces[k].text.size();
      if (memory() > options.memory_budget || word_keys.nearly_full()) spill();
    }
    stats.paragraphs += pieces.size();
    ++stats.documents;
  }

  // One counter for both kinds, so every run name is unique, such as "run-c-3" + tag.
  std::string new_run(const char* kind) {
    run_files.push_back(dir + "run-" + kind + "-" + std::to_string(run_sequence++) + tag);
    return run_files.back();
  }

  // Each record holds a 1-byte key length, the key, a u32 count, then the coded postings copied
  // from the chain unchanged. The run is closed without syncing.
  void write_run(const std::string& path, const PostingStore& store, const KeyTable& keys) {
    OutFile run;
    run.open(path);
    std::vector<uint32_t> ids = keys.sorted_ids();
    for (uint32_t id : ids) {
      std::string key = keys.words() ? std::string(keys.word_of(id)) : chinese_key_bytes(keys.number(id));
      const auto& k = store.key(id);
      unsigned char len = uint8_t(key.size());
      run.write(&len, 1);
      run.write(key.data(), key.size());
      run.put32(k.count);
      store.for_each_chunk(k, [&](const unsigned char* p, size_t n) { run.write(p, n); });
    }
    run.close(false);
  }

  // Both stores and both tables are emptied together, which keeps their ids paired.
  void spill() {
    if (chinese.key_count() > 0) {
      chinese_runs.push_back(new_run("c"));
      write_run(chinese_runs.back(), chinese, pair_keys);
    }
    if (english.key_count() > 0) {
      english_runs.push_back(new_run("e"));
      write_run(english_runs.back(), english, word_keys);
    }
    chinese.clear();
    english.clear();
    pair_keys.clear();
    word_keys.clear();
    reset_chinese_keys();
    ++stats.runs;
  }

  // chash.db is a fixed table indexed by character slot, built zeroed in memory and written after
  // the merge.
  void finish() {
    // Chinese: chash.db from a table, clist.db and cindex.db as the merge goes.
    std::string chash(fmt::kCharHashFileSize, '\0');
    auto* ch = reinterpret_cast<unsigned char*>(chash.data());
    open_temp(CharIndex);
    if (options.phrase) open_temp(CharPair);
    {
      std::vector<std::unique_ptr<Source>> sources;
      // compact_runs is given new_run, so any run it makes is tracked for removal.
      compact_runs(chinese_runs, [&] { return new_run("c"); });
      for (const auto& r : chinese_runs) sources.push_back(std::make_unique<RunSource>(r));
      sources.push_back(std::make_unique<MemorySource>(chinese, pair_keys));
      uint32_t current_slot = kNone;
      PostingSink sink(out[CharIndex], false);
      merge_sources(sources, sink, [](const std::string&, uint32_t) {},
                    [&](const std::string& key, uint32_t count, uint32_t offset) {
        auto* k = reinterpret_cast<const unsigned char*>(key.data());
        // The slot is the first two bytes of the big-endian key, that is key >> 16.
        uint32_t slot = uint32_t(k[0]) << 8 | k[1];
        unsigned char* rec = ch + size_t(slot) * fmt::kCharHashRecordSize;
        ++stats.char_keys;
        if (!options.phrase) {
          le::put32(rec, count);
          le::put32(rec + 4, offset);
          return;
        }
        // Keys come in order, so all pairs of one slot arrive together: the first sets the slot's
        // offset in clist.db, and each adds one to its count. This relies on the table starting
        // zeroed.
        if (slot != current_slot) {
          current_slot = slot;
          if (out[CharPair].size() > kMaxOffset) throw WriterFailure("index too large: clist.db passes 4 GB");
          le::put32(rec + 4, uint32_t(out[CharPair].size()));
        }
        le::put32(rec, le::get32(rec) + 1);
        // 12 bytes per pair: the second character's code, two zero bytes, the posting count and
        // the offset in cindex.db.
        out[CharPair].put16(uint16_t(k[2] << 8 | k[3]));
        out[CharPair].put16(0);
        out[CharPair].put32(count);
        out[CharPair].put32(offset);
      });
    }
    // Frees the Chinese state before the English merge.
    chinese.clear();
    pair_keys.clear();
    open_temp(CharHash);
    out[CharHash].write(chash.data(), chash.size());

    // English: ehash.db, esign.db, eindex.db, and the prefix table.
    open_temp(WordHash);
    open_temp(WordSign);
    open_temp(WordIndex);
    PrefixTableBuilder prefixes;
    {
      std::vector<std::unique_ptr<Source>> sources;
      compact_runs(english_runs, [&] { return new_run("e"); });
      for (const auto& r : english_runs) sources.push_back(std::make_unique<RunSource>(r));
      sources.push_back(std::make_unique<MemorySource>(english, word_keys));
      PostingSink sink(out[WordIndex], false);
      merge_sources(sources, sink, [](const std::string&, uint32_t) {},
                    [&](const std::string& word, uint32_t, uint32_t offset) {
        // A fixed-size, zero-padded field; longer words are cut to kMaxWordLength.
        char text[fmt::kWordTextSize] = {};
        std::memcpy(text, word.data(), std::min(word.size(), fmt::kMaxWordLength));
        out[WordHash].write(text, sizeof text);
        out[WordHash].put32(offset);
        WordSignature sig = word_signature(word);
        out[WordSign].put32(sig.letters);
        out[WordSign].put32(sig.transitions);
        prefixes.add(word);
        ++stats.words;
      });
    }
    english.clear();
    word_keys.clear();
    open_temp(Prefix);
    std::string table = prefixes.finish();
    out[Prefix].write(table.data(), table.size());

    // Every file is complete and closed before the replacement; runs are no longer needed.
    for (auto& f : out) f.close(options.sync);
    remove_runs();
    // The whole set replaces the old one at once for readers (index_replace.h).
    std::vector<IndexFileMove> moves;
    // Only files opened in this build are moved in.
    for (int f = 0; f < FileCount; ++f)
      if (!temp_names[f].empty()) moves.push_back({temp_names[f], final_name(f)});
    // An empty temp removes the file in the same replacement, so a clist.db left by an earlier
    // phrase build cannot outlive it.
    if (!options.phrase) moves.push_back({std::string(), fmt::kCharPairFile});  // stale
    IndexReplaceOptions replace;
    replace.sync = options.sync;
    replace.rename = options.rename_hook;
    replace.committed = options.committed;
    replace.unlink = options.unlink_hook;
    std::string why;
    if (!index_replace_files(dir, moves, replace, why, &warning)) throw WriterFailure(why);
    // The temporary files now carry their final names, so nothing is left for abandon to remove.
    for (auto& name : temp_names) name.clear();
    finished = true;
  }

  void remove_runs() {
    for (const auto& r : run_files) ::unlink(r.c_str());
    run_files.clear();
    chinese_runs.clear();
    english_runs.clear();
  }

  // Closes without syncing, ignoring close failures, then removes every temporary file and run.
  void abandon() {
    for (int f = 0; f < FileCount; ++f) {
      if (out[f].is_open()) {
        try {
          out[f].close(false);
        } catch (const WriterFailure&) {
        }
      }
      if (!temp_names[f].empty()) ::unlink(temp_names[f].c_str());
      temp_names[f].clear();
    }
    remove_runs();
  }

  // Failure is sticky: once a WriterFailure or bad_alloc is caught, every later call returns false
  // and keeps the first error.
  template <class Body>
  bool guarded(Body body) {
    if (failed) return false;
    if (finished) {
      error = "the index is already finished";
      return false;
    }
    try {
      body();
      return true;
    } catch (const WriterFailure& e) {
      error = e.what();
    } catch (const std::bad_alloc&) {
      error = "Out of memory !";
    }
    failed = true;
    abandon();
    return false;
  }
};

IndexWriter::IndexWriter(std::string directory, IndexWriterOptions options)
    : impl_(std::make_unique<Impl>()) {
  impl_->dir = std::move(directory);
  impl_->options = options;
  // A failure here is kept in failed and error, not thrown.
  impl_->guarded([&] { impl_->start(); });
}

IndexWriter::~IndexWriter() {
  if (!impl_->finished) impl_->abandon();
}

bool IndexWriter::add_document(const IndexDocument& document) {
  // A rejected path leaves the writer usable: error is set, but failed stays false.
  if (!impl_->failed && !impl_->finished &&
      (document.path.empty() || document.path.size() >= fmt::kMaxPathBytes ||
       document.path.find('\0') != std::string::npos)) {
    impl_->error = "path rejected (must be 1 to " + std::to_string(fmt::kMaxPathBytes - 1) +
                   " bytes without NUL): " + document.path.substr(0, 80);
    ++impl_->stats.rejected_documents;
    return false;
  }
  return impl_->guarded([&] { impl_->add(document); });
}

bool IndexWriter::finish() {
  return impl_->guarded([&] { impl_->finish(); });
}

bool IndexWriter::failed() const { return impl_->failed; }
const std::string& IndexWriter::error() const { return impl_->error; }
// Set when finish succeeded but old links of the replaced set could not be removed.
const std::string& IndexWriter::warning() const { return impl_->warning; }
const IndexWriterStats& IndexWriter::stats() const { return impl_->stats; }

}  // namespace qm
