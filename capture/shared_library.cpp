/*
 * Turns a failed dlopen or dlsym into a LibraryMissing exception, so callers never get a null
 * pointer back.
 */
#include "capture/shared_library.h"

#include <dlfcn.h>

void* LoadSharedLibrary(const char* soname, const char* user) {
  // Loaded again it is the same handle: the system counts the loads.
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // Reading dlerror clears it, so it is called once and the result kept.
    const char* reason = dlerror();
    throw LibraryMissing(std::string(user) +
                         " cannot load its library: " + (reason != nullptr ? reason : soname));
  }
  return library;
}

void* SharedLibraryFunction(void* library, const char* soname, const char* name) {
  void* function = dlsym(library, name);
  // No dlerror check is needed: a function's address is not null.
  if (function == nullptr) {
    throw LibraryMissing(std::string(soname) + " has no " + name + ": not the library expected");
  }
  return function;
}
