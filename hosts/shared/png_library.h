// The libpng functions the PNG writer (png_file.h) calls, through one
// table, which each program defines once: linked into the program
// (png_library_linked.cpp: the window, whose screenshots may come at any
// time) or loaded by its soname when the first PNG is asked for (the
// capture, most of whose runs write none and start without it).
#pragma once

#include <png.h>

struct PngLibrary {
  decltype(&png_create_write_struct) create_write_struct;
  decltype(&png_create_info_struct) create_info_struct;
  decltype(&png_destroy_write_struct) destroy_write_struct;
  decltype(&png_set_longjmp_fn) set_longjmp_fn;
  decltype(&png_longjmp) longjmp;
  decltype(&png_init_io) init_io;
  decltype(&png_set_compression_level) set_compression_level;
  decltype(&png_set_IHDR) set_IHDR;
  decltype(&png_set_PLTE) set_PLTE;
  decltype(&png_set_pHYs) set_pHYs;
  decltype(&png_write_info) write_info;
  decltype(&png_write_row) write_row;
  decltype(&png_write_end) write_end;
};

// The table. Throws std::runtime_error (its what() one line for the user)
// when the library cannot be had; a later call tries again.
const PngLibrary& Png();
