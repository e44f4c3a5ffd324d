// The one reader of device-independent bitmap headers as stored (in a BMP file after its
// 14-byte file header, or at the start of a packed DIB): the drawing layer's BMP files
// (gdi_files.cpp) and picview's adopted DIBs (imaging/picview/img_dib.cpp) both read
// headers here. Core (12-byte) headers and 40-byte-or-longer ones (V4, V5), 1, 4, 8, 16,
// 24 or 32 bits a pixel, BI_RGB or BI_BITFIELDS at 16 and 32 bits; a negative height
// means the rows are stored top-down. Header-only, on platform/le.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/gdi/qmgdi.h"
#include "platform/le.h"

namespace qm::gdi {

struct DibHeader {
  bool core = false;     // a 12-byte core header: 3-byte colour entries
  uint32_t header = 0;   // bytes of the header as stored
  int32_t width = 0;
  uint32_t rows = 0;     // the height's magnitude
  bool top_down = false; // a negative height: the first row stored is the top one
  uint32_t bpp = 0, compression = BI_RGB;
  uint32_t entries = 0;     // colour-table entries as stored
  uint32_t entry_size = 4;  // bytes of each
  uint32_t table = 0;       // bytes between the header and the bits: colour table, or the
                            // masks after a header too short to hold them
  uint32_t masks[3] = {0, 0, 0};  // red, green, blue of 16 and 32-bit pixels
  uint64_t stride = 0, image = 0; // bytes of a row (32-bit aligned) and of all rows
};

// The colour masks of 16 and 32-bit pixels stored without BI_BITFIELDS (5-5-5 and 8-8-8);
// other depths have none (all zero).
inline void dib_default_masks(uint32_t bpp, uint32_t masks[3]) {
  if (bpp == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bpp == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  } else {
    masks[0] = masks[1] = masks[2] = 0;
  }
}

// Reads the header at p (n bytes available; the masks of BI_BITFIELDS must be there too);
// false when it is not one of the kinds above, names no pixels, more colours than its
// depth has, or bits past 2 GiB. Callers check that the table and bits are present.
inline bool read_dib_header(const unsigned char* p, size_t n, DibHeader& h) {
  h = DibHeader{};
  if (n < 4) return false;
  uint32_t size = qm::le::get32(p);
  int64_t height = 0;
  if (size == 12) {
    if (n < 12) return false;
    h.core = true;
    h.header = 12;
    h.width = qm::le::get16(p + 4);
    height = qm::le::get16(p + 6);
    h.bpp = qm::le::get16(p + 10);
    if (h.bpp != 1 && h.bpp != 4 && h.bpp != 8 && h.bpp != 24) return false;
    h.entries = h.bpp <= 8 ? 1u << h.bpp : 0;
    h.entry_size = 3;
    h.table = 3 * h.entries;
  } else {
    if (size < 40 || size > n) return false;
    h.header = size;
    h.width = qm::le::get32s(p + 4);
    height = qm::le::get32s(p + 8);
    h.bpp = qm::le::get16(p + 14);
    h.compression = qm::le::get32(p + 16);
    uint32_t used = qm::le::get32(p + 32);
    if (h.bpp != 1 && h.bpp != 4 && h.bpp != 8 && h.bpp != 16 && h.bpp != 24 && h.bpp != 32) return false;
    if (h.compression != BI_RGB && !(h.compression == BI_BITFIELDS && (h.bpp == 16 || h.bpp == 32))) return false;
    if (h.bpp <= 8 ? used > (1u << h.bpp) : used > 256) return false;
    h.entries = used ? used : (h.bpp <= 8 ? 1u << h.bpp : 0);
    h.table = 4 * h.entries;
    if (h.compression == BI_BITFIELDS) {
      // The masks sit inside a V2 or longer header, else right after the header.
      const unsigned char* m = size >= 52 ? p + 40 : p + size;
      if (size < 52) {
        if (uint64_t(size) + 12 > n) return false;
        h.table += 12;
      }
      for (int i = 0; i < 3; ++i) h.masks[i] = qm::le::get32(m + 4 * i);
    } else {
      dib_default_masks(h.bpp, h.masks);
    }
  }
  if (h.width <= 0 || height == 0 || height == INT32_MIN) return false;
  h.top_down = height < 0;
  h.rows = uint32_t(height < 0 ? -height : height);
  h.stride = uint64_t(((int64_t(h.width) * h.bpp + 31) / 32) * 4);
  h.image = h.stride * h.rows;
  return h.image <= 0x7FFFFFFF;
}

}  // namespace qm::gdi
