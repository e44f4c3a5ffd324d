// libpng, libjpeg, giflib and FreeXL for libkvx.so and kvxdump, each loaded the first time
// a reader needs it (a picture of that kind is decoded, an Excel book is read), so that
// documents without them never map these libraries. The readers call the libraries by
// their own names; these definitions (hidden inside libkvx.so) forward each call. A
// library, or one of the functions below, that cannot be found is reported by
// decoder_library_ready (decoder_libs.h), which the readers ask before their first call;
// a forwarder then answers as the library does when a call fails, so the host goes on.
// The sonames come from the build (KVX_SONAME_*). The static builds link the libraries
// themselves and use decoder_libs_direct.cpp instead.
#include <dlfcn.h>
#include <freexl.h>
#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>

#include "filters/framework/readers/decoder_libs.h"

namespace {

using kvx::readers::DecoderLibrary;

struct Loaded {
  void* handle = nullptr;  // null when the library or a function of it is missing
  std::string why;
};

// Opens the library and looks up every function the forwarders below name, so that a
// missing one is known before any call.
Loaded load(const char* label, const char* soname, std::initializer_list<const char*> names) {
  Loaded l;
  const std::string prefix = std::string("the ") + label + " library cannot be loaded: ";
  void* h = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    const char* e = dlerror();
    l.why = prefix + (e ? e : soname);
    return l;
  }
  for (const char* name : names) {
    if (dlsym(h, name) == nullptr) {
      const char* e = dlerror();
      l.why = prefix + (e ? std::string(e) : std::string(soname) + ": no " + name);
      dlclose(h);
      return l;
    }
  }
  l.handle = h;
  return l;
}

const Loaded& loaded(DecoderLibrary library) {
  switch (library) {
    case DecoderLibrary::Png: {
      static const Loaded l =
          load("PNG", KVX_SONAME_PNG, {"png_image_begin_read_from_memory", "png_image_finish_read", "png_image_free"});
      return l;
    }
    case DecoderLibrary::Jpeg: {
      static const Loaded l =
          load("JPEG", KVX_SONAME_JPEG,
               {"jpeg_std_error", "jpeg_CreateDecompress", "jpeg_destroy_decompress", "jpeg_mem_src",
                "jpeg_read_header", "jpeg_start_decompress", "jpeg_read_scanlines", "jpeg_finish_decompress"});
      return l;
    }
    case DecoderLibrary::Gif: {
      static const Loaded l =
          load("GIF", KVX_SONAME_GIF, {"DGifOpen", "DGifSlurp", "DGifCloseFile", "DGifSavedExtensionToGCB"});
      return l;
    }
    case DecoderLibrary::FreeXL:
      break;
  }
  static const Loaded l =
      load("Excel", KVX_SONAME_FREEXL,
           {"freexl_open", "freexl_open_info", "freexl_close", "freexl_get_info", "freexl_get_worksheet_name",
            "freexl_select_active_worksheet", "freexl_worksheet_dimensions", "freexl_get_cell_value"});
  return l;
}

// The library's function, or null when the library is missing.
void* function(DecoderLibrary library, const char* name) {
  const Loaded& l = loaded(library);
  return l.handle ? dlsym(l.handle, name) : nullptr;
}

}  // namespace

namespace kvx::readers {

bool decoder_library_ready(DecoderLibrary library, std::string* why) {
  const Loaded& l = loaded(library);
  if (l.handle == nullptr && why != nullptr) *why = l.why;
  return l.handle != nullptr;
}

}  // namespace kvx::readers

// One forwarding definition: the library's function, looked up on the first call; fail
// (the library's own answer to a call that fails) when the library is missing.
#define KVX_FORWARD(lib, fail, ret, name, params, args)                                                \
  extern "C" ret name params {                                                                         \
    static const auto fn = reinterpret_cast<decltype(&::name)>(function(DecoderLibrary::lib, #name)); \
    return fn != nullptr ? fn args : fail;                                                             \
  }

KVX_FORWARD(Png, 0, int, png_image_begin_read_from_memory,
            (png_imagep image, png_const_voidp memory, size_t size), (image, memory, size))
KVX_FORWARD(Png, 0, int, png_image_finish_read,
            (png_imagep image, png_const_colorp background, void* buffer, png_int_32 row_stride, void* colormap),
            (image, background, buffer, row_stride, colormap))
KVX_FORWARD(Png, void(), void, png_image_free, (png_imagep image), (image))

KVX_FORWARD(Jpeg, err, struct jpeg_error_mgr*, jpeg_std_error, (struct jpeg_error_mgr * err), (err))
KVX_FORWARD(Jpeg, void(), void, jpeg_CreateDecompress, (j_decompress_ptr cinfo, int version, size_t structsize),
            (cinfo, version, structsize))
KVX_FORWARD(Jpeg, void(), void, jpeg_destroy_decompress, (j_decompress_ptr cinfo), (cinfo))
KVX_FORWARD(Jpeg, void(), void, jpeg_mem_src, (j_decompress_ptr cinfo, const unsigned char* inbuffer, unsigned long insize),
            (cinfo, inbuffer, insize))
KVX_FORWARD(Jpeg, JPEG_SUSPENDED, int, jpeg_read_header, (j_decompress_ptr cinfo, boolean require_image), (cinfo, require_image))
KVX_FORWARD(Jpeg, FALSE, boolean, jpeg_start_decompress, (j_decompress_ptr cinfo), (cinfo))
KVX_FORWARD(Jpeg, JDIMENSION(0), JDIMENSION, jpeg_read_scanlines,
            (j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION max_lines), (cinfo, scanlines, max_lines))
KVX_FORWARD(Jpeg, FALSE, boolean, jpeg_finish_decompress, (j_decompress_ptr cinfo), (cinfo))

KVX_FORWARD(Gif, nullptr, GifFileType*, DGifOpen, (void* userPtr, InputFunc readFunc, int* Error),
            (userPtr, readFunc, Error))
KVX_FORWARD(Gif, GIF_ERROR, int, DGifSlurp, (GifFileType * GifFile), (GifFile))
KVX_FORWARD(Gif, GIF_ERROR, int, DGifCloseFile, (GifFileType * GifFile, int* ErrorCode), (GifFile, ErrorCode))
KVX_FORWARD(Gif, GIF_ERROR, int, DGifSavedExtensionToGCB, (GifFileType * GifFile, int ImageIndex, GraphicsControlBlock* GCB),
            (GifFile, ImageIndex, GCB))

KVX_FORWARD(FreeXL, FREEXL_NULL_ARGUMENT, int, freexl_open, (const char* path, const void** xls_handle), (path, xls_handle))
KVX_FORWARD(FreeXL, FREEXL_NULL_ARGUMENT, int, freexl_open_info, (const char* path, const void** xls_handle), (path, xls_handle))
KVX_FORWARD(FreeXL, FREEXL_NULL_ARGUMENT, int, freexl_close, (const void* xls_handle), (xls_handle))
KVX_FORWARD(FreeXL, FREEXL_NULL_ARGUMENT, int, freexl_get_info, (const void* xls_handle, unsigned short what, unsigned int* info),
            (xls_handle, what, info))
KVX_FORWARD(FreeXL, FREEXL_NULL_ARGUMENT, int, freexl_get_worksheet_name,
            (const void* xls_handle, unsigned short sheet_index, const char** string), (xls_handle, sheet_index, string))
KVX_FORWARD(FreeXL, FREEXL_NULL_ARGUMENT, int, freexl_select_active_worksheet, (const void* xls_handle, unsigned short sheet_index),
            (xls_handle, sheet_index))
KVX_FORWARD(FreeXL, FREEXL_NULL_ARGUMENT, int, freexl_worksheet_dimensions,
            (const void* xls_handle, unsigned int* rows, unsigned short* columns), (xls_handle, rows, columns))
KVX_FORWARD(FreeXL, FREEXL_NULL_ARGUMENT, int, freexl_get_cell_value,
            (const void* xls_handle, unsigned int row, unsigned short column, FreeXL_CellValue* value),
            (xls_handle, row, column, value))
