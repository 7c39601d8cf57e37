// A library that only some outputs use, loaded by its soname when one of
// them is asked for, not at every start: libsndfile and the codec
// libraries it brings (FLAC, Vorbis, Opus, MPEG) cost a run without --wav
// about as much start-up time as the rest of the program.
#pragma once

#include <stdexcept>
#include <string>

// The library could not be loaded, or lacks a function; what() is the one
// line the program reports.
class LibraryMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The library `soname`, loaded on the first call and kept loaded to the
// end, for the option named `user`. Throws LibraryMissing.
void* LoadSharedLibrary(const char* soname, const char* user);

// The function `name` of a library LoadSharedLibrary gave. Throws
// LibraryMissing.
void* SharedLibraryFunction(void* library, const char* soname, const char* name);

// The same, typed as the function's declaration `F` in the library's
// header.
template <typename F>
F* SharedLibraryFunctionAs(void* library, const char* soname, const char* name) {
  return reinterpret_cast<F*>(SharedLibraryFunction(library, soname, name));
}
