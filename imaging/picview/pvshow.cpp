// pvshow: shows a BMP file the way picview's callers do and writes what the screen
// shows as a PNG file. The BMP becomes a packed DIB in a global block that the image
// display class copies (Initial); Display then crops, scales, rotates, adjusts, dithers
// and draws it on a screen of the chosen kind (true colour, or a palette device of N
// entries), for the screen or the printer path. With two --out files, Display2 draws
// into the screen and into a second surface of the same kind. Built on the display
// class, picview's image handles (for the status) and the drawing layer.
//
// Usage: pvshow in.bmp [--src l,t,r,b] [--scale n/d] [--rotate a] [--gamma g]
//          [--bright b] [--dither] [--screen truecolor|palette:N] [--printer] [--rop r]
//          [--size w,h] --out x.png [--out y.png]
// The surface is --size, else the size the pipeline gives the picture. Exit status 0 on
// success, 1 when the picture cannot be shown or written (the status and its text are
// printed), 2 for usage.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "imaging/picview/img_ops.h"
#include "imaging/picview/picview.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: pvshow in.bmp [--src l,t,r,b] [--scale n/d] [--rotate a] [--gamma g] [--bright b] "
               "[--dither] [--screen truecolor|palette:N] [--printer] [--rop r] [--size w,h] --out x.png "
               "[--out y.png]\n");
  return 2;
}

const char* file_error(int32_t code) {
  switch (code) {
    case QMGDI_FILE_UNREADABLE: return "cannot read the file";
    case QMGDI_FILE_BAD: return "not a BMP file that can be shown, or damaged";
    case QMGDI_FILE_NOMEM: return "out of memory";
    case QMGDI_FILE_UNWRITABLE: return "cannot write the file";
    default: return "failed";
  }
}

// Whole-string integers, separated by one character.
bool parse_ints(const char* text, char sep, int n, int64_t* out) {
  const char* p = text;
  for (int i = 0; i < n; ++i) {
    char* end = nullptr;
    long long v = std::strtoll(p, &end, 0);
    if (end == p) return false;
    if (v < INT32_MIN || v > int64_t(UINT32_MAX)) return false;
    out[i] = v;
    if (i + 1 < n) {
      if (*end != sep) return false;
      p = end + 1;
    } else if (*end) {
      return false;
    }
  }
  return true;
}

// The size the display pipeline gives the picture: crop, scale, rotation.
void predicted_size(const CRVImageDisplay& d, const RECT* src, int64_t* w, int64_t* h) {
  *w = d.m_width, *h = d.m_height;
  if (src && src->right > src->left && src->bottom > src->top) {
    *w = int64_t(src->right) - src->left;
    *h = int64_t(src->bottom) - src->top;
  }
  if (d.m_scaleNumerator > 0 && d.m_scaleDenominator > 0 && d.m_scaleNumerator != d.m_scaleDenominator) {
    *w = std::max<int64_t>(1, *w * d.m_scaleNumerator / d.m_scaleDenominator);
    *h = std::max<int64_t>(1, *h * d.m_scaleNumerator / d.m_scaleDenominator);
  }
  uint32_t a = d.m_rotation;
  if (a == 0 || a == 36000) return;
  if (a % 9000 == 0) {
    if ((a / 9000) % 2) std::swap(*w, *h);
    return;
  }
  double r = (a % 36000) * 0.01 * std::numbers::pi / 180.0, c = std::fabs(std::cos(r)), s = std::fabs(std::sin(r));
  double nw = c * double(*w) + s * double(*h), nh = s * double(*w) + c * double(*h);
  *w = std::max<int64_t>(1, int64_t(nw + 0.5));
  *h = std::max<int64_t>(1, int64_t(nh + 0.5));
}

// The command line's settings that are not the display's own (those are applied to the
// display as they are read).
struct Options {
  QmScreenKind kind{0, 0, 0, 0};
  RECT src{};
  bool have_src = false;
  int64_t size[2] = {0, 0};
  bool have_size = false;
  int print_path = 0;
  uint32_t rop = SRCCOPY;
  std::vector<std::string> outs;
  RECT* source() { return have_src ? &src : nullptr; }
};

// One option that takes the value v; false when the option or its value is not one.
bool apply_valued(const std::string& a, const char* v, CRVImageDisplay& display, Options& o) {
  int64_t n[4];
  if (a == "--src" && parse_ints(v, ',', 4, n)) {
    o.src = RECT{int32_t(n[0]), int32_t(n[1]), int32_t(n[2]), int32_t(n[3])};
    o.have_src = true;
  } else if (a == "--scale" && parse_ints(v, '/', 2, n)) {
    display.SetScale(int32_t(n[0]), int32_t(n[1]));
  } else if (a == "--rotate" && parse_ints(v, 0, 1, n) && n[0] >= 0) {
    display.SetRotate(uint32_t(n[0]));
  } else if (a == "--gamma" && parse_ints(v, 0, 1, n)) {
    display.EnableGamma(1, int32_t(n[0]));
  } else if (a == "--bright" && parse_ints(v, 0, 1, n)) {
    display.EnableBrightness(1, int32_t(n[0]));
  } else if (a == "--rop" && parse_ints(v, 0, 1, n) && n[0] >= 0) {
    o.rop = uint32_t(n[0]);
  } else if (a == "--size" && parse_ints(v, ',', 2, n) && n[0] > 0 && n[1] > 0) {
    o.size[0] = n[0], o.size[1] = n[1];
    o.have_size = true;
  } else if (a == "--screen" && std::strcmp(v, "truecolor") == 0) {
    o.kind.paletteEntries = 0;
  } else if (a == "--screen" && std::strncmp(v, "palette:", 8) == 0 && parse_ints(v + 8, 0, 1, n) && n[0] >= 2 &&
             n[0] <= 256) {
    o.kind.paletteEntries = int32_t(n[0]);
  } else if (a == "--out") {
    o.outs.push_back(v);
  } else {
    return false;
  }
  return true;
}

// The options after the input file, in their order; false for a usage error.
bool parse_options(int argc, char** argv, CRVImageDisplay& display, Options& o) {
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--dither") {
      display.EnableDither(1);
    } else if (a == "--printer") {
      o.print_path = 1;
      o.kind.printer = 1;
    } else if (!v || !apply_valued(a, v, display, o)) {
      return false;
    } else {
      ++i;
    }
  }
  return !o.outs.empty() && o.outs.size() <= 2;
}

// Reads the picture into the display and makes the screen of its size; false (the error
// printed) when either fails.
bool load_and_make_screen(const char* in, CRVImageDisplay& display, Options& o) {
  HGLOBAL dib = nullptr;
  if (int32_t r = QmReadBmpFile(in, &dib); r != QMGDI_FILE_OK) {
    std::fprintf(stderr, "pvshow: %s: %s\n", in, file_error(r));
    return false;
  }
  display.Initial(dib);
  GlobalFree(dib);  // the class keeps its own copy
  int64_t w = o.size[0], h = o.size[1];
  if (!o.have_size) predicted_size(display, o.source(), &w, &h);
  if (w > 30000 || h > 30000 || w * h > (int64_t(1) << 26)) {
    std::fprintf(stderr, "pvshow: %s: the picture is too large to show (%lldx%lld)\n", in, (long long)w,
                 (long long)h);
    return false;
  }
  o.kind.width = int32_t(w);
  o.kind.height = int32_t(h);
  if (!QmSetScreen(&o.kind)) {
    std::fprintf(stderr, "pvshow: %s: the screen cannot be made\n", in);
    return false;
  }
  return true;
}

// The second surface of Display2, the screen's kind and size, painted white.
struct SecondSurface {
  HDC dc = nullptr;
  HBITMAP bm = nullptr;
  HGDIOBJ old = nullptr;
  SecondSurface(HDC screen, const QmScreenKind& kind) {
    dc = CreateCompatibleDC(screen);
    bm = CreateCompatibleBitmap(screen, kind.width, kind.height);
    old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, kind.width, kind.height, WHITENESS);
  }
  ~SecondSurface() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
};

// The status of the drawing, then the screen and the second surface (when there is one)
// written; the exit status.
int write_outputs(const char* in, const Options& o, HBITMAP second_bm) {
  int32_t status = ImgGetStatus();
  if (status != IMG_OK) {
    std::fprintf(stderr, "pvshow: %s: status %d: %s\n", in, status, ImgStatusText(status));
    return 1;
  }
  if (int32_t r = QmWritePngFile(o.outs[0].c_str(), QmScreenBitmap()); r != QMGDI_FILE_OK) {
    std::fprintf(stderr, "pvshow: %s: %s\n", o.outs[0].c_str(), file_error(r));
    return 1;
  }
  if (second_bm) {
    if (int32_t r2 = QmWritePngFile(o.outs[1].c_str(), second_bm); r2 != QMGDI_FILE_OK) {
      std::fprintf(stderr, "pvshow: %s: %s\n", o.outs[1].c_str(), file_error(r2));
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return usage();
  const char* in = argv[1];
  CRVImageDisplay display;
  Options o;
  if (!parse_options(argc, argv, display, o)) return usage();
  if (!load_and_make_screen(in, display, o)) return 1;
  // The class hands the destination to an inclusive draw, so the exact size is asked
  // for with the last pixel's coordinates.
  RECT dest{0, 0, o.kind.width - 1, o.kind.height - 1};
  HDC screen = GetDC(nullptr);
  int rc = 0;
  if (o.outs.size() == 2) {
    SecondSurface second(screen, o.kind);
    CRVDC dcs[2] = {CRVDC{screen}, CRVDC{second.dc}};
    display.Display2(dcs, o.source(), &dest, o.print_path, o.rop);
    rc = write_outputs(in, o, second.bm);
  } else {
    display.Display(CRVDC{screen}, o.source(), &dest, o.print_path, o.rop);
    rc = write_outputs(in, o, nullptr);
  }
  ReleaseDC(nullptr, screen);
  if (rc == 0) std::printf("status 1: %s\n", ImgStatusText(IMG_OK));
  return rc;
}
