// A preload library for tests: malloc (and with it operator new) fails for
// every request whose size lies in the range NOVARIS_FAIL_MALLOC gives, as
// "SIZE" or "LOW-HIGH" in bytes; every other request is served as usual.
//
//   LD_PRELOAD=libnovaris_fail_malloc.so NOVARIS_FAIL_MALLOC=59200 novaris
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(size_t size);

namespace {

struct Range {
  size_t low = 1;
  size_t high = 0;  // empty until read
};

size_t ReadNumber(const char*& text) {
  size_t value = 0;
  while (*text >= '0' && *text <= '9') value = value * 10 + static_cast<size_t>(*text++ - '0');
  return value;
}

// Read once; getenv does not allocate.
const Range& Failing() {
  static const Range range = [] {
    Range r;
    const char* text = std::getenv("NOVARIS_FAIL_MALLOC");
    if (text == nullptr || *text == '\0') return r;
    r.low = ReadNumber(text);
    r.high = r.low;
    if (*text == '-') {
      ++text;
      r.high = ReadNumber(text);
    }
    return r;
  }();
  return range;
}

}  // namespace

extern "C" void* malloc(size_t size) {
  const Range& range = Failing();
  if (size >= range.low && size <= range.high) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}
