// The chunk model and its only builder (see chunk_model.h).
#include "filters/framework/chunk_model.h"

#include <algorithm>
#include <cstddef>

namespace kvx {

// Fixes the section record's layout: six 32-bit words in the order section() writes them, with
// FirstItem as the fourth word at byte 12, which item() rewrites in place.
static_assert(sizeof(KVXSECTIONRECORD) == 24 && offsetof(KVXSECTIONRECORD, FirstItem) == 12);
// Object records are copied as raw struct bytes, so the struct's size and field offsets must match
// the 0x88-byte unit that range 13 declares in kUnitSizes.
static_assert(sizeof(KVXOBJECTITEM) == 0x88 && offsetof(KVXOBJECTITEM, DataLength) == 0x30 &&
              offsetof(KVXOBJECTITEM, BorderB) == 0x4C && offsetof(KVXOBJECTITEM, Flags) == 0x80);

namespace {
// Indexed by range number. unit_count divides a range's byte length by these sizes, so every range
// is kept a whole multiple of its unit. Range 0 units are 16 bytes: a kind and three words.
constexpr uint32_t kUnitSizes[KVXRANGE_COUNT] = {16, sizeof(KVXSECTIONRECORD), 2, 1, 16, 16, 16, 40, 16, 2,
                                                 16, 16, 20, sizeof(KVXOBJECTITEM), 16, 16, 12, 16};
// Chunk numbers fill the top 16 bits of an item id, so 0xFFFF is the last chunk an id can name.
constexpr uint32_t kMaxChunks = 0xFFFF;
}  // namespace

// Unknown ranges give 0.
uint32_t range_unit_size(uint32_t range) { return range < KVXRANGE_COUNT ? kUnitSizes[range] : 0; }

// Little-endian: 0x11223344 is written as the bytes 44 33 22 11.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void put_u16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

uint32_t ChunkModel::unit_count(uint32_t range) const {
  if (range >= KVXRANGE_COUNT) return 0;
  return uint32_t(ranges_[range].size() / kUnitSizes[range]);
}

// For range 0 the id's high half picks a chunk and its low half a place in it. With chunk_first_ =
// {0, 3} and 5 items, id 0x10001 gives index 3 + 1 = 4, while 0x10002 gives 5, which is the end
// and is refused. Other ranges take any id below their unit count.
bool ChunkModel::index_of(uint32_t range, uint32_t id, uint32_t& index) const {
  if (range >= KVXRANGE_COUNT) return false;
  if (range != KVXRANGE_ITEMS) {
    if (id >= unit_count(range)) return false;
    index = id;
    return true;
  }
  uint32_t chunk = id >> 16;
  if (chunk >= chunk_first_.size()) return false;
  // The last chunk ends at the item count. An empty chunk's first index equals the next chunk's
  // first index, so every id in it is refused.
  uint32_t end = chunk + 1 < chunk_first_.size() ? chunk_first_[chunk + 1] : uint32_t(item_ids_.size());
  uint32_t at = chunk_first_[chunk] + (id & 0xFFFF);
  if (at >= end) return false;
  index = at;
  return true;
}

// Nothing is checked here: index must already lie within the range, and for range 0 below
// item_count().
uint32_t ChunkModel::id_at(uint32_t range, uint32_t index) const {
  return range == KVXRANGE_ITEMS ? item_ids_[index] : index;
}

uint32_t ChunkModel::word(uint32_t range, uint32_t index, uint32_t w) const {
  const std::vector<uint8_t>& b = ranges_[range];
  size_t at = size_t(index) * kUnitSizes[range] + 4 * size_t(w);
  // A word past the end of the range reads as 0 rather than failing.
  if (at + 4 > b.size()) return 0;
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

ChunkBuilder::ChunkBuilder() : model_(std::make_unique<ChunkModel>()) {}

bool ChunkBuilder::fail(const std::string& why) {
  error_ = why;
  return false;
}

bool ChunkBuilder::section(uint32_t type, const std::vector<uint16_t>& name, uint32_t date_base,
                           uint32_t date_flags) {
  if (!model_) return fail("the model is finished");
  if (!group_stack_.empty()) return fail("a section cannot start inside a group");
  // The first section takes chunk 0. Each later section opens a new chunk, even when the previous
  // chunk holds no items.
  uint32_t next_chunk = started_ ? chunk_ + 1 : 0;
  if (next_chunk > kMaxChunks) return fail("too many chunks");
  if (name.size() > 0xFFFF) return fail("section name too long");
  std::vector<uint8_t>& names = model_->ranges_[KVXRANGE_NAMES];
  // The record stores the name's first 16-bit unit index, or 0xFFFFFFFF when the name is empty.
  uint32_t name_unit = name.empty() ? 0xFFFFFFFFu : uint32_t(names.size() / 2);
  for (uint16_t u : name) put_u16(names, u);
  // Closes the previous section's span at the current item count before the new section starts.
  if (!model_->sections_.empty()) model_->sections_.back().end_index = item_count();
  chunk_ = next_chunk;
  in_chunk_ = 0;
  started_ = true;
  SectionSpan span;
  span.type = type;
  span.first_index = span.end_index = item_count();
  model_->sections_.push_back(span);
  std::vector<uint8_t>& rec = model_->ranges_[KVXRANGE_SECTIONS];
  put_u32(rec, type);
  put_u32(rec, name_unit);
  put_u32(rec, uint32_t(name.size()));
  put_u32(rec, (chunk_ << 16));  // the first item's id, fixed when the first item comes
  put_u32(rec, date_base);
  put_u32(rec, date_flags);
  return true;
}

bool ChunkBuilder::item(uint32_t kind, uint32_t a, uint32_t b, uint32_t c, uint32_t* id) {
  if (!model_) return fail("the model is finished");
  if (!started_) return fail("an item before the first section");
  // A chunk that is full at 65,536 places rolls over to the next chunk, so one section may span
  // several chunks.
  if (in_chunk_ == 0x10000) {
    if (chunk_ + 1 > kMaxChunks) return fail("too many chunks");
    ++chunk_;
    in_chunk_ = 0;
  }
  uint32_t new_id = chunk_ << 16 | in_chunk_;
  std::vector<uint8_t>& items = model_->ranges_[KVXRANGE_ITEMS];
  put_u32(items, kind);
  put_u32(items, a);
  put_u32(items, b);
  put_u32(items, c);
  while (model_->chunk_first_.size() <= chunk_) model_->chunk_first_.push_back(item_count());
  model_->item_ids_.push_back(new_id);
  ++in_chunk_;
  SectionSpan& s = model_->sections_.back();
  s.end_index = item_count();
  // Only a section's first item rewrites the section record's FirstItem with its own id.
  if (s.end_index == s.first_index + 1) {
    std::vector<uint8_t>& rec = model_->ranges_[KVXRANGE_SECTIONS];
    // rec.size() minus 24 is the start of the last record, the one section() wrote; adding 12
    // reaches FirstItem.
    size_t at = rec.size() - sizeof(KVXSECTIONRECORD) + offsetof(KVXSECTIONRECORD, FirstItem);
    for (int i = 0; i < 4; ++i) rec[at + i] = uint8_t(new_id >> (8 * i));
  }
  if (id) *id = new_id;
  return true;
}

void ChunkBuilder::reserve_items(uint64_t more) {
  if (!model_) return;
  std::vector<uint8_t>& items = model_->ranges_[KVXRANGE_ITEMS];
  // No more than the 2^32 ids can name. A sixteenth more for what follows, so that a few
  // items after these do not copy them all (room that is not written costs no memory),
  // and at least twice the room there was, so that many small reservations (a sheet
  // each) still grow the model geometrically.
  more = std::min<uint64_t>(more, 0xFFFFFFFFu - model_->item_ids_.size());
  const size_t total = model_->item_ids_.size() + size_t(more);
  if (total <= model_->item_ids_.capacity()) return;
  // For example, with 1000 items, a capacity of 1024 and more = 5000, total is 6000 and room is
  // max(6000 + 375 + 64, 2048) = 6439.
  const size_t room = std::max(total + total / 16 + 64, 2 * model_->item_ids_.capacity());
  // Range-0 units are 16 bytes per item, so the byte vector gets room that matches the id vector.
  items.reserve(room * 16);
  model_->item_ids_.reserve(room);
}

bool ChunkBuilder::text(uint32_t charset, const std::vector<uint16_t>& units) {
  if (!started_) return fail("text before the first section");
  std::vector<uint8_t>& t = model_->ranges_[KVXRANGE_TEXT];
  // The first unit index is taken before the item is added. If item() refuses, no units are
  // written.
  uint32_t first = uint32_t(t.size() / 2);
  if (!item(KVXITEM_TEXT, charset, first, uint32_t(units.size()))) return false;
  for (uint16_t u : units) put_u16(t, u);
  SectionSpan& s = model_->sections_.back();
  // Only the first text run with a nonzero set sets the section's charset.
  if (s.charset == 0) s.charset = charset;
  return true;
}

bool ChunkBuilder::append(uint32_t range, const std::vector<uint8_t>& bytes, uint32_t* first) {
  if (!model_) return fail("the model is finished");
  // Ranges 0, 1 and 16 are filled only by item(), section() and group_open(), so their ids and
  // indexes stay in step.
  if (range >= KVXRANGE_COUNT || range == KVXRANGE_ITEMS || range == KVXRANGE_SECTIONS || range == KVXRANGE_GROUPS)
    return fail("range " + std::to_string(range) + " is not filled by records");
  uint32_t unit = kUnitSizes[range];
  if (bytes.size() % unit != 0)
    return fail("range " + std::to_string(range) + " takes units of " + std::to_string(unit) + " bytes");
  std::vector<uint8_t>& r = model_->ranges_[range];
  // Keeps the range's unit count below 2^32, so unit indexes still fit in 32 bits.
  if ((r.size() + bytes.size()) / unit > 0xFFFFFFF0u) return fail("range too large");
  if (first) *first = uint32_t(r.size() / unit);
  r.insert(r.end(), bytes.begin(), bytes.end());
  return true;
}

bool ChunkBuilder::group_open(uint32_t code, uint32_t id_word, uint32_t c) {
  uint32_t id = 0;
  // The open is itself a main-stream item, and its id is what range 16 records.
  if (!item(KVXITEM_GROUPOPEN, code, id_word, c, &id)) return false;
  group_stack_.push_back(code);
  if (code == KVXGROUP_STYLE || code == KVXGROUP_PICTURE) {
    std::vector<uint8_t>& g = model_->ranges_[KVXRANGE_GROUPS];
    put_u32(g, id);
    put_u32(g, code);
    put_u32(g, id_word);
  }
  return true;
}

bool ChunkBuilder::group_close() {
  if (group_stack_.empty()) return fail("a group close without an open group");
  // The close item carries the code of the group it closes.
  if (!item(KVXITEM_GROUPCLOSE, group_stack_.back(), 0, 0)) return false;
  group_stack_.pop_back();
  return true;
}

const std::string& ChunkBuilder::cut() const {
  // A static empty string, so a finished builder still returns a valid reference.
  static const std::string kWhole;
  return model_ ? model_->cut_ : kWhole;
}

std::unique_ptr<ChunkModel> ChunkBuilder::finish() {
  if (!model_) {
    fail("the model is finished");
    return nullptr;
  }
  if (!group_stack_.empty()) {
    fail(std::to_string(group_stack_.size()) + " group(s) left open");
    return nullptr;
  }
  // Ownership moves to the caller. With model_ now null, the building calls, note_cut and finish
  // refuse afterwards.
  return std::move(model_);
}

}  // namespace kvx
