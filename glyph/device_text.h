// The device-pixel frame shared by the library's text calls (text_out.cpp, gray_text.cpp):
// logical lengths in device pixels, and the start point, clip rectangle and advances of
// one call turned into device pixels while the DC is put in MM_TEXT at zero origins; and
// the blend of gray glyph images (defined in gray_text.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/qmgdi.h"

namespace qm::glyph {

// Device pixels of a logical length along x or y of the DC.
int32_t DeviceLength(HDC dc, int32_t v, bool vertical);

struct DeviceTextFrame {
  UINT align;                     // the DC's text alignment
  POINT start;                    // (x, y), or the current position with TA_UPDATECP
  RECT clip;                      // the rectangle, ordered; empty without one
  std::vector<int32_t> advances;  // one a byte, when advances are given
  int saved;                      // the DC state to give RestoreDC when done
};

// Reads the call's frame in device pixels, then saves the DC and puts it in MM_TEXT with
// zero window and viewport origins; the caller ends with RestoreDC(dc, frame.saved).
DeviceTextFrame EnterDeviceText(HDC dc, int32_t x, int32_t y, const RECT* rect, const int32_t* advances,
                                size_t length);

// The writing direction of a font's escapement: the escapement in [0, 3600) tenths of a
// degree, and the unit step along it on the device (y downward).
struct TextDirection {
  int32_t escapement;
  double cs, sn;
};
TextDirection DirectionOf(int32_t font_escapement);

// The start point moved from the alignment's reference to the top of the text:
// TA_BASELINE lifts it by the ascent, TA_BOTTOM by the height (across the text when
// turned by 900, else up). A baseline-aligned call's clip rectangle taller than the lift
// then starts at the new start's row.
void LiftToTop(UINT align, int32_t escapement, int32_t ascent, int32_t height, const RECT* rect, POINT& start,
               RECT& clip);

// ETO_OPAQUE with a rectangle: the clip rectangle filled with the background colour.
void FillOpaque(HDC dc, uint32_t options, const RECT* rect, const RECT& clip);

// The advance of a character of 1 or 2 bytes at pos from the call's device advances.
int32_t GivenAdvance(const std::vector<int32_t>& advances, size_t pos, size_t bytes);

// A glyph image's place on the device (x, y, width w, height h) and the corner (sx, sy)
// of the part of the image shown; ClipTo keeps the part inside the rectangle.
struct GlyphPlace {
  int32_t x, y, w, h, sx = 0, sy = 0;
  void ClipTo(const RECT& clip);
};

// Underline and strike-out as the font asks, each from the corner along the distance the
// pen moved: offsets down from the text's top and thicknesses in device pixels.
struct TextLineMetrics {
  int32_t under_offset, under_size, strike_offset, strike_size;
};
void FillTextLines(HDC dc, const LOGFONTA& lf, POINT corner, int32_t escapement, int64_t moved_x, int64_t moved_y,
                   const TextLineMetrics& lines);

// With TA_UPDATECP, the current position moved from origin (device) by the distance drawn,
// in the DC's own mapping (after RestoreDC).
void MoveCurrentPosition(HDC dc, UINT align, POINT origin, int64_t moved_x, int64_t moved_y);

// Fills an underline or strike-out: the band of pixels u in [0, length) along the
// writing direction and v in [offset - (thickness - 1) / 2, offset + thickness / 2]
// across it (downward at escapement 0) from the corner point, turned with the text about
// that point by the escapement (0, 900, 1800 or 2700) as the glyphs are.
void FillTextLine(HDC dc, POINT corner, int32_t escapement, int64_t length, int32_t offset, int32_t thickness,
                  COLORREF colour);

// Blends a gray image (levels 0-4, rows of row_bytes; the part from row sy, column sx,
// width by height) at device (x, y) of `dc` (in MM_TEXT while drawing) through a mask:
// level 0 leaves the target, the others paint their gray.
void BlendGray(HDC dc, const uint8_t* gray, uint32_t row_bytes, int32_t width, int32_t height, int32_t x, int32_t y,
               int32_t sx, int32_t sy);

}  // namespace qm::glyph
