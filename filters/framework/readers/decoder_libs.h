// Whether a decoder library that a reader needs (libpng, libjpeg, giflib, FreeXL) can be
// used. libkvx.so and kvxdump load each on its first use (decoder_libs_module.cpp): a
// library or one of its functions that is missing is reported here, and the reader turns
// it into its own status (KVXERR_NOTOOL for an Excel book, a picture left undecoded for
// the pictures of a document), so the host never ends with it. The static builds link the
// libraries themselves (decoder_libs_direct.cpp), where every library is there. Called by
// pictures.cpp and xls_reader.cpp before their first call into a library.
#pragma once
#include <string>

namespace kvx::readers {

enum class DecoderLibrary { Png, Jpeg, Gif, FreeXL };

// True when the library and all the functions the readers call are there; else false,
// and *why (when given) says so: "the PNG library cannot be loaded: <the loader's reason>".
// The answer is found once per library and process.
bool decoder_library_ready(DecoderLibrary library, std::string* why = nullptr);

}  // namespace kvx::readers
