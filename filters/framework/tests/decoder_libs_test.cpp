// Decoder libraries that are missing: this program carries the loaders of libkvx.so
// (decoder_libs_module.cpp) built with sonames that name no library (PNG, JPEG, Excel)
// or a library without the decoder's functions (GIF: libxml2's), as a machine without
// them would have. The readers must go on: the pictures become placeholders and the
// model says which library is missing; an Excel book is refused with KVXERR_NOTOOL and
// the library's message. The program itself must not end on the first call.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "filters/framework/chunk_model.h"
#include "filters/framework/chunk_script.h"
#include "filters/framework/readers/decoder_libs.h"
#include "filters/framework/readers/pictures.h"
#include "filters/framework/readers/reader.h"
#include "testsupport/test_files.h"

namespace kvx::readers {
namespace {

const std::string kData = std::string(QM_READERS_DATA) + "/";

TEST(DecoderLibsMissing, PicturesAreLeftOutWithTheLibrarysMessage) {
  struct Case {
    const char* file;
    DecoderLibrary library;
    const char* why;  // the start of the message, then the loader's reason
    const char* reason;
  } cases[] = {
      {"icon.png", DecoderLibrary::Png, "the PNG library cannot be loaded: ", "libkvx-missing-png.so.0"},
      {"photo.jpg", DecoderLibrary::Jpeg, "the JPEG library cannot be loaded: ", "libkvx-missing-jpeg.so.0"},
      {"red.gif", DecoderLibrary::Gif, "the GIF library cannot be loaded: ", "DGifOpen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string why;
    EXPECT_FALSE(decoder_library_ready(c.library, &why));
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    // Asked again, the same answer (the library is looked for once).
    std::string again;
    EXPECT_FALSE(decoder_library_ready(c.library, &again));
    EXPECT_EQ(again, why);

    DecodedPicture pic;
    std::string missing;
    EXPECT_FALSE(decode_picture(qm::test::read_file(kData + "pictures/" + c.file), pic, &missing));
    EXPECT_EQ(missing, why);
    EXPECT_EQ(pic.width, 0u);
  }
}

// A page with pictures keeps its text; the model's cut names the missing library.
TEST(DecoderLibsMissing, PageTextIsKeptAndTheCutSaysWhy) {
  std::string page = "<html><body><p>before</p><img src=\"icon.png\"><p>after</p></body></html>";
  ChunkBuilder b;
  ASSERT_EQ(read_html(page, b, ReaderContext{kData + "pictures/"}), KVX_OK);
  std::unique_ptr<ChunkModel> m = b.finish();
  ASSERT_TRUE(m);
  std::string text = model_text(*m, true);
  EXPECT_NE(text.find("before"), std::string::npos);
  EXPECT_NE(text.find("after"), std::string::npos);
  EXPECT_EQ(m->cut().rfind("pictures left out: the PNG library cannot be loaded: ", 0), 0u) << m->cut();
}

TEST(DecoderLibsMissing, ExcelBookIsRefusedWithTheLibrarysMessage) {
  ChunkBuilder b;
  EXPECT_EQ(read_xls(qm::test::read_file(kData + "cells.xls"), b), KVXERR_NOTOOL);
  EXPECT_EQ(b.error().rfind("the Excel library cannot be loaded: ", 0), 0u) << b.error();
  EXPECT_NE(b.error().find("libkvx-missing-freexl.so.0"), std::string::npos) << b.error();
  // Through the format's dispatch, as libkvx.so and kvxdump read it.
  ChunkBuilder d;
  EXPECT_EQ(read_document(detect_format(qm::test::read_file(kData + "cells.xls"), "cells.xls"),
                          qm::test::read_file(kData + "cells.xls"), d),
            KVXERR_NOTOOL);
}

}  // namespace
}  // namespace kvx::readers
