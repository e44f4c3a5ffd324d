// The device-pixel frame of the library's text calls (see device_text.h).
#include "glyph/device_text.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qm::glyph {

int32_t DeviceLength(HDC dc, int32_t v, bool vertical) {
  // Both ends of the segment are mapped and subtracted, so origin offsets cancel and only scale
  // and sign remain. A flipped axis gives a negative length.
  POINT p[2] = {{0, 0}, {vertical ? 0 : v, vertical ? v : 0}};
  // If mapping fails, the logical length is returned unchanged.
  if (!LPtoDP(dc, p, 2)) return v;
  return vertical ? p[1].y - p[0].y : p[1].x - p[0].x;
}

DeviceTextFrame EnterDeviceText(HDC dc, int32_t x, int32_t y, const RECT* rect, const int32_t* advances,
                                size_t length) {
  DeviceTextFrame f{GetTextAlign(dc), POINT{x, y}, RECT{}, {}, 0};
  // With TA_UPDATECP, the given x and y are ignored and the DC's current position is the start.
  if (f.align & TA_UPDATECP) GetCurrentPositionEx(dc, &f.start);
  LPtoDP(dc, &f.start, 1);
  if (rect) {
    // Both corners are mapped and then reordered, because a mapping with y upward turns top below
    // bottom.
    POINT c[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    LPtoDP(dc, c, 2);
    f.clip = RECT{std::min(c[0].x, c[1].x), std::min(c[0].y, c[1].y), std::max(c[0].x, c[1].x),
                  std::max(c[0].y, c[1].y)};
  }
  if (advances)
    for (size_t i = 0; i < length; ++i) f.advances.push_back(DeviceLength(dc, advances[i], false));
  // The DC is saved and switched only after every conversion, since LPtoDP under MM_TEXT at zero
  // origins would map each point to itself.
  f.saved = SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  return f;
}

TextDirection DirectionOf(int32_t font_escapement) {
  // Negative escapements wrap into range: -900 gives 2700.
  const int32_t escapement = ((font_escapement % 3600) + 3600) % 3600;
  // Theta in tenths of a degree, y downward on the device.
  const double theta = double((3600 - escapement) % 3600) * 0.001745329253;
  return TextDirection{escapement, std::cos(theta), std::sin(theta)};
}

void LiftToTop(UINT align, int32_t escapement, int32_t ascent, int32_t height, const RECT* rect, POINT& start,
               RECT& clip) {
  // The mask 24 holds the vertical alignment bits; TA_TOP is 0, so its start is used as given.
  if (!(align & 24)) return;
  const int32_t lift = (align & 24) == TA_BASELINE ? ascent : height;
  // Only escapement 900 lifts along x; every other escapement, 1800 included, lifts along y.
  if (escapement == 900) start.x -= lift;
  else start.y -= lift;
  if ((align & 24) == TA_BASELINE && rect && clip.bottom - clip.top > lift) clip.top = start.y;
}

void FillOpaque(HDC dc, uint32_t options, const RECT* rect, const RECT& clip) {
  // Without a rectangle, ETO_OPAQUE fills nothing.
  if (!(options & ETO_OPAQUE) || !rect) return;
  HBRUSH brush = CreateSolidBrush(GetBkColor(dc));
  FillRect(dc, &clip, brush);
  DeleteObject(brush);
}

int32_t GivenAdvance(const std::vector<int32_t>& advances, size_t pos, size_t bytes) {
  // A 2-byte character adds both byte advances, so pos + 1 must be within the vector.
  return advances[pos] + (bytes == 2 ? advances[pos + 1] : 0);
}

void GlyphPlace::ClipTo(const RECT& clip) {
  const int32_t l = std::max(x, clip.left), t = std::max(y, clip.top);
  const int32_t r = std::min(x + w, clip.right), b = std::min(y + h, clip.bottom);
  // Example: x = 5, w = 10 and clip.left = 8 give x = 8, sx = 3 and w = 7. When nothing overlaps,
  // w or h comes out zero or negative.
  sx = l - x, sy = t - y, w = r - l, h = b - t, x = l, y = t;
}

void FillTextLines(HDC dc, const LOGFONTA& lf, POINT corner, int32_t escapement, int64_t moved_x, int64_t moved_y,
                   const TextLineMetrics& lines) {
  // The line length is the straight distance the pen moved: a move of (3, 4) gives 5.
  const int64_t length = std::llround(std::hypot(double(moved_x), double(moved_y)));
  const COLORREF ink = GetTextColor(dc);
  if (lf.lfUnderline) FillTextLine(dc, corner, escapement, length, lines.under_offset, lines.under_size, ink);
  if (lf.lfStrikeOut) FillTextLine(dc, corner, escapement, length, lines.strike_offset, lines.strike_size, ink);
}

void MoveCurrentPosition(HDC dc, UINT align, POINT origin, int64_t moved_x, int64_t moved_y) {
  if (!(align & TA_UPDATECP)) return;
  // The sum is cut to 32 bits. DPtoLP then reads it in the DC's restored mapping.
  POINT end{int32_t(origin.x + moved_x), int32_t(origin.y + moved_y)};
  DPtoLP(dc, &end, 1);
  MoveToEx(dc, end.x, end.y, nullptr);
}

void FillTextLine(HDC dc, POINT corner, int32_t escapement, int64_t length, int32_t offset, int32_t thickness,
                  COLORREF colour) {
  // A zero or negative length draws nothing, and the thickness is at least 1.
  if (length <= 0) return;
  thickness = std::max(1, thickness);
  if (escapement % 900 != 0) {
    // Slanted text: a pen line of the thickness, offset across the direction.
    const double theta = double(escapement) * 0.001745329253;
    const double cs = std::cos(theta), sn = -std::sin(theta);  // y downward
    // The line's start is moved from the corner by offset across the writing direction: (-sn, cs)
    // per unit.
    const double x0 = corner.x - sn * offset, y0 = corner.y + cs * offset;
    HPEN pen = CreatePen(PS_SOLID, thickness, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, int32_t(std::lround(x0)), int32_t(std::lround(y0)), nullptr);
    LineTo(dc, int32_t(std::lround(x0 + cs * double(length))), int32_t(std::lround(y0 + sn * double(length))));
    SelectObject(dc, old);
    DeleteObject(pen);
    return;
  }
  // Offset 10 with thickness 3 gives v from 9 to 11; thickness 4 gives 9 to 12.
  const int64_t v0 = int64_t(offset) - (thickness - 1) / 2, v1 = int64_t(offset) + thickness / 2;
  // Maps band coordinates to the device for each right angle. At 900, u runs upward from the row
  // above the corner and v runs right.
  auto turn = [&](int64_t u, int64_t v) {
    const int64_t sx = corner.x, sy = corner.y;
    switch (escapement) {
      case 900: return std::pair<int64_t, int64_t>{sx + v, sy - 1 - u};
      case 1800: return std::pair<int64_t, int64_t>{sx - 1 - u, sy - 1 - v};
      case 2700: return std::pair<int64_t, int64_t>{sx - 1 - v, sy + u};
      default: return std::pair<int64_t, int64_t>{sx + u, sy + v};
    }
  };
  // The band's opposite corners are ordered by min and max, with +1 because RECT's right and
  // bottom are exclusive.
  const auto a = turn(0, v0), b = turn(length - 1, v1);
  // Coordinates are held within half the int32 range, since a 64-bit length can run far past it.
  auto held = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
  RECT band{held(std::min(a.first, b.first)), held(std::min(a.second, b.second)),
            held(std::max(a.first, b.first) + 1), held(std::max(a.second, b.second) + 1)};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &band, brush);
  DeleteObject(brush);
}

}  // namespace qm::glyph
