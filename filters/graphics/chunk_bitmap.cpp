// Bitmap pictures of the chunks (see chunk_bitmap.h): the header walk, source and working
// formats, the palette, the transparency request, the band walk with its checks, then
// ScaleImage and ConvertImage.
#include "filters/graphics/chunk_bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace gfx {

namespace {

// Ends both item walks: picture_items and read_bands stop when the next id equals this value.
constexpr uint32_t kNoItem = 0xFFFFFFFFu;
// Caps both item walks at 1,048,576 steps, so a chain that loops back on itself still ends.
constexpr uint32_t kMaxWalk = 1u << 20;  // items looked at before giving up

// One item's four words. w[0] is the kind, and the other words depend on it: for a header, w[2]
// holds the bit count in its low 16 bits and the palette size in its high 16 bits, and w[3] holds
// the flags. For a band, w[1] is the first pixel unit, w[2] the width and w[3] the row count.
struct Items {
  uint32_t w[4];
};

// Clamps to 0..100, so -5 gives 0 and 150 gives 100.
uint32_t clamp_percent(int32_t v) { return v < 0 ? 0 : v > 100 ? 100 : uint32_t(v); }

// Locks count units of a range, copies bytes out, unlocks.
bool copy_units(KVXHANDLE chunker, uint32_t range, uint32_t first, size_t bytes, std::vector<uint8_t>& out) {
  // Rounds bytes up to whole 16-byte units: 10 bytes lock 1 unit and 17 bytes lock 2. A request
  // for zero bytes still locks one unit.
  uint32_t units = uint32_t((bytes + 15) / 16);
  if (units == 0) units = 1;
  void* p = nullptr;
  if (CHLockItemRange(chunker, range, first, units, &p) != KVX_OK || p == nullptr) return false;
  // Only the requested bytes are copied, not the padding of the last unit.
  out.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + bytes);
  // The range is unlocked once the bytes are in out, so the caller keeps no pointer into locked
  // memory.
  CHUnlockItemRange(chunker, range, first);
  return true;
}

// count 32-bit colours (red in the low byte) of range 8 as blue, green, red entries.
bool read_colours(KVXHANDLE chunker, uint32_t first, uint32_t count, uint8_t* out, uint32_t capacity) {
  std::vector<uint8_t> raw;
  // Capacity bounds what is written to out: a count of 300 with a capacity of 256 reads 256
  // colours.
  uint32_t n = std::min(count, capacity);
  if (n == 0) return true;
  if (!copy_units(chunker, KVXRANGE_PALETTES, first, size_t(n) * 4, raw)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    // Swaps the first and third bytes. Red 0x11, green 0x22 and blue 0x33 are stored as 11 22 33
    // xx and come out as 33 22 11.
    out[3 * i] = raw[4 * i + 2], out[3 * i + 1] = raw[4 * i + 1], out[3 * i + 2] = raw[4 * i];
  }
  return true;
}

}  // namespace

// The box is inclusive (left, top, right, bottom), and the four rect percentages are margins cut
// from the left, top, right and bottom edges. With w=200 and rect {10,0,20,0}, l=20 and r=40, so
// columns 20..159 are kept.
void crop_box(const GraphicSelector& s, uint32_t w, uint32_t h, uint32_t box[4]) {
  // The default is the whole picture; a zero dimension gives 0 instead of wrapping to 0xFFFFFFFF.
  box[0] = 0, box[1] = 0, box[2] = w ? w - 1 : 0, box[3] = h ? h - 1 : 0;
  if (!s.rect_given || w == 0 || h == 0) return;
  // Multiplying in 64 bits keeps 100 * 65535 and larger values from overflowing.
  uint64_t l = uint64_t(clamp_percent(s.rect[0])) * w / 100, t = uint64_t(clamp_percent(s.rect[1])) * h / 100;
  uint64_t r = uint64_t(clamp_percent(s.rect[2])) * w / 100, b = uint64_t(clamp_percent(s.rect[3])) * h / 100;
  // An empty box means the whole picture.
  if (l + r >= w || t + b >= h) return;
  // The right and bottom edges are inclusive, hence the -1: w=200 with r=40 gives a right edge of
  // 159.
  box[0] = uint32_t(l), box[1] = uint32_t(t), box[2] = uint32_t(w - r - 1), box[3] = uint32_t(h - b - 1);
}

// Fills w and h from the request, filling any missing side from the box's aspect ratio. Neither
// result is ever 0.
void wanted_size(const BitmapRead& rd, uint32_t bw, uint32_t bh, uint32_t& w, uint32_t& h) {
  w = rd.wanted_width, h = rd.wanted_height;
  // An empty box gives a square of fallback_size, or 200 x 200 when that is 0.
  if (bw < 1 || bh < 1) {
    uint32_t f = rd.fallback_size ? rd.fallback_size : 200;
    w = h = f;
    return;
  }
  // Keeps the aspect ratio: bw=400, bh=300 and w=200 give h=150.
  if (w && !h) {
    h = uint32_t(uint64_t(w) * bh / bw);
  } else if (h && !w) {
    w = uint32_t(uint64_t(h) * bw / bh);
  } else if (!w && !h) {
    uint32_t ux = rd.info.units_x, uy = rd.info.units_y;
    // Used only when both unit counts lie in 1..2400 and both options are nonzero, with rounding
    // to nearest. For bw=600, ux=300 and option25=96, w = (57600+150)/300 = 192.
    if (ux >= 1 && ux <= 2400 && uy >= 1 && uy <= 2400 && rd.option25 && rd.option26) {
      w = uint32_t((uint64_t(rd.option25) * bw + ux / 2) / ux);
      h = uint32_t((uint64_t(rd.option26) * bh + uy / 2) / uy);
    } else {
      w = bw, h = bh;
    }
  }
  // Rounding can reach 0 (w=1, bw=3, bh=1 gives h=0), so each side is raised to at least 1.
  if (w == 0) w = 1;
  if (h == 0) h = 1;
}

namespace {

// The picture's items up to its first band.
struct PictureItems {
  bool have_header = false, have_palette = false, have_tr = false;
  Items header{}, palette{}, tr{};
  uint32_t hdr[4] = {};
  // Stays kNoItem when a break, a failed lookup or the walk limit comes before any band.
  uint32_t band_item = kNoItem;
};

PictureItems picture_items(KVXHANDLE ch, uint32_t id) {
  PictureItems p;
  for (uint32_t k = 0; k < kMaxWalk && id != kNoItem; ++k) {
    Items it{};
    uint32_t next = kNoItem;
    if (CHGetItem(ch, KVXRANGE_ITEMS, id, &it, &next) != KVX_OK) break;
    // A break item ends the picture, even before a band.
    if (it.w[0] == KVXITEM_BREAK) break;
    // A later item of the same kind overwrites an earlier one.
    if (it.w[0] == KVXITEM_BMPALETTE) p.palette = it, p.have_palette = true;
    if (it.w[0] == KVXITEM_BMTRANSPARENCY) p.tr = it, p.have_tr = true;
    // The header counts only if its record in the header range can be read. hdr[0] and hdr[1] are
    // then the width and height.
    if (it.w[0] == KVXITEM_BMHEADER && CHGetItem(ch, KVXRANGE_BMHEADERS, it.w[1], p.hdr, nullptr) == KVX_OK)
      p.header = it, p.have_header = true;
    if (it.w[0] == KVXITEM_BMBAND) {
      // The walk stops at the first band, and read_bands starts from this id.
      p.band_item = id;
      break;
    }
    id = next;
  }
  return p;
}

// What the header and the request make of a picture: its size and formats, the box that
// is read, the size wanted, and the source palette.
struct BitmapPlan {
  PictureItems items;
  uint32_t w = 0, h = 0, palette_size = 0, flags = 0;
  uint32_t source = 0, working = 0;
  // Inclusive box from crop_box. bw and bh are its size, ww and wh the wanted size, and scaled is
  // true when the two differ.
  uint32_t box[4] = {};
  uint32_t bw = 0, bh = 0, ww = 0, wh = 0;
  bool scaled = false;
  uint8_t src_palette[256 * 3] = {};
};

// The source and working formats and the sizes, from the header and the request.
KVXSTATUS plan_bitmap(const BitmapRead& rd, BitmapPlan& p) {
  if (!p.items.have_header) return KVXERR_BADFORMAT;
  p.w = p.items.hdr[0], p.h = p.items.hdr[1];
  // Splits header word 2 into the bit count (low half) and the palette size (high half).
  uint32_t bits = p.items.header.w[2] & 0xFFFF, flags = p.items.header.w[3];
  p.palette_size = p.items.header.w[2] >> 16, p.flags = flags;
  uint32_t source;
  // The bilevel flag wins over the bit count. Any bit count other than 1, 4, 8 or 24 is rejected.
  if (flags & KVXBM_BILEVEL) source = (flags & KVXBM_INVERSE) ? PIX_1_BLACK : PIX_1_WHITE;
  else if (bits == 1) source = PIX_1_INDEXED;
  else if (bits == 4) source = PIX_4_INDEXED;
  else if (bits == 8) source = (flags & KVXBM_GRAY) ? PIX_8_GRAY : PIX_8_INDEXED;
  else if (bits == 24) source = PIX_24_BGR;
  else return KVXERR_BADPARAM;
  // Width and height must each lie in 1..65535.
  if (p.w == 0 || p.h == 0 || p.w > 65535 || p.h > 65535) return KVXERR_BADPARAM;
  crop_box(rd.selector, p.w, p.h, p.box);
  // The box is inclusive, so a box of 20..159 gives bw=140.
  p.bw = p.box[2] - p.box[0] + 1, p.bh = p.box[3] - p.box[1] + 1;
  wanted_size(rd, p.bw, p.bh, p.ww, p.wh);
  p.scaled = p.ww != p.bw || p.wh != p.bh;
  bool gray_like = source == PIX_8_GRAY || source == PIX_1_WHITE || source == PIX_1_BLACK;
  uint32_t method = rd.method;
  // Smoothing needs method 1 or 2, real scaling, and every size below 4096.
  bool smooth = (method == 1 || method == 2) && p.scaled && p.bw < 4096 && p.bh < 4096 && p.ww < 4096 && p.wh < 4096;
  p.source = p.working = source;
  // The working format is widened to 8-bit gray (for gray or bilevel sources) or to 24-bit BGR
  // when 24 bits are wanted, when the wanted format has fewer bits than the source, or when
  // smoothing. An 8-bit indexed source wanted as 1-bit becomes PIX_24_BGR.
  if (pix_bits(rd.wanted_format) == 24 || pix_bits(rd.wanted_format) < pix_bits(source) || smooth)
    p.working = gray_like ? PIX_8_GRAY : PIX_24_BGR;
  // Checked here because read_bands calls this converter without a null test.
  if (find_row_converter(p.source, p.working) == nullptr) return KVXERR_BADFORMAT;
  return KVX_OK;
}

// The source palette: the picture's own, else the standard one of its format.
KVXSTATUS read_source_palette(KVXHANDLE ch, BitmapPlan& p) {
  // 24-bit sources need no palette.
  if (pix_bits(p.source) > 8) return KVX_OK;
  // The capacity is 2 to the power of the bit count: 2, 16 or 256 entries.
  uint32_t cap = 1u << pix_bits(p.source);
  if (p.items.have_palette)
    return read_colours(ch, p.items.palette.w[1], p.items.palette.w[2], p.src_palette, cap) ? KVX_OK : KVXERR_BADFORMAT;
  // Without its own palette, a picture whose header gives no palette size must be gray or bilevel.
  if (p.palette_size == 0 && !(p.flags & (KVXBM_GRAY | KVXBM_BILEVEL))) return KVXERR_BADPARAM;
  RasterImage tmp{};
  // tmp borrows src_palette, so StandardPalette writes straight into the plan.
  tmp.palette = p.src_palette;
  tmp.palette_capacity = uint16_t(cap);
  uint32_t pf = 0;
  if (p.flags & KVXBM_GRAY) pf |= kPictureGray;
  if (p.flags & KVXBM_INVERSE) pf |= kPictureInverse;
  return StandardPalette(tmp, p.source, pf);
}

// The transparency request of a GIF export, from the picture's flags and its
// transparency item.
KVXSTATUS transparency_request(KVXHANDLE ch, const BitmapPlan& p, TransparencyRequest& req) {
  const uint32_t flags = p.flags;
  const Items& tr = p.items.tr;
  // The first flag that matches, in this order, picks the kind. With no flag set, kind keeps its
  // incoming value.
  if (flags & KVXBM_MASK8) req.kind = TR_MASK8;
  else if (flags & KVXBM_MASK24) req.kind = TR_MASK24;
  else if (flags & KVXBM_BRIGHTNESS) req.kind = (pix_bits(p.working) == 24 && p.scaled) ? TR_MASKBRIGHT : TR_BRIGHT;
  else if (flags & KVXBM_TRCOLOUR) req.kind = TR_COLOUR;
  else if (flags & KVXBM_TRINDEX) req.kind = p.scaled ? TR_INDEXMASK : TR_INDEX;
  // Applies whatever kind was chosen.
  if (flags & KVXBM_INVTHRESHOLD) req.threshold = 127, req.direction = 1;
  // The two mask kinds carry their mask in the bands; every other kind needs the transparency
  // item.
  if (req.kind != 0 && !p.items.have_tr && req.kind != TR_MASK8 && req.kind != TR_MASK24) return KVXERR_BADFORMAT;
  // Red is in the low byte: 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
  if (req.kind == TR_COLOUR) req.red = uint8_t(tr.w[1]), req.green = uint8_t(tr.w[1] >> 8), req.blue = uint8_t(tr.w[1] >> 16);
  // Only the low byte of the index word is used.
  if (req.kind == TR_INDEX || req.kind == TR_INDEXMASK) req.index = uint16_t(tr.w[1] & 0xFF);
  if (req.kind == TR_BRIGHT || req.kind == TR_MASKBRIGHT) {
    // The brightness palette starts at item word 2 and has item word 3 colours, capped at 256.
    if (!read_colours(ch, tr.w[2], tr.w[3], req.palette, 256)) return KVXERR_BADFORMAT;
    req.palette_count = uint16_t(std::min<uint32_t>(tr.w[3], 256));
  }
  // These two checks come after the palette read, so a dropped kind still had its palette read and
  // checked. Kind 0 means the export gets no transparency.
  if (req.kind == TR_MASKBRIGHT && pix_bits(p.source) > 8) req.kind = 0;
  if (req.kind == TR_BRIGHT && pix_bits(p.working) > 8) req.kind = 0;
  return KVX_OK;
}

// The bands into the raster (the box's rows, in the working format) and the mask.
KVXSTATUS read_bands(KVXHANDLE ch, const BitmapPlan& p, RasterImage& raster, TransparencyRequest& req) {
  const uint32_t w = p.w, h = p.h, bw = p.bw;
  const uint32_t* box = p.box;
  RowConverter conv = find_row_converter(p.source, p.working);
  RowConverter to_index = find_row_converter(p.source, PIX_8_INDEXED);
  RowConverter to_bgr = find_row_converter(p.source, PIX_24_BGR);
  // Bands hold full-width rows; the converters crop them, starting at box[0] and taking bw pixels.
  uint64_t src_row = row_bytes(w, pix_bits(p.source));
  // Each band's mask rows follow its pixel rows, one byte or three bytes per pixel.
  uint64_t mask_row = req.kind == TR_MASK8 ? row_bytes(w, 8) : req.kind == TR_MASK24 ? row_bytes(w, 24) : 0;
  // One row of indices for TR_INDEXMASK; w*3+4 bytes is at least bw.
  std::vector<uint8_t> tmp(size_t(w) * 3 + 4);
  uint32_t stored = 0;
  uint32_t id = p.items.band_item;
  // Stops once all h rows are stored, even if more bands follow.
  for (uint32_t k = 0; k < kMaxWalk && id != kNoItem && stored < h; ++k) {
    Items it{};
    uint32_t next = kNoItem;
    if (CHGetItem(ch, KVXRANGE_ITEMS, id, &it, &next) != KVX_OK) break;
    if (it.w[0] == KVXITEM_BREAK) break;
    // The id is advanced before the kind test, so non-band items are passed over.
    id = next;
    if (it.w[0] != KVXITEM_BMBAND) continue;
    uint32_t band_w = it.w[2], rows = it.w[3];
    // Each band must be full width and must not overrun the picture: with h=100 and 90 rows
    // already stored, a band of 20 rows fails.
    if (band_w != w || rows == 0 || rows > h - stored) return KVXERR_BADFORMAT;
    // A band holds rows pixel rows followed by rows mask rows.
    uint64_t bytes = (src_row + mask_row) * rows;
    if (bytes > kMaxRasterBytes) return KVXERR_BADFORMAT;
    void* locked = nullptr;
    uint32_t units = uint32_t((bytes + 15) / 16);
    if (CHLockItemRange(ch, KVXRANGE_PIXELS, it.w[1], units, &locked) != KVX_OK || locked == nullptr)
      return KVXERR_BADFORMAT;
    const uint8_t* band = static_cast<const uint8_t*>(locked);
    for (uint32_t r = 0; r < rows; ++r, ++stored) {
      // In a bottom-up picture the first stored row is y = h-1.
      uint32_t y = (p.flags & KVXBM_BOTTOMUP) ? h - 1 - stored : stored;
      // Rows outside the box are still counted in stored but not converted.
      if (y < box[1] || y > box[3]) continue;
      uint32_t ry = y - box[1];
      const uint8_t* src = band + size_t(r) * src_row;
      conv(src, box[0], bw, raster.row(ry), p.src_palette);
      if (req.kind == TR_MASK8 || req.kind == TR_MASK24) {
        // The mask section starts after all of the band's pixel rows.
        const uint8_t* m = band + size_t(rows) * src_row + size_t(r) * mask_row;
        uint32_t bpp = req.kind == TR_MASK8 ? 1 : 3;
        std::memcpy(req.mask.row(ry), m + size_t(box[0]) * bpp, size_t(bw) * bpp);
      } else if (req.kind == TR_MASKBRIGHT && to_bgr != nullptr) {
        // Uses the brightness palette in req instead of the source palette, giving a 24-bit mask.
        to_bgr(src, box[0], bw, req.mask.row(ry), req.palette);
      } else if (req.kind == TR_INDEXMASK && to_index != nullptr) {
        to_index(src, box[0], bw, tmp.data(), nullptr);
        for (uint32_t x = 0; x < bw; ++x) {
          bool hit = tmp[x] == req.index;
          // A matching index gives 255 and any other index gives 0; a nonzero inverse swaps the
          // two.
          req.mask.row(ry)[x] = uint8_t((hit != (req.inverse != 0)) ? 255 : 0);
        }
      }
    }
    // Each lock is released before the next band. The error returns above all come before the lock
    // succeeds.
    CHUnlockItemRange(ch, KVXRANGE_PIXELS, it.w[1]);
  }
  return KVX_OK;
}

// The working palette: the source's when the format stays, else the standard one.
void working_palette(const BitmapPlan& p, RasterImage& raster) {
  // Only paletted working formats have a palette.
  if (raster.palette == nullptr) return;
  if (p.working == p.source) {
    // Copies the whole capacity, then limits the count to the picture's own palette size when it
    // has one.
    std::memcpy(raster.palette, p.src_palette, size_t(raster.palette_capacity) * 3);
    raster.palette_count = raster.palette_capacity;
    if (p.items.have_palette)
      raster.palette_count = uint16_t(std::min<uint32_t>(p.items.palette.w[2], raster.palette_capacity));
  } else {
    // A changed working format is always 8-bit gray or 24-bit BGR, so the gray flag is passed.
    StandardPalette(raster, p.working, kPictureGray);
  }
}

}  // namespace

// The steps run in a fixed order: items, plan, source palette, transparency (GIF only), raster and
// mask, bands, working palette, scale, convert. Errors before the raster exists return directly.
// Later errors go through fail, which frees both the raster and the request.
KVXSTATUS read_chunk_bitmap(BitmapRead& rd) {
  KVXHANDLE ch = rd.chunker;
  BitmapPlan p;
  p.items = picture_items(ch, rd.data_item);
  // Any nonzero status is an error and is returned as it is.
  if (KVXSTATUS st = plan_bitmap(rd, p)) return st;
  if (KVXSTATUS st = read_source_palette(ch, p)) return st;
  TransparencyRequest req;
  if (rd.export_type == KVXEXPORT_GIF)
    if (KVXSTATUS st = transparency_request(ch, p, req)) return st;

  RasterImage raster{};
  // The raster is the box size, in the working format.
  if (KVXSTATUS st = raster_alloc(raster, p.bw, p.bh, p.working)) return st;
  auto fail = [&](KVXSTATUS st) {
    raster_free(raster);
    request_release(req);
    return st;
  };
  bool need_mask = req.kind == TR_MASK8 || req.kind == TR_MASK24 || req.kind == TR_MASKBRIGHT || req.kind == TR_INDEXMASK;
  if (need_mask)
    if (KVXSTATUS st = raster_alloc(req.mask, p.bw, p.bh, (req.kind == TR_MASK24 || req.kind == TR_MASKBRIGHT) ? PIX_24_BGR : PIX_8_GRAY))
      return fail(st);
  if (KVXSTATUS st = read_bands(ch, p, raster, req)) return fail(st);
  working_palette(p, raster);

  // Scale, then convert.
  RasterImage scaled_image{};
  // kNothingToDo leaves the unscaled raster in place.
  KVXSTATUS st = ScaleImage(raster, p.ww, p.wh, rd.method, &scaled_image, need_mask ? &req : nullptr);
  if (st == KVX_OK) {
    raster_free(raster);
    // The original raster is freed before the scaled one takes its place.
    raster = scaled_image;
  } else if (st != kNothingToDo) {
    return fail(st);
  }
  // Transparency goes to the converter only for a GIF export with a kind still set.
  TransparencyRequest* give = rd.export_type == KVXEXPORT_GIF && req.kind != 0 ? &req : nullptr;
  RasterImage out{};
  st = ConvertImage(raster, rd.wanted_format, 1, &out, give);
  if (st != KVX_OK) return fail(st);
  // out now holds the result, so the working raster and the request are released.
  raster_free(raster);
  request_release(req);
  rd.image = out;
  // Both transparency fields are 0 when no request was passed on.
  rd.transparent = give ? req.transparent : 0;
  rd.transparent_index = give ? req.transparent_index : 0;
  return KVX_OK;
}

}  // namespace gfx
