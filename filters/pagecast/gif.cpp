// The spacer and placeholder GIF pictures and the LZW code packer (see gif.h).
#include "gif.h"

#include "filters/graphics/placeholders.h"

namespace pc {

// Each code goes in at the current width, starting at 9 bits. For example, 256 fills bits 0 to 8:
// one byte 0x00 is written and 1 bit is carried into the next code.
std::vector<uint8_t> PackGifCodes(const std::vector<uint16_t>& codes) {
  std::vector<uint8_t> data;
  uint32_t bits = 0, count = 0, width = 9;
  for (uint16_t code : codes) {
    if (code == kGifWiden) {
      if (width < 12) ++width;
      continue;
    }
    bits |= uint32_t(code) << count;
    count += width;
    while (count >= 8) {
      data.push_back(uint8_t(bits));
      bits >>= 8;
      count -= 8;
    }
    // The clear code itself is written at the old width, and only the codes after it go back to 9
    // bits.
    if (code == kGifClear) width = 9;
  }
  if (count > 0) data.push_back(uint8_t(bits));
  std::vector<uint8_t> out;
  // Splits the data into runs of at most 255 bytes, each preceded by its length: 600 bytes become
  // blocks of 255, 255 and 90.
  for (size_t at = 0; at < data.size(); at += 255) {
    size_t n = data.size() - at < 255 ? data.size() - at : 255;
    out.push_back(uint8_t(n));
    out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
  }
  return out;
}

std::vector<uint8_t> SpacerGif() {
  std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a',
                            1, 0, 1, 0, 0xF0, 1, 0,                 // screen 1 x 1, two colours, background 1
                            0xFF, 0xFF, 0xFF, 0x80, 0x80, 0x80,    // white, gray
                            0x21, 0xF9, 0x04, 0x01, 0, 0, 1, 0,    // transparent index 1
                            0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,       // image 1 x 1 at 0, 0
                            8};                                     // LZW minimum code size
  // The codes 256, 1 and 257 make 27 bits, packed as 00 03 04 04 behind the length byte 4. With
  // the 38 header bytes and the two bytes pushed below, the picture is 45 bytes.
  std::vector<uint8_t> codes = PackGifCodes({kGifClear, 1, 257});
  g.insert(g.end(), codes.begin(), codes.end());
  g.push_back(0);     // block terminator
  g.push_back(0x3B);  // trailer
  return g;
}

}  // namespace pc

extern "C" {

KVX_API KVXSTATUS WriteGIF(KVXIO* output, uint32_t mode) {
  // With no output nothing is written, and the result is still success.
  if (output == nullptr) return KVX_OK;
  uint32_t written = 0;
  if (mode == 1) {
    std::vector<uint8_t> g = pc::SpacerGif();
    // Mode 1 overwrites from the start of the file; the byte count in written is not checked.
    output->Seek(output, KVXIO_SEEK_SET, 0);
    output->Write(output, g.data(), uint32_t(g.size()), &written);
  } else {
    output->Write(output, gfx::kPlaceholderGif, sizeof gfx::kPlaceholderGif, &written);
  }
  return KVX_OK;
}

}  // extern "C"
