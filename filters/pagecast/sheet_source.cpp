// The sheet writer's document source over the framework's chunker, data values, the
// format cache and the cell formatting calls over it (see sheet_source.h).
#include "filters/pagecast/sheet_source.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "filters/pagecast/charsets.h"
#include "filters/sheet_numbers/cell_values.h"
#include "filters/sheet_numbers/locales.h"

namespace pc {

namespace {

constexpr uint32_t kEndItem = 0, kColumnCountItem = 75, kValueItem = 224;
constexpr uint32_t kGroupOpen = 67, kGroupClose = 68, kTextItem = 7;
// Guards for damaged groups: items of one format and its nesting.
constexpr size_t kMaxFormatItems = 4096;

// The framework's 8-bit texts are ASCII, or Big5 in the Taiwan locale: as Unicode.
std::u16string Big5Text(const std::string& bytes) {
  // The buffer has one unit more than the byte count. The converter's reported count is clamped to
  // the byte count, so the copy never takes more units than bytes.
  std::vector<uint16_t> units(bytes.size() + 1);
  const uint32_t n = std::min<uint32_t>(
      UTMultiToDoubleByte(KVXCS_BIG5, bytes.data(), uint32_t(bytes.size()), units.data(), uint32_t(units.size())),
      uint32_t(bytes.size()));
  // A failed mapping returns an empty string rather than unmapped units.
  if (MapText16(units.data(), n, KVXCS_BIG5, KVXCS_UNICODE) != KVX_OK) return u"";
  return std::u16string(units.begin(), units.begin() + n);
}

std::u16string FrameworkText(uint32_t id) {
  char buffer[128] = {};
  // The buffer starts zeroed and one byte is held back from the call, so the text stays terminated
  // even when it fills the buffer.
  if (UTGetString(id, buffer, sizeof buffer - 1, 0) != KVX_OK) return u"";
  return Big5Text(buffer);
}

}  // namespace

ChunkerSheetSource::ChunkerSheetSource(KVXHANDLE chunker, KVXHANDLE exportHandle) : chunker_(chunker) {
  // An option that has no export handle, or whose read fails, keeps the context's default. The
  // locale is always taken from the framework text kTextLocaleName.
  context_.texts = FrameworkText;
  KVXNUMBERFORMATS nf{};
  uint32_t size = sizeof nf;
  // The number formats record is used only when the option filled the whole structure. Its first
  // 32 bytes go to the reader.
  if (exportHandle != 0 && DAGetOption(exportHandle, KVXOPT_NUMBERFORMATS, &nf, &size) == KVX_OK &&
      size >= sizeof nf) {
    unsigned char record[32];
    std::memcpy(record, &nf, sizeof record);
    context_.formats = ReadNumberFormatsRecord(record, Big5Text);
  }
  context_.locale = LocaleOfTag(FrameworkText(kTextLocaleName));
  uint32_t dateFormats = 0;
  size = sizeof dateFormats;
  // Bit value 2 of the date formats option sets keepTwelveHour.
  if (exportHandle != 0 && DAGetOption(exportHandle, KVXOPT_DATEFORMATS, &dateFormats, &size) == KVX_OK)
    context_.keepTwelveHour = (dateFormats & 2) != 0;
}

bool ChunkerSheetSource::bind(uint32_t section) {
  KVXSECTIONINFO info{};
  // On failure nothing changes, so any earlier binding stays in force. On success the group index
  // is emptied, so group() walks the new section when next called.
  if (CHGetSectionInfo(chunker_, section, &info) != KVX_OK || info.ItemCount == 0) return false;
  first_ = info.FirstItem;
  last_ = info.LastItem;
  groupsRead_ = false;
  groups_.clear();
  return true;
}

KVXSTATUS ChunkerSheetSource::item(uint32_t stream, uint32_t id, uint32_t words[4]) {
  // Reads past the bound section answer a zeroed item, which the cell walks take as the end item.
  // This keeps every walk inside the section.
  if (stream == 0 && last_ != kNoItem && id > last_) {
    std::memset(words, 0, 16);
    return KVX_OK;
  }
  uint32_t unit[6] = {};  // the largest unit read here: a 24-byte section record
  // Only stream 0, stream 1 and the cell ranges can be read. Past-end stream-0 reads are answered
  // above, before this check and without the chunker.
  if (stream != 0 && stream != 1 && stream != KVXRANGE_CELLRANGES) return KVXERR_BADPARAM;
  if (KVXSTATUS s = CHGetItem(chunker_, stream, id, unit, nullptr)) return s;
  if (stream == KVXRANGE_CELLRANGES) {
    // {first item, first cell, cells} as {0, first item, cells, first cell}.
    words[0] = 0;
    words[1] = unit[0];
    words[2] = unit[2];
    words[3] = unit[1];
    return KVX_OK;
  }
  std::memcpy(words, unit, 16);
  // The column count arrives in field 1. Moving it to field 2 and zeroing field 1 gives the layout
  // CUGetSSSectionParams reads.
  if (stream == 0 && words[0] == kColumnCountItem) {
    words[2] = words[1];
    words[1] = 0;
  }
  return KVX_OK;
}

KVXSTATUS ChunkerSheetSource::itemId(uint32_t stream, uint32_t index, uint32_t* id) {
  return CHGetItemId(chunker_, stream, index, id);
}

KVXSTATUS ChunkerSheetSource::nextId(uint32_t stream, uint32_t id, uint32_t* next) {
  // Stepping at or past last_ never calls the chunker. It yields id + 1, which item() answers as
  // the end item, so a walk ends even where the chunker has no next item.
  if (stream == 0 && last_ != kNoItem && id >= last_) {
    // Past the section: an id that reads as the end item.
    if (id == 0xFFFFFFFFu) return KVXERR_NOITEM;
    *next = id + 1;
    return KVX_OK;
  }
  return CHNextItemId(chunker_, stream, id, next);
}

KVXSTATUS ChunkerSheetSource::sectionInfo(uint32_t section, uint32_t* first, uint32_t* last) {
  KVXSECTIONINFO info{};
  if (KVXSTATUS s = CHGetSectionInfo(chunker_, section, &info)) return s;
  *first = info.FirstItem;
  *last = info.LastItem;
  return KVX_OK;
}

KVXSTATUS ChunkerSheetSource::value(uint32_t unit, unsigned char bytes[16]) {
  return CHGetItem(chunker_, KVXRANGE_VALUES, unit, bytes, nullptr);
}

KVXSTATUS ChunkerSheetSource::text(uint32_t first, uint32_t count, std::u16string* out) {
  out->clear();
  if (count == 0) return KVX_OK;
  std::vector<uint16_t> units(count);
  // count * 2 is the byte size of count 16-bit units. A count of 0 has already returned an empty
  // string without calling the chunker.
  if (KVXSTATUS s = CHGetItems(chunker_, KVXRANGE_TEXT, first, units.data(), count * 2)) return s;
  out->assign(units.begin(), units.end());
  return KVX_OK;
}

uint32_t ChunkerSheetSource::group(uint32_t code, uint32_t idWord) {
  // The index is built once per binding. With no bound section it stays empty, and every lookup
  // answers kNoItem.
  if (!groupsRead_ && first_ != kNoItem) {
    // One walk over the bound section notes every group open.
    groupsRead_ = true;
    uint32_t id = first_, w[4];
    while (id <= last_ && CHGetItem(chunker_, 0, id, w, nullptr) == KVX_OK) {
      // try_emplace keeps the first group opened with a given code and id word, so later
      // duplicates do not replace it.
      if (w[0] == kGroupOpen) groups_.try_emplace({w[1], w[2]}, id);
      // The walk stops at last_ before asking for another id, and also stops on any read failure.
      if (id == last_ || CHNextItemId(chunker_, 0, id, &id) != KVX_OK) break;
    }
  }
  auto it = groups_.find({code, idWord});
  return it == groups_.end() ? kNoItem : it->second;
}

void ChunkerSheetSource::dates(uint32_t section, uint32_t* base, uint32_t* flags) {
  *base = *flags = 0;
  uint32_t entry = 0;
  KVXSECTIONRECORD rec{};
  if (CHGetItemId(chunker_, KVXRANGE_SECTIONS, section, &entry) == KVX_OK &&
      CHGetItem(chunker_, KVXRANGE_SECTIONS, entry, &rec, nullptr) == KVX_OK) {
    *base = rec.DateBase;
    *flags = rec.DateFlags;
  }
}

int FUDataVal(SheetSource& src, uint32_t itemId, double* out) {
  *out = 0;
  uint32_t w[4];
  if (src.item(0, itemId, w) != KVX_OK || w[0] != kValueItem) return 0;
  unsigned char bytes[16];
  if (src.value(w[1], bytes) != KVX_OK) return 0;
  // The tag is read from the first four bytes as little-endian, whatever the host byte order.
  uint32_t tag = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  // With tag 1, the 8 bytes from byte 8 are passed with storage type 4 in place of the item's
  // field 3.
  if (tag == 1) return FUDataValFromUnion(bytes + 8, 8, w[2], 4, out);
  return FUDataValFromUnion(bytes + 4, 12, w[2], w[3], out);
}

bool FormatCache::Read(uint32_t groupItem, SheetSource& src, Format* out) {
  // Keeps only items lying directly inside depth-1 section groups. It succeeds at the close that
  // balances the opener, and fails on a read error, at the section's end, or after kMaxFormatItems
  // items.
  out->sections.clear();
  uint32_t id = groupItem, w[4];
  if (src.item(0, id, w) != KVX_OK || w[0] != kGroupOpen) return false;
  std::vector<FormatItem>* section = nullptr;
  int depth = 0;
  size_t read = 0;
  for (;;) {
    if (src.nextId(0, id, &id) != KVX_OK || src.item(0, id, w) != KVX_OK) return false;
    if (++read > kMaxFormatItems || w[0] == kEndItem) return false;
    if (w[0] == kGroupOpen) {
      ++depth;
      if (depth == 1 && w[1] == kFormatSectionCode) {
        // Sections are numbered by their id word; a gap leaves an empty section.
        if (w[2] == 0 || w[2] > 64) return false;
        // For example, sections 1 and 3 give a vector of 3 entries whose second entry stays empty.
        if (out->sections.size() < w[2]) out->sections.resize(w[2]);
        section = &out->sections[w[2] - 1];
        section->clear();
      }
      continue;
    }
    if (w[0] == kGroupClose) {
      if (depth == 0) return true;
      if (depth == 1 && section) {
        // Closing a section appends the kind-68 end marker that the formatter expects.
        section->push_back(FormatItem{kGroupClose, 0, 0, {}});
        section = nullptr;
      }
      --depth;
      continue;
    }
    // Items in nested groups and items between sections are dropped.
    if (!section || depth != 1) continue;
    FormatItem it{w[0], w[1], w[2], {}};
    it.field3 = w[3];
    if (w[0] == kTextItem) {
      // A text run longer than 0x8000 units fails the whole read.
      if (w[3] > 0x8000 || src.text(w[2], w[3], &it.text) != KVX_OK) return false;
    } else if (w[0] == kValueItem) {
      // A value that cannot be read leaves number at 0 and does not fail the read.
      FUDataVal(src, id, &it.number);
    }
    section->push_back(std::move(it));
  }
}

const FormatCache::Format* FormatCache::get(uint32_t number, SheetSource& src) {
  // Every number is read at most once. Misses are cached as null too, so an absent or unreadable
  // format is never searched for again. Each Format lives in a unique_ptr inside the map, so
  // returned pointers stay valid as long as the cache does.
  auto it = formats_.find(number);
  if (it != formats_.end()) return it->second.get();
  std::unique_ptr<Format> f;
  // Format 0 is never looked up and always caches null.
  uint32_t at = number == 0 ? kNoItem : src.group(kFormatGroupCode, number);
  if (at != kNoItem) {
    f = std::make_unique<Format>();
    // A failed read, or one that yields no sections, is stored as null. Every non-null format
    // therefore has at least one section.
    if (!Read(at, src, f.get()) || f->sections.empty()) f.reset();
  }
  return formats_.emplace(number, std::move(f)).first->second.get();
}

namespace {

// A condition's target: with the group tag, a section of the same format by its number;
// otherwise the first section of the format with that number.
FormatSectionResolver Resolver(const FormatCache::Format* format, FormatCache& cache, SheetSource& src) {
  // The lambda holds the cache and source by reference, so it must not outlive them. For example,
  // target 2 with byGroupTag gives this format's second section; without byGroupTag it gives
  // format 2's first section.
  return [format, &cache, &src](uint32_t target, bool byGroupTag) -> const std::vector<FormatItem>* {
    const FormatCache::Format* in = byGroupTag ? format : cache.get(target, src);
    uint32_t section = byGroupTag ? target : 1;
    if (!in || section == 0 || section > in->sections.size() || in->sections[section - 1].empty()) return nullptr;
    return &in->sections[section - 1];
  };
}

}  // namespace

std::u16string FormatCellNumber(FormatCache& cache, SheetSource& src, uint32_t number, double value, double dateBase,
                                uint32_t dateFlags, uint32_t* colour, const DateTimeContext& context) {
  const FormatCache::Format* format = cache.get(number, src);
  return FormatSheetValue(format ? &format->sections : nullptr, Resolver(format, cache, src), value, dateBase,
                          dateFlags, colour, context);
}

int FormatTextCellColour(FormatCache& cache, SheetSource& src, uint32_t number, uint32_t* colour,
                         uint32_t* attribute) {
  const FormatCache::Format* format = cache.get(number, src);
  // sections[0] exists for every non-null format, so only an empty first section and a missing
  // format answer kCellNotFound here.
  if (!format || format->sections[0].empty()) return kCellNotFound;
  return FUFormatTextCell(&format->sections[0], Resolver(format, cache, src), colour, attribute);
}

}  // namespace pc
