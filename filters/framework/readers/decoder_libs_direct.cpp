// Decoder libraries in the static builds (the in-process tests, the fuzz drivers): linked
// in, so always there. libkvx.so and kvxdump use decoder_libs_module.cpp instead.
#include "filters/framework/readers/decoder_libs.h"

namespace kvx::readers {
bool decoder_library_ready(DecoderLibrary, std::string*) { return true; }
}  // namespace kvx::readers
