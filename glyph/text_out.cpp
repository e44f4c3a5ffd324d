// Text output of document faces in librvcsp32.so: RVExtTextOut draws a string glyph by
// glyph with the slot's face (CSX_CSP bitmaps blitted as 1-bit bitmaps in the text
// colour), along the escapement, with alignment, current position, opaque and clipped
// rectangles, advance arrays, underline and strike-out. RVExtTextOutEU and
// CSX_GetTextExtentEU mix the document face (end-user-defined characters) with an
// installed font (the rest), run by run. Built on the CSX_ functions, run splitting
// (text_runs.h) and libqmgdi; called by page viewers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "glyph/dbcs.h"
#include "glyph/device_text.h"
#include "glyph/rvcsp32.h"
#include "glyph/text_runs.h"

namespace qm::glyph {
// Defined with the renderer's exports: the device font of the slot's current face, and
// the gray glyph images of document faces.
bool SlotDeviceFont(int32_t slot, LOGFONTA& out, uint8_t& char_set);
int32_t RenderGrayGlyph(int32_t slot, uint32_t code, uint8_t* gray, CSX_GlyphMetrics* metrics);
}  // namespace qm::glyph

namespace {

// Draws a 1-bit glyph (ink where a bit is 0, rows of 16-bit units) at device (x, y):
// transparent backgrounds keep the target under the paper, opaque ones paint it.
void BlitGlyph(HDC dc, HDC mem, const std::vector<unsigned char>& bits, int32_t w, int32_t h, int32_t x, int32_t y,
               int32_t sx, int32_t sy, int32_t cw, int32_t ch) {
  HBITMAP bm = CreateBitmap(w, h, 1, 1, bits.data());
  if (!bm) return;
  HGDIOBJ old = SelectObject(mem, bm);
  if (GetBkMode(dc) == TRANSPARENT) {
    const COLORREF text = GetTextColor(dc), bk = GetBkColor(dc);
    SetTextColor(dc, 0);
    SetBkColor(dc, 0xFFFFFF);
    BitBlt(dc, x, y, cw, ch, mem, sx, sy, MERGEPAINT);  // ink -> white
    SetTextColor(dc, text);
    BitBlt(dc, x, y, cw, ch, mem, sx, sy, SRCAND);  // white ink -> text colour
    SetBkColor(dc, bk);
  } else {
    BitBlt(dc, x, y, cw, ch, mem, sx, sy, SRCCOPY);
  }
  SelectObject(mem, old);
  DeleteObject(bm);
}

int32_t CountFace(const LOGFONTA*, const void*, DWORD, intptr_t data) {
  ++*reinterpret_cast<int*>(data);
  return 0;
}

bool InstalledFamily(const LOGFONTA& lf) {
  std::string name(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
  if (name.empty()) return false;
  int found = 0;
  QmEnumFontFamiliesCharSet(nullptr, name.c_str(), lf.lfCharSet, CountFace, reinterpret_cast<intptr_t>(&found));
  return found > 0;
}

uint32_t Gray();

// Installed-font text: gray when the switch is on, else ExtTextOutA; single-byte text
// with bytes of 0x80 or more goes in runs (each such byte alone) along the current position.
int32_t DrawInstalled(const LOGFONTA& lf, HDC dc, int32_t x, int32_t y, uint32_t options, const RECT* rect,
                      const char* text, uint32_t length, const int32_t* advances) {
  auto draw = [&](int32_t px, int32_t py, const char* t, uint32_t n, const int32_t* a) {
    return Gray() ? CSX_ExtTextOutG(&lf, dc, px, py, options, rect, t, n, a)
                  : ExtTextOutA(dc, px, py, options, rect, t, n, a);
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  bool high = false;
  for (uint32_t i = 0; i < length && !high; ++i) high = bytes[i] >= 0x80;
  if (lf.lfCharSet != 0 || !high) return draw(x, y, text, length, advances);
  const UINT align = GetTextAlign(dc);
  POINT kept{};
  if (!(align & TA_UPDATECP)) {
    GetCurrentPositionEx(dc, &kept);
    SetTextAlign(dc, align | TA_UPDATECP);
    MoveToEx(dc, x, y, nullptr);
  }
  int32_t result = 0;
  for (const qm::glyph::TextRun& r : qm::glyph::SplitHighByteRuns(bytes, length))
    result = draw(x, y, text + r.start, uint32_t(r.length), advances ? advances + r.start : nullptr);
  if (!(align & TA_UPDATECP)) {
    SetTextAlign(dc, align);
    MoveToEx(dc, kept.x, kept.y, nullptr);
  }
  return result;
}

// The document face of the slot for lf (system-font switch off while choosing, then on),
// and whether an installed family of the face name exists.
bool DocumentFace(int32_t slot, const LOGFONTA& lf) {
  CSX_EnableSystemFont(slot, 0);
  const bool found = CSX_SetFont(slot, &lf) == 1;
  CSX_EnableSystemFont(slot, 1);
  return found;
}

}  // namespace

namespace qm::glyph {
uint32_t GraySwitch();
}  // namespace qm::glyph

namespace {
uint32_t Gray() { return qm::glyph::GraySwitch(); }

// A non-MM_TEXT DC's window and viewport extents handed to the slot (zero taken as 1),
// and the font information read again at that scale.
void ScaleSlotToDc(int32_t slot, HDC dc, CSX_FontInfo& info) {
  SIZE we{}, ve{};
  GetWindowExtEx(dc, &we);
  GetViewportExtEx(dc, &ve);
  CSX_SetWindowExt(slot, we.cx == 0 ? 1 : we.cx, we.cy == 0 ? 1 : std::abs(we.cy));
  CSX_SetViewportExt(slot, ve.cx == 0 ? 1 : ve.cx, ve.cy == 0 ? 1 : std::abs(ve.cy));
  CSX_QueryFontInfo(slot, &info);
}

// One document-face text call in device pixels: the slot's glyphs (gray or 1-bit), the
// text and the frame they are drawn in.
struct DocumentRun {
  int32_t slot;
  HDC dc, mem;
  bool gray;
  uint8_t set;
  const char* text;
  size_t length;
  const int32_t* advances;  // the caller's, or null
  const std::vector<int32_t>& device_advances;
  qm::glyph::TextDirection dir;
  const RECT* rect;
  RECT clip;
  bool clipped;

  int32_t Glyph(uint16_t code, unsigned char* bits, CSX_GlyphMetrics* m) const {
    return gray ? qm::glyph::RenderGrayGlyph(slot, code, bits, m) : CSX_CSP(slot, code, bits, m);
  }
};

// A glyph of `size` bytes rendered and drawn at its place from the pen, turned with the
// escapement and clipped as the call asks: gray glyphs blended, 1-bit ones blitted.
void DrawDocumentGlyph(const DocumentRun& r, uint16_t code, int32_t size, CSX_GlyphMetrics m, int64_t pen_x,
                       int64_t pen_y) {
  std::vector<unsigned char> bits(size_t(size), r.gray ? 0 : 0xFF);
  if (r.Glyph(code, bits.data(), &m) != size || m.width <= 0 || m.height <= 0) return;
  int32_t dx = m.originX, dy = m.originY;
  if (r.dir.escapement == 900) dx = m.originY, dy = -(m.originX + m.height);
  else if (r.dir.escapement == 1800) dx = -(m.originX + m.width), dy = -(m.originY + m.height);
  else if (r.dir.escapement == 2700) dx = -(m.originY + m.width), dy = m.originX;
  qm::glyph::GlyphPlace at{int32_t(pen_x) + dx, int32_t(pen_y) + dy, m.width, m.height};
  if (r.clipped) at.ClipTo(r.clip);
  if (at.w > 0 && at.h > 0 && r.gray)
    qm::glyph::BlendGray(r.dc, bits.data(), uint32_t(m.width + 3) / 4 * 4, at.w, at.h, at.x, at.y, at.sx, at.sy);
  else if (at.w > 0 && at.h > 0)
    BlitGlyph(r.dc, r.mem, bits, m.width, m.height, at.x, at.y, at.sx, at.sy, at.w, at.h);
}

// Draws the characters along the pen from start (shifted by shift_x across the text);
// the distance moved.
void DrawDocumentGlyphs(const DocumentRun& r, POINT start, int32_t shift_x, int64_t& moved_x, int64_t& moved_y) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(r.text);
  for (size_t pos = 0; pos < r.length;) {
    size_t n = 1;
    const uint16_t code = qm::glyph::NextCharacter(r.set, bytes, r.length, pos, n);
    const bool last = pos + n >= r.length;
    CSX_GlyphMetrics m{};
    const int32_t size = r.Glyph(code, nullptr, &m);
    int32_t a = m.advance;
    if (r.advances && !last) a = qm::glyph::GivenAdvance(r.device_advances, pos, n);
    const int64_t pen_x = start.x + moved_x + shift_x, pen_y = start.y + moved_y;
    if (size > 0 && !(r.rect && r.clip.right <= pen_x)) DrawDocumentGlyph(r, code, size, m, pen_x, pen_y);
    moved_x += int64_t(a * r.dir.cs);
    moved_y += int64_t(a * r.dir.sn);
    pos += n;
  }
}

}  // namespace

extern "C" {

CSX_API int32_t RVExtTextOut(int32_t slot, HDC dc, int32_t x, int32_t y, uint32_t options, const RECT* rect,
                             const char* text, int32_t length, const int32_t* advances) {
  LOGFONTA lf{};
  uint8_t set = 0;
  CSX_FontInfo info{};
  info.size = sizeof info;
  if (!qm::glyph::SlotDeviceFont(slot, lf, set) || !CSX_QueryFontInfo(slot, &info)) return 0;
  if (length < 0 || (length > 0 && !text)) length = 0;
  if (GetMapMode(dc) != MM_TEXT) ScaleSlotToDc(slot, dc, info);
  HDC mem = CreateCompatibleDC(dc);
  if (!mem) return 0;
  // Gray glyphs: black text on a display, the device height below 256 pixels either way.
  const bool gray = Gray() != 0 && (GetTextColor(dc) & 0xFFFFFF) == 0 && (GetDeviceCaps(dc, TECHNOLOGY) & 1) &&
                    std::abs(int64_t(lf.lfHeight)) < 256;

  auto [align, start, clip, device_advances, saved] =
      qm::glyph::EnterDeviceText(dc, x, y, rect, advances, size_t(length));

  const qm::glyph::TextDirection dir = qm::glyph::DirectionOf(lf.lfEscapement);
  const POINT origin = start;
  const int32_t ascent = info.ascent, descent = info.descent;
  qm::glyph::LiftToTop(align, dir.escapement, ascent, ascent + descent, rect, start, clip);
  int32_t column = 0;  // turned by 2700: glyphs sit left of the pen
  if (!(align & 24) && dir.escapement == 2700) column = -(ascent + descent);
  qm::glyph::FillOpaque(dc, options, rect, clip);
  const DocumentRun run{slot, dc, mem, gray, set, text, size_t(length), advances, device_advances, dir, rect, clip,
                        (options & ETO_CLIPPED) && rect};
  int64_t moved_x = 0, moved_y = 0;
  DrawDocumentGlyphs(run, start, dir.escapement == 2700 ? column : 0, moved_x, moved_y);
  if ((moved_x != 0 || moved_y != 0) && (lf.lfUnderline || lf.lfStrikeOut)) {
    // Lines run from the start point across the glyphs' cells, turned as they are; at
    // 2700 they move with the glyph column.
    const POINT corner{start.x + (dir.escapement == 2700 ? column : 0), start.y};
    qm::glyph::FillTextLines(dc, lf, corner, dir.escapement, moved_x, moved_y,
                             {ascent - info.lineMetric[1], info.lineMetric[0], ascent - info.lineMetric[3],
                              info.lineMetric[2]});
  }
  RestoreDC(dc, saved);
  DeleteDC(mem);
  qm::glyph::MoveCurrentPosition(dc, align, origin, moved_x, moved_y);
  return 1;
}

CSX_API int32_t RVExtTextOutEU(int32_t slot, const LOGFONTA* lf, HDC dc, int32_t x, int32_t y, uint32_t options,
                               const RECT* rect, const char* text, int32_t length, const int32_t* advances) {
  if (!lf || !(slot == -2 || (slot >= 1 && slot <= 20))) return 0;
  if (length < 0 || (length > 0 && !text)) length = 0;
  bool found = false;
  if (slot != -2) {
    found = DocumentFace(slot, *lf);
    if (found && !InstalledFamily(*lf)) return RVExtTextOut(slot, dc, x, y, options, rect, text, length, advances);
  }
  HFONT font = CreateFontIndirectA(lf);
  if (!font) return 0;
  HGDIOBJ old = SelectObject(dc, font);
  int32_t result = 0;
  if (!found) {
    result = slot == -2 ? DrawInstalled(*lf, dc, x, y, options, rect, text, uint32_t(length), advances)
                        : ExtTextOutA(dc, x, y, options, rect, text, uint32_t(length), advances);
  } else {
    const UINT align = GetTextAlign(dc);
    POINT kept{};
    if (!(align & TA_UPDATECP)) {
      GetCurrentPositionEx(dc, &kept);
      SetTextAlign(dc, align | TA_UPDATECP);
      MoveToEx(dc, x, y, nullptr);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (const qm::glyph::TextRun& r : qm::glyph::SplitEudcRuns(lf->lfCharSet, bytes, size_t(length))) {
      const int32_t* a = advances ? advances + r.start : nullptr;
      result = r.special ? RVExtTextOut(slot, dc, x, y, options, rect, text + r.start, int32_t(r.length), a)
                         : DrawInstalled(*lf, dc, x, y, options, rect, text + r.start, uint32_t(r.length), a);
    }
    if (!(align & TA_UPDATECP)) {
      SetTextAlign(dc, align);
      MoveToEx(dc, kept.x, kept.y, nullptr);
    }
  }
  SelectObject(dc, old);
  DeleteObject(font);
  return result;
}

CSX_API uint32_t CSX_GetTextExtentEU(int32_t slot, const LOGFONTA* lf, HDC dc, const char* text, int32_t length) {
  if (!lf || !(slot == -2 || (slot >= 1 && slot <= 20))) return 0;
  if (length < 0 || (length > 0 && !text)) length = 0;
  auto pack = [](int32_t w, int32_t h) { return uint32_t(uint16_t(h)) << 16 | uint16_t(w); };
  bool found = false;
  if (slot != -2) {
    found = DocumentFace(slot, *lf);
    if (found && !InstalledFamily(*lf)) return CSX_GetTextExtent(slot, text, length);
  }
  HFONT font = CreateFontIndirectA(lf);
  if (!font) return 0;
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  uint32_t result = 0;
  if (slot == -2) {
    if (Gray()) CSX_GetTextExtentPoint32G(lf, dc, text, length, &size);
    else GetTextExtentPointA(dc, text, length, &size);
    result = pack(size.cx, size.cy);
  } else if (!found || length == 0) {
    GetTextExtentPoint32A(dc, text, length, &size);
    result = pack(size.cx, size.cy);
  } else {
    int32_t width = 0, height = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (const qm::glyph::TextRun& r : qm::glyph::SplitEudcRuns(lf->lfCharSet, bytes, size_t(length))) {
      if (r.special) {
        const uint32_t e = CSX_GetTextExtent(slot, text + r.start, int32_t(r.length));
        width += int32_t(e & 0xFFFF);
        height = std::max(height, int32_t(e >> 16));
      } else {
        SIZE s{};
        if (Gray()) CSX_GetTextExtentPoint32G(lf, dc, text + r.start, int32_t(r.length), &s);
        else GetTextExtentPoint32A(dc, text + r.start, int32_t(r.length), &s);
        width += s.cx;
        height = std::max(height, int32_t(s.cy));
      }
    }
    result = pack(width, height);
  }
  SelectObject(dc, old);
  DeleteObject(font);
  return result;
}

}  // extern "C"
