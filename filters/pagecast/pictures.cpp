// Pictures of the HTML export: nested graphics exports, IMG elements, links offered to
// the host and the spacer picture (see pictures.h).
#include "pictures.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "filters/graphics/placeholders.h"
#include "blocks.h"
#include "chars.h"
#include "charsets.h"
#include "gif.h"
#include "output_text.h"

namespace pc {

// Per-export picture state, created on first use by pictures() and shared through x.pictures; it
// holds the link text block between process_link and its release, the link-only switch and the
// once-only spacer result.
struct PictureState {
  // The link text block of EUProcessLink, held until EUCleanupAfterLink.
  void* link_handle = nullptr;
  // The locked address of the link block; link.Text is compared with it to tell whether the host
  // replaced the text.
  void* link_data = nullptr;
  // Size of the held block in bytes, 0 when none is held; it bounds the text scans of text_limit
  // and the Unicode rewrite.
  uint32_t link_bytes = 0;
  bool link_only = false;
  // Set on the first SpacerPicture call whether or not the file is made, so a failed attempt is
  // not retried.
  bool spacer_tried = false;
  // The spacer file's name as 8-bit text; stays empty when the spacer could not be made.
  std::string spacer_link;
};

namespace {

// Bytes of each link block, twice kLinkTextMax, so text rewritten as Unicode (two bytes a unit
// plus a two-byte terminator) still fits: 2,048 bytes hold 1,023 units.
constexpr uint32_t kLinkBlock = 2048;
// Longest link text read from the document, counted in units and again in bytes with its
// terminator.
constexpr uint32_t kLinkTextMax = 1024;
constexpr uint32_t kNoItem = 0xFFFFFFFFu;
// File kind handed to open_new_file for every picture file made here.
constexpr uint32_t kPictureFileKind = 0x202;
// Upper bound on the resolution passed to nested exports.
constexpr uint32_t kMaxResolution = 2400;
constexpr uint32_t kHtmlModuleWord = 2;

// Returns the export's picture state, creating it on the first call so every routine here sees the
// same record.
PictureState& pictures(Export& x) {
  if (!x.pictures) x.pictures = std::make_shared<PictureState>();
  return *x.pictures;
}

bool is_unicode(uint32_t charset) { return UTGetUnknownCharSet(charset) == KVXCS_UNICODE; }

// Text in a link block: 8-bit text of a set (a lead byte and its trail form one unit), or
// Unicode units high byte first; up to the terminator or limit bytes.
std::vector<uint16_t> widen_link_text(const uint8_t* text, uint32_t charset, size_t limit) {
  // Unicode text: two bytes a unit, high first, stopping at a zero unit or when no whole unit fits
  // before limit; bytes 00 41 00 00 give one unit 0x41.
  std::vector<uint16_t> units;
  if (text == nullptr) return units;
  if (is_unicode(charset)) {
    for (size_t i = 0; i + 1 < limit; i += 2) {
      uint16_t u = uint16_t(text[i] << 8 | text[i + 1]);
      if (u == 0) break;
      units.push_back(u);
    }
    return units;
  }
  // 8-bit text: a lead byte followed by a nonzero trail byte within limit is packed as lead << 8 |
  // trail; a lead byte at the end or before the terminator stays a single unit.
  for (size_t i = 0; i < limit && text[i] != 0; ++i) {
    if (UTIsLeadByte(charset, text[i]) && i + 1 < limit && text[i + 1] != 0) {
      units.push_back(uint16_t(text[i] << 8 | text[i + 1]));
      ++i;
    } else {
      units.push_back(text[i]);
    }
  }
  return units;
}

// Maps units of a set to Unicode in place; the map's status.
KVXSTATUS map_to_unicode(std::vector<uint16_t>& units, uint32_t charset) {
  // Unicode input is already in the target form and is left as it is.
  if (is_unicode(charset)) return KVX_OK;
  KVXCHARMAP* map = nullptr;
  // Unmappable characters get 0x3F from the map; a failure to build the map is returned with units
  // untouched.
  if (KVXSTATUS st = CreateCharMap(&map, charset, KVXCS_UNICODE, 0x3F)) return st;
  KVXSTATUS st = KVX_OK;
  for (uint16_t& u : units) {
    uint32_t result = 0;
    // Stops at the first unit the map rejects, leaving it and later units unmapped, and returns
    // that status; the mapped value is taken from the high half of the result word.
    if ((st = UTMapCharRtn(map, u, &result)) != KVX_OK) break;
    u = uint16_t(result >> 16);
  }
  // The map is released on the success and the failure path alike.
  UTReleaseMap(map);
  return st;
}

size_t text_limit(const KVXLINKRECORD& link, const PictureState& p) {
  // Text in the filter's own block is bounded by the block size; host text has no known size and
  // is scanned to its terminator within 1 MiB.
  if (link.Text == p.link_data && p.link_data != nullptr) return p.link_bytes;
  return 1u << 20;  // the host's own text: up to its terminator
}

void free_link_block(Export& x, PictureState& p) {
  // With no block held only the fields are reset, so callers can release unconditionally; the
  // block layer keeps the export's block byte count.
  if (p.link_handle != nullptr) BlockFree(&p.link_handle, &p.link_data, &x.ledger.block_bytes);
  p.link_handle = p.link_data = nullptr;
  p.link_bytes = 0;
}

KVXSTATUS alloc_link_block(Export& x, PictureState& p, uint32_t bytes) {
  // Any earlier block is released first, so one export holds at most one link block.
  free_link_block(x, p);
  if (KVXSTATUS st = BlockAlloc(&p.link_handle, &p.link_data, bytes, &x.ledger.block_bytes)) return st;
  // The zero fill leaves any shorter text already terminated, for 8-bit and Unicode text alike.
  std::memset(p.link_data, 0, bytes);
  p.link_bytes = bytes;
  return KVX_OK;
}

// Reads the text of the link source into the block as 8-bit text of its set (Unicode
// units two bytes, high first); 46 when it does not fit in 1,024 bytes.
KVXSTATUS read_link_text(Export& x, const uint32_t* source, PictureState& p, KVXLINKRECORD& link) {
  uint32_t flags = source[0];
  // Source flag bit 1 takes the text item from word 2, else bit 7 from word 1; with neither there
  // is no text, and the link keeps the document charset and the empty zeroed block.
  uint32_t item = (flags & 2) ? source[2] : (flags & 0x80) ? source[1] : kNoItem;
  link.CharacterSet = x.writer.s.documentCharset;
  if (item == kNoItem) return KVX_OK;
  uint32_t run[4] = {};
  // run gets the item's kind, its charset, the text offset and the unit count.
  if (KVXSTATUS st = CHGetItem(x.chunker, KVXRANGE_ITEMS, item, run, nullptr)) return st;
  // Only a text item can give link text; any other kind fails the link.
  if (run[0] != KVXITEM_TEXT) return KVXERR_NOITEM;
  link.CharacterSet = run[1];
  std::vector<uint16_t> units(run[3]);
  // Runs over 1,024 units are rejected before any text is read.
  if (run[3] > kLinkTextMax) return KVXERR_BUFFERTOOSMALL;
  if (!units.empty())
    if (KVXSTATUS st = CHGetItems(x.chunker, KVXRANGE_TEXT, run[2], units.data(), uint32_t(units.size() * 2)))
      return st;
  std::vector<uint8_t> bytes;
  bool unicode = is_unicode(run[1]);
  for (uint16_t u : units) {
    // Unicode units and units above 0xFF go out as two bytes, high first; the rest as one byte.
    if (unicode || u > 0xFF) bytes.push_back(uint8_t(u >> 8));
    bytes.push_back(uint8_t(u));
  }
  // Room for the terminator must remain: 1,024 single-byte characters fail while 1,023 fit, the
  // zeroed block supplying the terminator.
  if (bytes.size() + (unicode ? 2 : 1) > kLinkTextMax) return KVXERR_BUFFERTOOSMALL;
  std::memcpy(p.link_data, bytes.data(), bytes.size());
  return KVX_OK;
}

bool natural_size(const KVXOBJECTITEM& o) {
  // Both natural dimensions set and flag bit 2 clear; this decides whether the host is offered
  // size flag 4.
  return o.NaturalHeight != 0 && o.NaturalWidth != 0 && !(o.Flags & 4);
}

// The object's id file: DAGetFileId of the opened object (0 becomes 1999), 1998 when it
// cannot be opened.
uint32_t object_file_id(KVXHANDLE ex, uint32_t objectId, uint16_t openFlags) {
  // The embedded spec names the object by its id within this export.
  KVXEMBEDDEDSPEC spec = {24, ex, objectId, kNoItem, 0, 0};
  KVXHANDLE doc = 0;
  if (DAOpenDocument(&doc, KVXSPEC_EMBEDDED, &spec, openFlags) != KVX_OK) return KVXEXPORT_NONE;
  uint32_t id = 0;
  // A zero id is reported as KVXFI_UNKNOWN; the document is closed on every path after a
  // successful open.
  if (DAGetFileId(doc, &id) != KVX_OK || id == 0) id = KVXFI_UNKNOWN;
  DACloseDocument(doc);
  return id;
}

// Step 2 of the IMG writers: the paragraph waiting to start and the formatting waiting to
// be written go out first.
KVXSTATUS flush_pending(WriterState& s) {
  // Collects the first writer failure; the helpers take and update it.
  uint32_t status = 0;
  // A waiting paragraph is started only when none is open, with open formatting closed first so
  // tags nest.
  if (s.paraPending && !s.paraOpen) {
    CloseFormatting(status, s);
    StartParagraph(status, s);
  }
  FlushPendingFormat(status, s);
  return KVXSTATUS(status);
}

// The url as Unicode text in the output form (the writer's text set switched for it).
void write_url(const std::u16string& url, uint32_t& status, WriterState& s) {
  uint32_t saved = s.textCharset;
  // If the writer refuses Unicode nothing is written; an earlier status is kept, otherwise
  // unsupported is reported.
  if (SetTextCharset(KVXCS_UNICODE, s) != KVX_OK) {
    status = status ? status : KVXERR_UNSUPPORTED;
    return;
  }
  std::vector<uint16_t> units(url.begin(), url.end());
  WriteText16(units.data(), uint32_t(units.size()), status, s);
  // Restores the writer's charset so text after the url goes out as before.
  if (saved != s.textCharset) SetTextCharset(saved, s);
}

void write_alt(KVXSTATUS unconverted, uint32_t& status, WriterState& s) {
  // Any nonzero conversion status adds the ALT text; 0 adds nothing.
  if (unconverted != 0) EmitTagText(true, " %s\"%s\"", "Unconverted image", 63, status, s);
}

// The alignment block around an embedded object: DIV with ALIGN (and CENTER for centre).
void open_alignment(int alignment, uint32_t& status, WriterState& s) {
  // When the DIV cannot be written, only the CENTER element is written, and only for centred
  // objects.
  if (!EmitTag(true, "<%s", 71, status, s)) {
    if (alignment == 3) EmitTag(true, "<%s>", 74, status, s);
    return;
  }
  // Alignment 2 right, 3 centre (also wrapped in CENTER), 4 the attribute of tag 73 without a
  // value, any other value left.
  if (alignment == 2) EmitTag(true, " %s\"RIGHT\"", 72, status, s);
  else if (alignment == 3) EmitTag(true, " %s\"CENTER\"", 72, status, s);
  else if (alignment == 4) EmitTag(true, " %s", 73, status, s);
  else EmitTag(true, " %s\"LEFT\"", 72, status, s);
  EmitRaw(">", status, s);
  if (alignment == 3) EmitTag(true, "<%s>", 74, status, s);
}

void close_alignment(int alignment, uint32_t& status, WriterState& s) {
  // Closes in reverse order of open_alignment, CENTER before DIV, then ends the line.
  if (alignment == 3) EmitTag(false, "<%s>", 74, status, s);
  EmitTag(false, "<%s>", 71, status, s);
  EmitLineBreak(status, s);
}

// The spec type of the export's output (info id 14; 2 when it cannot be read).
uint32_t output_spec_type(Export& x) {
  // The root output is asked first; without it, the writer's current output.
  KVXIO* out = x.root_out ? x.root_out : x.writer.s.output;
  uint32_t spec = KVXSPEC_PATH;
  // A missing output, a missing GetInfo or a failing query all give KVXSPEC_PATH.
  if (out == nullptr || out->GetInfo == nullptr || out->GetInfo(out, KVXIOINFO_SPECTYPE, &spec) != KVX_OK)
    spec = KVXSPEC_PATH;
  return spec;
}

// A new picture file beside the root file for the graphics type.
KVXSTATUS open_picture_file(Export& x, uint32_t graphicType, KVXIO** out, std::u16string* name) {
  uint32_t spec = output_spec_type(x);
  // An IO-object output is replaced by the root file's recorded spec type for the new file.
  if (spec == KVXSPEC_IOOBJECT) spec = x.root_spec_type;
  return open_new_file(x, x.writer.s.output, kPictureFileKind, graphicType, spec, nullptr, out, name);
}

// Reads the graphics export type; on false, st holds the option's status for the caller to return.
bool graphic_type(Export& x, uint32_t& type, KVXSTATUS& st) {
  uint32_t size = 4;
  st = DAGetOption(x.ex, KVXOPT_GRAPHICTYPE, &type, &size);
  return st == KVX_OK;
}

PCGRAPHICCONVERSION* lock_conversion(KVXBLOCK b) { return static_cast<PCGRAPHICCONVERSION*>(KVXBlockLock(b)); }

KVXSTATUS new_conversion(KVXBLOCK* out, PCGRAPHICCONVERSION** c) {
  *out = 0;
  // Zero-initialised so fields a setup routine leaves alone start at 0; the block is returned
  // locked and the caller unlocks it once filled.
  KVXBLOCK b = KVXBlockAlloc(KVXBLOCK_MOVABLE | KVXBLOCK_ZEROINIT, sizeof(PCGRAPHICCONVERSION));
  if (b == 0) return KVXERR_NOMEMORY;
  *c = lock_conversion(b);
  if (*c == nullptr) {
    // A block that cannot be locked is freed at once and reported as out of memory, with *out left
    // at 0.
    KVXBlockFree(b);
    return KVXERR_NOMEMORY;
  }
  *out = b;
  return KVX_OK;
}

// The fallback applies only when the option cannot be read: 96 for objects, 0 for selections.
uint32_t resolution_option(KVXHANDLE ex, uint32_t fallback) {
  uint32_t v = 0, size = 4;
  if (DAGetOption(ex, KVXOPT_34, &v, &size) != KVX_OK) return fallback;
  return std::min(v, kMaxResolution);
}

void set_word(KVXHANDLE h, uint32_t id, uint32_t v) { DASetOption(h, id, &v, 4); }

void copy_option(KVXHANDLE from, KVXHANDLE to, uint32_t id) {
  uint32_t v = 0, size = 4;
  // A value is copied only when the option reads back exactly four bytes.
  if (DAGetOption(from, id, &v, &size) == KVX_OK && size == 4) set_word(to, id, v);
}

}  // namespace

// Bits 0x800 and 0x1000 win, then 0x400, 0x2000 and 0x4000; otherwise each half comes from two
// bits: word 0 gives {1, 2}, word 9 gives {0, 4}.
BorderDecode DecodeObjectBorder(uint32_t w) {
  if (w & (0x800 | 0x1000)) return {2, 1};
  if (w & (0x400 | 0x4000 | 0x2000)) return {2, 4};
  int a = (w & 1) ? 0 : (w & 2) ? 2 : 1;
  int b = (w & 4) ? 1 : (w & 8) ? 4 : 2;
  return {a, b};
}

uint32_t TwipsToPixels(int32_t twips, uint32_t resolution) {
  // Adding 720 before dividing by 1,440 rounds to the nearest pixel: 2,880 twips at 96 dpi give
  // (276,480 + 720) / 1,440 = 192; negatives clamp to 0.
  int64_t v = (int64_t(twips) * int64_t(resolution) + 720) / 1440;
  return uint32_t(std::clamp<int64_t>(v, 0, 0x7FFFFFFF));
}

int32_t CropPercent(int32_t crop, int32_t natural) {
  if (natural == 0) return 0;
  // Crop 300 of natural 1,200 gives 25; a negative crop gives 0 and one beyond natural gives 100.
  int64_t v = int64_t(crop) * 100 / int64_t(natural);
  return int32_t(std::clamp<int64_t>(v, 0, 100));
}

void SetPictureLinkOnly(Export& x, bool on) { pictures(x).link_only = on; }

KVXSTATUS EmbeddedObjectTag(Export& x, long height, long width, const KVXOBJECTITEM& o, const std::u16string& url,
                            uint32_t flags, KVXSTATUS unconverted) {
  WriterState& s = x.writer.s;
  // With IMG not allowed in the writer's flavour nothing is written and pending text stays
  // pending.
  if (!TagAllowed(17, s.flavour)) return KVX_OK;
  if (KVXSTATUS st = flush_pending(s)) return st;
  // In link-only mode pending text is flushed but no element is written.
  if (pictures(x).link_only) return KVX_OK;
  uint32_t status = 0;
  // Read once so the block closes with the same alignment it opened with.
  int alignment = s.alignment;
  open_alignment(alignment, status, s);
  if (EmitTag(true, "<%s\"", 17, status, s)) {
    write_url(url, status, s);
    EmitRaw("\"", status, s);
    // Link flag bit 1: BORDER is written only when the two border weights add to more than 2, with
    // the shared width or 2 when they differ; two words of 0 give 1 + 1, so no attribute.
    if (flags & 2) {
      BorderDecode a = DecodeObjectBorder(o.BorderA), b = DecodeObjectBorder(o.BorderB);
      if (a.a + b.a > 2) EmitTagNumber(true, " %s\"%d\"", a.b == b.b ? a.b : 2, 18, status, s);
    }
    // Size attributes need both bits 1 and 2.
    if ((flags & 6) == 6) EmitSizeAttrs(height, width, 19, status, s);
    write_alt(unconverted, status, s);
    EmitRaw(">", status, s);
    EmitTag(false, "<%s>", 17, status, s);
  }
  // The alignment block closes even when the IMG tag was refused.
  close_alignment(alignment, status, s);
  return KVXSTATUS(status);
}

KVXSTATUS GraphicObjectTag(Export& x, long height, long width, const std::u16string& name, KVXSTATUS unconverted) {
  WriterState& s = x.writer.s;
  if (KVXSTATUS st = flush_pending(s)) return st;
  uint32_t status = 0;
  // In link-only mode only the file name is written, for use as a link target; any writer failure
  // becomes kStatusWriteFailed.
  if (pictures(x).link_only) {
    write_url(name, status, s);
    return status ? kStatusWriteFailed : KVX_OK;
  }
  // Unlike EmbeddedObjectTag, the flavour is checked after the flush and the link-only test.
  if (!TagAllowed(17, s.flavour)) return KVX_OK;
  if (EmitTag(true, "<%s\"", 17, status, s)) {
    write_url(name, status, s);
    EmitRaw("\"", status, s);
    EmitTag(true, " %s\"0\"", 18, status, s);
    EmitSizeAttrs(height, width, 19, status, s);
    write_alt(unconverted, status, s);
    EmitRaw(">", status, s);
    EmitTag(false, "<%s>", 17, status, s);
  }
  return KVXSTATUS(status);
}

// ---- Links --------------------------------------------------------------------------------

namespace {

KVXSTATUS process_link(Export& x, uint32_t objectId, const KVXOBJECTITEM& o, const uint32_t* source,
                       KVXLINKRECORD& link) {
  PictureState& p = pictures(x);
  // A fresh zeroed block takes the document's link text; the host may read it or point link.Text
  // elsewhere.
  if (KVXSTATUS st = alloc_link_block(x, p, kLinkBlock)) return st;
  link.Text = p.link_data;
  // A failed read releases the block, so no error return leaves a block held.
  if (KVXSTATUS st = read_link_text(x, source, p, link)) {
    free_link_block(x, p);
    return st;
  }
  link.FileId = object_file_id(x.ex, objectId, o.OpenFlags);
  // Flags 3 always, plus 4 when the object has a natural size.
  link.Flags = natural_size(o) ? 7 : 3;
  // The host answers through link: Action, Flags, Text and CharacterSet.
  KVXSTATUS answer = EXDoCallback(x.ex, KVXCB_PROCESSLINK, &link);
  if (answer != KVX_OK) {
    free_link_block(x, p);
    return answer;
  }
  // A changed text pointer means the host supplied its own text, and this block is no longer
  // needed.
  bool replaced = link.Text != p.link_data;
  if (replaced) free_link_block(x, p);
  // Bit 4 is cleared again without a natural size, whatever the host set.
  if (!natural_size(o)) link.Flags &= ~4u;
  // With bit 0 set and text in a charset other than the output's, the text is rewritten as Unicode
  // into the filter's block.
  if ((link.Flags & 1) && link.CharacterSet != x.writer.s.outputCharset && link.Text != nullptr) {
    // The units are copied out first, so rewriting the same block below cannot overwrite text
    // still to be read.
    std::vector<uint16_t> units = widen_link_text(static_cast<const uint8_t*>(link.Text), link.CharacterSet,
                                                  text_limit(link, p));
    if (replaced) {
      // Host text needs a new block sized for its units plus a two-byte terminator: 10 units need
      // 22 bytes.
      if (KVXSTATUS st = alloc_link_block(x, p, uint32_t(units.size()) * 2 + 2)) return st;
    }
    // A mapping failure releases the block and fails the link.
    if (KVXSTATUS st = map_to_unicode(units, link.CharacterSet)) {
      free_link_block(x, p);
      return st;
    }
    link.CharacterSet = KVXCS_UNICODE;
    auto* out = static_cast<uint8_t*>(p.link_data);
    // Capped to leave room for the terminator: a 2,048-byte block takes at most 1,023 units.
    size_t n = std::min<size_t>(units.size(), p.link_bytes / 2 - 1);
    for (size_t i = 0; i < n; ++i) {
      out[2 * i] = uint8_t(units[i] >> 8);
      out[2 * i + 1] = uint8_t(units[i]);
    }
    out[2 * n] = out[2 * n + 1] = 0;
    link.Text = p.link_data;
  }
  return KVX_OK;
}

// The link text as Unicode, whatever form it has (8-bit text is always widened).
std::u16string link_text_unicode(Export& x, const KVXLINKRECORD& link) {
  std::vector<uint16_t> units =
      widen_link_text(static_cast<const uint8_t*>(link.Text), link.CharacterSet, text_limit(link, pictures(x)));
  // When mapping fails the units are kept, with every unit above 0x7F replaced by '?'.
  if (map_to_unicode(units, link.CharacterSet) != KVX_OK) {
    for (uint16_t& u : units)
      if (u > 0x7F) u = u'?';
  }
  return std::u16string(units.begin(), units.end());
}

}  // namespace

// ---- Conversions --------------------------------------------------------------------------

namespace {

KVXSTATUS setup_object(Export& x, uint32_t objectId, uint32_t type, KVXIO* output, KVXBLOCK* out,
                       PCGRAPHICSIZE* size, KVXHANDLE chunker) {
  PCGRAPHICCONVERSION* c = nullptr;
  if (KVXSTATUS st = new_conversion(out, &c)) return st;
  c->ExportType = type;
  c->Output = output;
  c->ObjectId = objectId;
  uint32_t item[4] = {};
  KVXOBJECTITEM o{};
  // If the item or object cannot be read, o stays zeroed, giving zero sizes, crops and flags.
  if (CHGetItem(chunker, KVXRANGE_ITEMS, objectId, item, nullptr) == KVX_OK)
    CHGetItem(chunker, KVXRANGE_OBJECTS, item[1], &o, nullptr);
  c->OpenFlags = o.OpenFlags;
  // do_conversion replaces this selection with the opened object's own when it can read one.
  c->Selection.Words[2] &= 0xFFFF0000u;
  c->Kind = 2;
  c->Size = size;
  c->Resolution = resolution_option(x.ex, 96);
  // Display twips first: 2,880 by 1,440 twips at 96 dpi give 192 by 96 pixels; only when both come
  // out 0 is the natural size used.
  size->Width = TwipsToPixels(o.DisplayWidth, c->Resolution);
  size->Height = TwipsToPixels(o.DisplayHeight, c->Resolution);
  if (size->Width == 0 && size->Height == 0) {
    size->Width = TwipsToPixels(o.NaturalWidth, c->Resolution);
    size->Height = TwipsToPixels(o.NaturalHeight, c->Resolution);
  }
  size->Export = x.ex;
  // Crop goes out left, top, right, bottom: the record's words 1 and 3 against the natural width,
  // words 0 and 2 against the natural height.
  c->Crop[0] = CropPercent(o.Crop[1], o.NaturalWidth);
  c->Crop[2] = CropPercent(o.Crop[3], o.NaturalWidth);
  c->Crop[1] = CropPercent(o.Crop[0], o.NaturalHeight);
  c->Crop[3] = CropPercent(o.Crop[2], o.NaturalHeight);
  c->ItemFlags = o.Flags;
  // Unlocked so do_conversion can relock the movable block.
  KVXBlockUnlock(*out);
  return KVX_OK;
}

KVXSTATUS setup_selection(Export& x, const KVXSELECTION& sel, uint32_t type, KVXIO* output, PCGRAPHICSIZE* size,
                          KVXBLOCK* out) {
  PCGRAPHICCONVERSION* c = nullptr;
  if (KVXSTATUS st = new_conversion(out, &c)) return st;
  c->ExportType = type;
  c->Output = output;
  // A selection converts the export's own document, with open flags 1 and no object id.
  c->OpenFlags = 1;
  c->Kind = 1;
  c->Selection.Words[0] = 0;
  c->Selection.Words[1] = sel.Words[1];
  c->Selection.Words[2] = sel.Words[2];
  c->ObjectId = kNoItem;
  c->Size = size;
  // A width or height is kept only when its flag bit is set; otherwise it is zeroed.
  if (!(size->Flags & 0x10000)) size->Width = 0;
  if (!(size->Flags & 1)) size->Height = 0;
  size->Export = x.ex;
  c->Resolution = resolution_option(x.ex, 0);
  KVXBlockUnlock(*out);
  return KVX_OK;
}

void handle_failure(KVXHANDLE ex, const PCGRAPHICCONVERSION& c, KVXSTATUS status) {
  uint32_t width = 1, height = 1;
  // The host sees a 1 by 1 size through the pointers; the values are not read back.
  KVXGRAPHICFAILURE f{c.Output, &width, &height, c.ExportType, status};
  // Only a KVXCB_USEDEFAULT answer with an output file leads to the placeholder; any other answer
  // leaves the file as it is.
  if (EXDoCallback(ex, KVXCB_GRAPHICFAILED, &f) != KVXCB_USEDEFAULT || c.Output == nullptr) return;
  // Rewinds so the placeholder is written from the file's start; write results are not checked.
  c.Output->Seek(c.Output, KVXIO_SEEK_SET, 0);
  uint32_t written = 0;
  // JPEG outputs get the JPEG placeholder; every other type gets the GIF placeholder.
  if (c.ExportType == KVXEXPORT_JPEG)
    c.Output->Write(c.Output, gfx::kPlaceholderJpeg, sizeof gfx::kPlaceholderJpeg, &written);
  else
    c.Output->Write(c.Output, gfx::kPlaceholderGif, sizeof gfx::kPlaceholderGif, &written);
}

KVXSTATUS do_conversion(KVXHANDLE ex, KVXBLOCK block) {
  PCGRAPHICCONVERSION* c = lock_conversion(block);
  // A block that cannot be locked is not freed and reports an open failure.
  if (c == nullptr) return KVXERR_OPENFAILED;
  KVXSTATUS status = KVX_OK;
  KVXHANDLE doc = 0;
  bool opened = false;
  // Embedded objects open as their own documents; the object's selection, when readable, replaces
  // the stored one.
  if (c->Kind == 2) {
    KVXEMBEDDEDSPEC spec = {24, ex, c->ObjectId, kNoItem, 0, 0};
    if (DAOpenDocument(&doc, KVXSPEC_EMBEDDED, &spec, c->OpenFlags) == KVX_OK) {
      opened = true;
      KVXSELECTION sel{};
      if (DAGetSelection(doc, &sel) == KVX_OK) c->Selection = sel;
    } else {
      status = KVXERR_OPENFAILED;
    }
  } else {
    // Selections convert from the export handle itself, which is never closed here.
    doc = ex;
  }
  if (status != KVX_OK) {
    // An object that cannot be opened is still reported, so the host can have a placeholder
    // written.
    handle_failure(ex, *c, KVXERR_OPENFAILED);
  } else {
    KVXHANDLE nested = 0;
    // The nested export writes into the shared picture file and calls pagecastCallback with the
    // size record, which receives the written picture's size on completion.
    if (EXOpenExport(doc, c->ExportType, KVXSPEC_IOOBJECT, c->Output, 0, &c->Selection, &pagecastCallback, c->Size,
                     &nested) != KVX_OK) {
      status = KVXERR_OPENFAILED;
      handle_failure(ex, *c, status);
    } else {
      // Options go in before EXRunExport so the nested export sees target size, crop, item flags
      // and resolution on both axes.
      set_word(nested, KVXOPT_GRAPHICWIDTH, c->Size->Width);
      set_word(nested, KVXOPT_GRAPHICHEIGHT, c->Size->Height);
      DASetOption(nested, KVXOPT_GRAPHICRECT, c->Crop, 16);
      set_word(nested, KVXOPT_19, c->ItemFlags);
      set_word(nested, KVXOPT_25, c->Resolution);
      set_word(nested, KVXOPT_26, c->Resolution);
      set_word(nested, KVXOPT_FALLBACKPICTURE, 1);
      // Three of the HTML export's options pass to the nested export when they can be read.
      copy_option(ex, nested, KVXOPT_28);
      copy_option(ex, nested, KVXOPT_30);
      copy_option(ex, nested, KVXOPT_GIFINTERLACE);
      status = EXRunExport(nested);
      EXCloseExport(nested);
    }
  }
  // Only a document this routine opened is closed.
  if (opened) DACloseDocument(doc);
  // After a successful lock the block is always unlocked and freed, so it must not be used after
  // this call.
  KVXBlockUnlock(block);
  KVXBlockFree(block);
  return status;
}

// Creates the picture file, converts into it and closes the filter's hold on it. *name
// gets the file's name; the status of the conversion goes to *converted.
KVXSTATUS convert_into_file(Export& x, uint32_t type, bool selection, const KVXSELECTION& sel, uint32_t objectId,
                            PCGRAPHICSIZE& size, std::u16string& name, KVXSTATUS& converted) {
  KVXIO* file = nullptr;
  // Only a failure to create the file is returned; the conversion's result goes to converted and
  // the caller still writes its tag.
  if (KVXSTATUS st = open_picture_file(x, type, &file, &name)) return st;
  KVXBLOCK conv = 0;
  // When setup fails the conversion is skipped and converted holds the setup status.
  converted = selection ? setup_selection(x, sel, type, file, &size, &conv)
                        : setup_object(x, objectId, type, file, &conv, &size, x.chunker);
  if (converted == KVX_OK) converted = do_conversion(x.ex, conv);
  // Closed on every path after creation, whatever the conversion did.
  file->Close(file);  // the nested export closed its own share
  return KVX_OK;
}

}  // namespace

KVXSTATUS WriteSectionImage(Export& x, uint32_t section, uint32_t width, uint32_t height) {
  uint32_t type = 0;
  KVXSTATUS st;
  if (!graphic_type(x, type, st)) return st;
  // KVXEXPORT_NONE turns pictures off: no file and no element.
  if (type == KVXEXPORT_NONE) return KVX_OK;
  KVXSELECTION sel{};
  // The section index goes in the low 16 bits of the third selection word.
  sel.Words[2] = section & 0xFFFF;
  // Flag 0x10000 and flag 1 are set only for a nonzero width and height, so setup_selection keeps
  // just those.
  PCGRAPHICSIZE size{(width ? 0x10000u : 0u) | (height ? 1u : 0u), width, height, x.ex};
  std::u16string name;
  KVXSTATUS converted = KVX_OK;
  if (KVXSTATUS fs = convert_into_file(x, type, true, sel, kNoItem, size, name, converted)) return fs;
  WriterState& s = x.writer.s;
  BeginElement(0, s);
  // Anchors count from 1: section 0 gets "s1image".
  AddPendingAnchor(u"s" + widen(std::to_string(section + 1)) + u"image", s);
  KVXSTATUS written = GraphicObjectTag(x, long(size.Height), long(size.Width), name, converted);
  KVXSTATUS ended = EndElement(s);
  // The element is ended even when the tag failed; the tag's failure takes precedence over the end
  // status.
  return written ? written : ended;
}

KVXSTATUS WriteGraphic(Export& x, uint32_t converterFlags, uint32_t elementFlags, uint32_t itemId, uint32_t ordinal) {
  uint32_t item[4] = {};
  KVXOBJECTITEM o{};
  if (KVXSTATUS st = CHGetItem(x.chunker, KVXRANGE_ITEMS, itemId, item, nullptr)) return st;
  // item[1] indexes the object record.
  if (KVXSTATUS st = CHGetItem(x.chunker, KVXRANGE_OBJECTS, item[1], &o, nullptr)) return st;
  std::u16string anchor = u"graphic" + widen(std::to_string(ordinal));
  WriterState& s = x.writer.s;
  uint32_t source[4] = {};
  // The link is offered only when LinkText bit 0 is set, the source item reads, and its flags have
  // bit 1 or bit 7 and no other bits.
  if ((o.LinkText & 1) && CHGetItem(x.chunker, KVXRANGE_ITEMS, o.LinkSource, source, nullptr) == KVX_OK &&
      (source[0] & 0x82) != 0 && (source[0] & ~0x82u) == 0) {
    KVXLINKRECORD link{};
    KVXSTATUS st = process_link(x, itemId, o, source, link);
    // Action 1: the IMG points at the host's text instead of a converted file.
    if (st == KVX_OK && link.Action == 1) {
      long w = 0, h = 0;
      // Flag bit 2 gives no size; otherwise display size when either dimension is set, else
      // natural, at 72 dpi: 1,440 twips give 72 pixels.
      if (!(o.Flags & 4)) {
        int32_t tw = o.DisplayWidth || o.DisplayHeight ? o.DisplayWidth : o.NaturalWidth;
        int32_t th = o.DisplayWidth || o.DisplayHeight ? o.DisplayHeight : o.NaturalHeight;
        w = long(TwipsToPixels(tw, 72));
        h = long(TwipsToPixels(th, 72));
      }
      // Read before the block is released below.
      std::u16string url = link_text_unicode(x, link);
      AddPendingAnchor(anchor, s);
      KVXSTATUS written = EmbeddedObjectTag(x, h, w, o, url, link.Flags, 0);
      // Released here, so this path needs no EUCleanupAfterLink.
      free_link_block(x, pictures(x));
      return written;
    }
    free_link_block(x, pictures(x));
    // Action 2 drops the object; any other answer or a failed offer goes on to conversion.
    if (st == KVX_OK && link.Action == 2) return KVX_OK;
  }
  uint32_t type = 0;
  KVXSTATUS st;
  // Converter bit 2 or element bit 31 stop here, so the object is never converted.
  if ((converterFlags & 4) || (elementFlags & 0x80000000u)) return KVX_OK;
  if (!graphic_type(x, type, st)) return st;
  if (type == KVXEXPORT_NONE) return KVX_OK;
  // Starts at zero; the completion callback fills in the written picture's pixel size.
  PCGRAPHICSIZE size{};
  std::u16string name;
  KVXSTATUS converted = KVX_OK;
  if (KVXSTATUS fs = convert_into_file(x, type, false, KVXSELECTION{}, itemId, size, name, converted)) return fs;
  AddPendingAnchor(anchor, s);
  // Flags 7 enable the border and size attributes; the url is the new file's name.
  return EmbeddedObjectTag(x, long(size.Height), long(size.Width), o, name, 7, converted);
}

bool SpacerPicture(Export& x, std::string& link) {
  PictureState& p = pictures(x);
  if (!p.spacer_tried) {
    p.spacer_tried = true;
    KVXIO* file = nullptr;
    std::u16string name;
    if (open_picture_file(x, KVXEXPORT_GIF, &file, &name) == KVX_OK) {
      WriteGIF(file, 1);
      // The link is kept only when the file closes successfully.
      bool closed = file->Close(file) == KVX_OK;
      if (closed) p.spacer_link = narrow(name);
    }
  }
  link = p.spacer_link;
  // Later calls return the stored result without touching any file.
  return !link.empty();
}

void InstallSpacerPicture(Export& x) {
  // The hook keeps a pointer to the export, so the export must outlive the writer's hook.
  Export* px = &x;
  x.writer.s.spacerPicture = [px](std::string& link) { return SpacerPicture(*px, link); };
}

}  // namespace pc

// ---- Exports ----------------------------------------------------------------------------------

extern "C" {

KVX_API KVXSTATUS HtmlExportEmbeddedObject(int32_t height, int32_t width, const KVXOBJECTITEM* object,
                                           const uint16_t* url, uint32_t flags, KVXSTATUS unconverted,
                                           void* instance) {
  pc::Export* x = pc::export_of(instance);
  if (x == nullptr || object == nullptr) return KVXERR_BADPARAM;
  std::u16string u;
  // Copied up to the NUL or KVXIO_NAMEMAX units; a null url gives an empty string.
  for (size_t i = 0; url != nullptr && i < KVXIO_NAMEMAX && url[i] != 0; ++i) u.push_back(char16_t(url[i]));
  return pc::EmbeddedObjectTag(*x, height, width, *object, u, flags, unconverted);
}

KVX_API KVXSTATUS HtmlExportGraphicObject(int32_t height, int32_t width, const PCPICTUREFILE* file,
                                          KVXSTATUS unconverted, void* instance) {
  pc::Export* x = pc::export_of(instance);
  if (x == nullptr || file == nullptr) return KVXERR_BADPARAM;
  std::u16string name;
  for (size_t i = 0; i < KVXIO_NAMEMAX && file->Name[i] != 0; ++i) name.push_back(char16_t(file->Name[i]));
  return pc::GraphicObjectTag(*x, height, width, name, unconverted);
}

KVX_API KVXSTATUS EUProcessLink(uint32_t objectId, const KVXOBJECTITEM* object, const uint32_t* linkSource,
                                KVXLINKRECORD* link, void* instance) {
  pc::Export* x = pc::export_of(instance);
  if (x == nullptr || object == nullptr || linkSource == nullptr || link == nullptr) return KVXERR_BADPARAM;
  // The text conversions allocate vectors; a bad_alloc becomes a status so no exception crosses
  // the C boundary.
  try {
    return pc::process_link(*x, objectId, *object, linkSource, *link);
  } catch (const std::bad_alloc&) {
    return KVXERR_NOMEMORY;
  }
}

KVX_API void EUCleanupAfterLink(void* instance) {
  pc::Export* x = pc::export_of(instance);
  // Nothing to release when no picture state was ever made.
  if (x != nullptr && x->pictures) pc::free_link_block(*x, *x->pictures);
}

KVX_API KVXSTATUS EUSetupObjectConversion(uint32_t objectId, uint32_t exportType, KVXIO* output, uint32_t /*unused*/,
                                          KVXBLOCK* conversion, PCGRAPHICSIZE* size, KVXHANDLE chunker,
                                          void* instance) {
  pc::Export* x = pc::export_of(instance);
  if (x == nullptr || conversion == nullptr || size == nullptr) return KVXERR_BADPARAM;
  return pc::setup_object(*x, objectId, exportType, output, conversion, size, chunker);
}

KVX_API KVXSTATUS EUSetupSelectionConversion(const KVXSELECTION* selection, uint32_t exportType, KVXIO* output,
                                             uint32_t /*unused*/, PCGRAPHICSIZE* size, KVXBLOCK* conversion,
                                             void* instance) {
  pc::Export* x = pc::export_of(instance);
  if (x == nullptr || selection == nullptr || conversion == nullptr || size == nullptr) return KVXERR_BADPARAM;
  return pc::setup_selection(*x, *selection, exportType, output, size, conversion);
}

KVX_API KVXSTATUS EUDoConversion(KVXBLOCK conversion, KVXHANDLE /*chunker*/, void* instance) {
  pc::Export* x = pc::export_of(instance);
  if (x == nullptr) return KVXERR_BADPARAM;
  // The block carries everything the conversion needs, so the chunker argument is not read.
  return pc::do_conversion(x->ex, conversion);
}

KVX_API void EUHandleConversionFailure(KVXHANDLE exportHandle, const PCGRAPHICCONVERSION* conversion,
                                       KVXSTATUS status) {
  if (conversion != nullptr) pc::handle_failure(exportHandle, *conversion, status);
}

KVX_API KVXSTATUS pagecastCallback(KVXHANDLE /*nested*/, void* sizeRecord, uint32_t id, void* data) {
  auto* size = static_cast<PCGRAPHICSIZE*>(sizeRecord);
  // Completion: the written picture's size goes into the caller's size record.
  if (id == KVXCB_GRAPHICDONE) {
    if (size != nullptr && data != nullptr) {
      auto* done = static_cast<const KVXGRAPHICDONE*>(data);
      size->Width = done->Width;
      size->Height = done->Height;
    }
    return KVX_OK;
  }
  // Only failures with a size record go further; every other id is answered 0.
  if (id != KVXCB_GRAPHICFAILED || size == nullptr) return KVX_OK;
  void* md = nullptr;
  if (KVXSTATUS st = DALockModuleData(size->Export, &md)) return st;
  uint32_t word = 0;
  // The word at byte 4 of the HTML export's module data must match before the failure goes to that
  // export's host, whose answer is returned.
  std::memcpy(&word, static_cast<const uint8_t*>(md) + 4, 4);
  KVXSTATUS answer = word == pc::kHtmlModuleWord ? EXDoCallback(size->Export, KVXCB_GRAPHICFAILED, data)
                                                 : KVXSTATUS(KVXERR_BADPARAM);
  // The module data is unlocked on both outcomes.
  DAUnlockModuleData(size->Export);
  return answer;
}

}  // extern "C"
