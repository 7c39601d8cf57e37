// libpng linked into the program: the table holds its functions.
#include "hosts/shared/png_library.h"

// With the functions linked in there is no loading step to fail, so this definition has no error
// path for WritePng to catch.
const PngLibrary& Png() {
  // Built once, at the first call. The initialisers are positional and must follow the member
  // order of PngLibrary.
  static const PngLibrary library{&png_create_write_struct,
                                  &png_create_info_struct,
                                  &png_destroy_write_struct,
                                  &png_set_longjmp_fn,
                                  &png_longjmp,
                                  &png_init_io,
                                  &png_set_compression_level,
                                  &png_set_IHDR,
                                  &png_set_PLTE,
                                  &png_set_pHYs,
                                  &png_write_info,
                                  &png_write_row,
                                  &png_write_end};
  return library;
}
