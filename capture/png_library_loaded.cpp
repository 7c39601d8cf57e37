// libpng for the capture: loaded by its soname when the first PNG output
// is asked for (see shared_library.h).
#include "capture/shared_library.h"
#include "hosts/shared/png_library.h"

const PngLibrary& Png() {
  static const PngLibrary library = [] {
    const char* soname = NOVARIS_PNG_SONAME;
    void* handle = LoadSharedLibrary(soname, "--png");
    // Named only in unevaluated contexts: the program does not link them.
#define NOVARIS_PNG_FUNCTION(name) SharedLibraryFunctionAs<decltype(name)>(handle, soname, #name)
    return PngLibrary{NOVARIS_PNG_FUNCTION(png_create_write_struct),
                      NOVARIS_PNG_FUNCTION(png_create_info_struct),
                      NOVARIS_PNG_FUNCTION(png_destroy_write_struct),
                      NOVARIS_PNG_FUNCTION(png_set_longjmp_fn),
                      NOVARIS_PNG_FUNCTION(png_longjmp),
                      NOVARIS_PNG_FUNCTION(png_init_io),
                      NOVARIS_PNG_FUNCTION(png_set_compression_level),
                      NOVARIS_PNG_FUNCTION(png_set_IHDR),
                      NOVARIS_PNG_FUNCTION(png_set_PLTE),
                      NOVARIS_PNG_FUNCTION(png_set_pHYs),
                      NOVARIS_PNG_FUNCTION(png_write_info),
                      NOVARIS_PNG_FUNCTION(png_write_row),
                      NOVARIS_PNG_FUNCTION(png_write_end)};
#undef NOVARIS_PNG_FUNCTION
  }();
  return library;
}
