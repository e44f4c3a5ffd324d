// pvshow end to end against Pillow, its failures, and seeded corruptions of DIB headers
// (through ImgFromDIB) and of BMP files (through pvshow): every variant ends with a
// clear status or exit code, no crash and no leak.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "imaging/picview/tests/fixtures.h"
#include "testsupport/corrupt.h"

using namespace picview_test;

namespace {

// The pvshow binary in the directory the build passes as QM_DIST_DIR; every run below calls it by
// this path.
const std::string kPvshow = std::string(QM_DIST_DIR) + "/pvshow";

// Runs pvshow through the shell with stderr merged into stdout, so error text reaches the caller.
// It returns the exit code, or -1 when the process did not exit normally (for example when a
// signal killed it). No case expects -1, so a crash fails the test.
int run(const std::string& args, std::string* out = nullptr) {
  std::string text;
  int status = qm::test::command_output(kPvshow + " " + args + " 2>&1", text);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// For each case, ImageMagick writes the same 11x7 source as an uncompressed BMP of one kind.
// pvshow turns that BMP into a PNG, and Pillow's decode of the BMP is what the PNG must match.
TEST(Pvshow, GivesPillowsDecodeOfTheBmp) {
  qm::test::TempDir dir("qm-pvshow-");
  std::string source = dir / "source.png";
  // A seeded plasma, so the source is the same on every run.
  ASSERT_TRUE(convert("-size 11x7 plasma:fractal -seed 5 " + source));
  // options go to ImageMagick when it writes the BMP, format picks the BMP kind, and screen is
  // passed to pvshow.
  struct Case {
    const char* options;  // ImageMagick's
    const char* format;
    const char* screen;   // pvshow's
  } cases[] = {
      {"", "BMP3", ""},
      {"", "BMP", ""},
      {"", "BMP2", ""},
      {"-define bmp:subtype=RGB565", "BMP", ""},
      {"-type palette", "BMP3", ""},
      {"-type palette", "BMP3", "--screen palette:256"},
      {"-colors 12 -type palette", "BMP3", "--screen palette:16"},
      {"-monochrome", "BMP3", "--screen palette:2"},
      {"", "BMP3", "--printer"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own file names, so a file left by an earlier case cannot pass for this
    // one's output.
    std::string bmp = dir / ("in" + std::to_string(n) + ".bmp"), png = dir / ("out" + std::to_string(n) + ".png");
    ++n;
    std::string name = std::string(c.options) + " " + c.format + " " + c.screen;
    ASSERT_TRUE(convert(source + " -compress None " + c.options + " " + c.format + ":" + bmp)) << name;
    std::string out;
    ASSERT_EQ(run(bmp + " " + c.screen + " --out " + png, &out), 0) << name << ": " << out;
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    // The reference pixels; an empty result means Pillow could not read the BMP, which stops the
    // case.
    std::vector<uint8_t> want = pillow_rgb(bmp, &w1, &h1);
    ASSERT_FALSE(want.empty()) << name;
    std::vector<uint8_t> got = pillow_rgb(png, &w2, &h2);
    // Whatever screen option is given, the output keeps the source's 11x7 size.
    EXPECT_EQ(w2, 11);
    EXPECT_EQ(h2, 7);
    // Sizes must match before the byte loop, so indexing got and want together stays in range.
    ASSERT_EQ(got.size(), want.size()) << name;
    // RGB565 keeps only 5 or 6 bits per channel, so pvshow and Pillow may widen them to slightly
    // different levels. That case allows a difference of 4; every other case must match exactly.
    int tolerance = name.find("RGB565") != std::string::npos ? 4 : 0;
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_LE(std::abs(int(got[i]) - int(want[i])), tolerance) << name << " byte " << i;
  }
}

// A BMP stored top-down (a negative height, rows from the top), as many programs write
// it, shows exactly as its bottom-up twin: the twin made here from ImageMagick's file by
// the format's own rule (height negated, rows in reverse order).
TEST(Pvshow, TopDownBmpShowsAsItsBottomUpTwin) {
  qm::test::TempDir dir("qm-pvshow-");
  std::string source = dir / "source.png";
  ASSERT_TRUE(convert("-size 13x6 plasma:fractal -seed 9 " + source));
  // Each entry is ImageMagick options plus a format prefix ending in ':', joined directly to the
  // output path.
  const char* kinds[] = {"BMP3:", "BMP:", "-type palette BMP3:", "-colors 9 -type palette BMP3:",
                         "-monochrome BMP3:", "-define bmp:subtype=RGB565 BMP:", "-alpha on -define bmp:subtype=ARGB32 BMP:"};
  int n = 0;
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    std::string up = dir / ("up" + std::to_string(n) + ".bmp"), down = dir / ("down" + std::to_string(n) + ".bmp");
    ++n;
    ASSERT_TRUE(convert(source + " -compress None " + kind + up));
    std::string bytes = qm::test::read_file(up);
    // The fields read below lie in the first 54 bytes: the 14-byte file header and the 40-byte
    // info header.
    ASSERT_GT(bytes.size(), 54u);
    // Reads a little-endian 32-bit field at a byte offset, as BMP headers store them.
    auto u32 = [&](size_t at) {
      return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
             uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    // The BMP header offsets used: 10 holds the pixel data offset, 18 the width, 22 the height,
    // and 28 the 16-bit bits-per-pixel field.
    uint32_t bits = u32(10), width = u32(18), height = u32(22), bpp = uint8_t(bytes[28]) | uint8_t(bytes[29]) << 8;
    // ImageMagick's file is bottom-up, so its height must be positive as a signed value for the
    // negated height to mean top-down.
    ASSERT_LT(height, 0x80000000u);
    // Rows are padded to whole 4-byte words. For width 13 at 24 bpp: 312 bits, (312+31)/32 = 10
    // words, so 40 bytes. At 1 bpp, 13 bits take 4 bytes.
    size_t stride = ((size_t(width) * bpp + 31) / 32) * 4;
    // Every row must lie inside the file, so the replacements below only copy bytes that exist.
    ASSERT_LE(bits + stride * height, bytes.size());
    std::string twin = bytes;
    // The two's complement of the height: 6 becomes 0xFFFFFFFA, which reads as -6.
    uint32_t negative = uint32_t(-int64_t(height));
    // Written back little-endian over the height field at offset 22.
    for (int k = 0; k < 4; ++k) twin[22 + size_t(k)] = char(negative >> (8 * k));
    // Row y of the twin takes row height-1-y of the original; with height 6, row 0 gets row 5. The
    // palette and all other header bytes stay as copied.
    for (uint32_t y = 0; y < height; ++y)
      twin.replace(bits + stride * y, stride, bytes.substr(bits + stride * (height - 1 - y), stride));
    qm::test::write_file(down, twin);
    std::string out_up = up + ".png", out_down = down + ".png", said;
    ASSERT_EQ(run(up + " --out " + out_up, &said), 0) << said;
    ASSERT_EQ(run(down + " --out " + out_down, &said), 0) << said;
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    std::vector<uint8_t> a = pillow_rgb(out_up, &w1, &h1), b = pillow_rgb(out_down, &w2, &h2);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(w1, 13);
    EXPECT_EQ(h1, 6);
    EXPECT_EQ(w2, w1);
    EXPECT_EQ(h2, h1);
    // Both renderings must give identical pixels, with no tolerance.
    EXPECT_EQ(a, b);
  }
}

TEST(Pvshow, FailuresAreReportedByExitCode) {
  qm::test::TempDir dir("qm-pvshow-");
  std::string rle = dir / "rle.bmp";
  // A well-formed but RLE-compressed BMP, which pvshow must refuse with exit code 1.
  ASSERT_TRUE(convert("-size 8x4 gradient:red-blue -type palette -compress RLE BMP3:" + rle));
  // Each case gives the arguments, the expected exit code, and text the output must contain.
  struct Case {
    std::string args;
    int want;
    const char* says;
  } cases[] = {
      {"", 2, "usage"},
      {"a --screen palette:1 --out b", 2, "usage"},
      {"a --bogus --out b", 2, "usage"},
      {"a --scale 1 --out b", 2, "usage"},
      {"a --src 1,2,3 --out b", 2, "usage"},
      {"a", 2, "usage"},
      {dir / "missing.bmp --out " + dir / "out.png", 1, "cannot read"},
      {rle + " --out " + dir / "out.png", 1, "not a BMP file that can be shown"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(run(c.args, &out), c.want) << c.args;
    // The output must name the failure, not only return the code.
    EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ": " << out;
  }
}

TEST(PicviewRobustness, CorruptedDibHeadersGiveAClearStatus) {
  QmScreenKind k{0, 0, 16, 16};
  ASSERT_TRUE(QmSetScreen(&k));
  qm::test::VariantTrace trace;
  // Live global blocks and GDI objects before the variants. The same counts after the loop show
  // that every variant released what it took.
  int blocks = QmLiveGlobalBlocks(), objects = QmLiveGdiObjects();
  for (int bpp : {1, 4, 8, 24}) {
    std::vector<uint8_t> good = dib_bytes(6, 5, bpp, uint32_t(bpp));
    // Corruption is confined to the 40-byte info header plus the colour table of 4 bytes per entry
    // and 2^bpp entries. For bpp 4 that is 40 + 64 = 104 bytes; at 24 bpp there is no table, so
    // 40.
    size_t header = 40 + (bpp <= 8 ? 4u << bpp : 0);
    // A seed for each depth, so each depth's variants can be reproduced.
    qm::test::Corruptor corrupt(uint32_t(1000 + bpp));
    for (int v = 0; v < 400; ++v) {
      std::string bytes(good.begin(), good.end());
      qm::test::Edits edits = corrupt.any(header);
      trace.set("dib" + std::to_string(bpp), edits);
      qm::test::apply_edits(bytes, edits);
      // A fresh global block for each variant. The test frees it only when ImgFromDIB refuses it,
      // so the block count at the end holds only if ImgClose releases the blocks of accepted
      // images.
      HGLOBAL dib = to_global(std::vector<uint8_t>(bytes.begin(), bytes.end()));
      HIMG img = ImgFromDIB(dib);
      if (!img) {
        // A refused header must leave IMG_BAD_ARGUMENT as the status.
        EXPECT_EQ(ImgGetStatus(), IMG_BAD_ARGUMENT) << qm::test::describe(edits);
        GlobalFree(dib);
        continue;
      }
      Canvas c(6, 5);
      RECT dest{0, 0, 5, 4};
      // An accepted variant, however damaged, must draw into the canvas and report IMG_OK.
      EXPECT_EQ(ImgDrawImage(img, c.dc, &dest, nullptr), IMG_OK) << qm::test::describe(edits);
      HPALETTE pal = ImgGetPalette(img);
      // The palette is deleted here so that the GDI object count comes back to its start.
      if (pal) DeleteObject(pal);
      EXPECT_EQ(ImgClose(img), 1);
    }
  }
  EXPECT_EQ(QmLiveGlobalBlocks(), blocks);
  EXPECT_EQ(QmLiveGdiObjects(), objects);
}

TEST(PicviewRobustness, CorruptedBmpFilesThroughTheReaderAndImgFromDIB) {
  qm::test::TempDir dir("qm-pvshow-");
  std::string source = dir / "source.png";
  ASSERT_TRUE(convert("-size 6x3 plasma:fractal -seed 4 " + source));
  QmScreenKind k{0, 0, 8, 8};
  ASSERT_TRUE(QmSetScreen(&k));
  qm::test::VariantTrace trace;
  int blocks = QmLiveGlobalBlocks(), objects = QmLiveGdiObjects();
  const char* kinds[] = {"BMP3:", "BMP:", "BMP2:", "-type palette BMP3:", "-define bmp:subtype=RGB565 BMP:"};
  int k_index = 0;
  for (const char* kind : kinds) {
    std::string good_path = dir / ("good" + std::to_string(k_index++) + ".bmp");
    ASSERT_TRUE(convert(source + " -compress None " + kind + good_path)) << kind;
    std::string good = qm::test::read_file(good_path);
    // k_index is already incremented here, so the five kinds get seeds 51 to 55.
    qm::test::Corruptor corrupt(uint32_t(50 + k_index));
    for (int v = 0; v < 300; ++v) {
      std::string bytes = good;
      // Edits fall in the first 14 + 124 + 16 bytes (the file header, room for the largest
      // 124-byte info header, and 16 more), or in the whole file when it is shorter.
      qm::test::Edits edits = corrupt.any(std::min<size_t>(bytes.size(), 14 + 124 + 16));
      trace.set(kind, edits);
      qm::test::apply_edits(bytes, edits);
      std::string path = dir / "variant.bmp";
      qm::test::write_file(path, bytes);
      HGLOBAL dib = nullptr;
      int32_t r = QmReadBmpFile(path.c_str(), &dib);
      if (r != QMGDI_FILE_OK) {
        // A file the reader refuses must be reported as QMGDI_FILE_BAD, with no block handed out
        // that would need freeing.
        EXPECT_EQ(r, QMGDI_FILE_BAD) << kind << " " << qm::test::describe(edits);
        EXPECT_EQ(dib, nullptr);
        continue;
      }
      HIMG img = ImgFromDIB(dib);
      if (!img) {
        EXPECT_EQ(ImgGetStatus(), IMG_BAD_ARGUMENT) << kind << " " << qm::test::describe(edits);
        GlobalFree(dib);
        continue;
      }
      Canvas c(6, 3);
      RECT dest{0, 0, 5, 2};
      EXPECT_EQ(ImgDrawImage(img, c.dc, &dest, nullptr), IMG_OK);
      ImgClose(img);
    }
  }
  EXPECT_EQ(QmLiveGlobalBlocks(), blocks);
  EXPECT_EQ(QmLiveGdiObjects(), objects);
}

TEST(PicviewRobustness, CorruptedBmpFilesThroughPvshow) {
  qm::test::TempDir dir("qm-pvshow-");
  std::string source = dir / "source.png";
  ASSERT_TRUE(convert("-size 5x4 plasma:fractal -seed 2 " + source));
  const char* kinds[] = {"BMP3", "BMP", "BMP2"};
  for (const char* kind : kinds) {
    std::string good_path = dir / (std::string(kind) + ".bmp");
    ASSERT_TRUE(convert(source + " -compress None -type palette " + kind + ":" + good_path));
    std::string good = qm::test::read_file(good_path);
    // The same seed for every kind, so each kind gets the same sequence of edits.
    qm::test::Corruptor corrupt(7);
    for (int v = 0; v < 25; ++v) {
      std::string bytes = good;
      qm::test::Edits edits = corrupt.any(std::min<size_t>(bytes.size(), 14 + 124 + 16));
      qm::test::apply_edits(bytes, edits);
      std::string path = dir / "variant.bmp";
      qm::test::write_file(path, bytes);
      std::string out;
      int code = run(path + " --out " + dir / "variant.png", &out);
      // Each variant is either shown (exit 0) or refused with exit 1 and output starting "pvshow:
      // ". A crash makes run return -1 and fails here.
      EXPECT_TRUE(code == 0 || (code == 1 && out.find("pvshow: ") == 0))
          << kind << " " << qm::test::describe(edits) << ": exit " << code << "\n" << out;
    }
  }
}

}  // namespace
