// A preload library for tests: allocations fail on request, in one of two
// ways.
//
// By size: malloc (and with it operator new) fails for every request whose
// size lies in the range NOVARIS_FAIL_MALLOC gives, as "SIZE" or
// "LOW-HIGH" in bytes.
//
//   LD_PRELOAD=libnovaris_fail_malloc.so NOVARIS_FAIL_MALLOC=59200 novaris
//
// By count: allocations (malloc, calloc, realloc and the aligned ones) are
// counted from the start of main, in every thread, and the N-th fails as
// NOVARIS_FAIL_ALLOCATION=N asks, or with "N+" the N-th and every one after
// it. With NOVARIS_ALLOCATION_COUNT=FILE, the number counted is written to
// FILE as the program exits.
//
//   LD_PRELOAD=libnovaris_fail_malloc.so NOVARIS_FAIL_ALLOCATION=120 novaris-capture ...
//
// With NOVARIS_CRASH_STACK set, a crash (SIGSEGV, SIGBUS, SIGABRT, SIGFPE)
// first writes its stack to standard error, one line a frame, starting
// "fail-malloc-frame " and giving the file each frame's code is in, the
// nearest symbol and the offset in the file, so a test can tell whose code
// crashed.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* old, size_t size);
extern "C" void* __libc_memalign(size_t alignment, size_t size);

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

// The count, from main on.
std::atomic<bool> counting{false};
std::atomic<uint64_t> counted{0};
uint64_t failFirst = 0;  // 0: none
bool failAfter = false;  // every one from failFirst on

// Whether this allocation is one to fail: by its size (malloc only), or
// by its number.
bool Refuse(size_t size, bool isMalloc = false) {
  const Range& range = Failing();
  bool refuse = isMalloc && size >= range.low && size <= range.high;
  if (counting.load(std::memory_order_relaxed)) {
    const uint64_t number = counted.fetch_add(1, std::memory_order_relaxed) + 1;
    refuse = refuse || number == failFirst || (failAfter && failFirst != 0 && number > failFirst);
  }
  if (refuse) errno = ENOMEM;
  return refuse;
}

int (*realMain)(int, char**, char**) = nullptr;

void WriteText(const char* text) {
  if (write(STDERR_FILENO, text, std::strlen(text)) < 0) {
    // Nothing to be done.
  }
}

void OnCrash(int signal) {
  counting.store(false);
  failFirst = 0;
  void* frames[64];
  const int count = backtrace(frames, 64);
  for (int i = 0; i < count; ++i) {
    Dl_info info{};
    const bool known = dladdr(frames[i], &info) != 0;
    WriteText("fail-malloc-frame ");
    WriteText(known && info.dli_fname != nullptr ? info.dli_fname : "?");
    WriteText(" ");
    WriteText(known && info.dli_sname != nullptr ? info.dli_sname : "?");
    // The offset in its file, for addr2line.
    char offset[32];
    std::snprintf(offset, sizeof offset, " +0x%lx\n",
                  known ? static_cast<unsigned long>(static_cast<char*>(frames[i]) -
                                                     static_cast<char*>(info.dli_fbase))
                        : 0ul);
    WriteText(offset);
  }
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void WriteStackOnCrash() {
  // The unwinder is loaded now, while memory can still be had.
  void* frames[4];
  backtrace(frames, 4);
  for (int crash : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE}) ::signal(crash, OnCrash);
}

int CountingMain(int argc, char** argv, char** env) {
  if (const char* text = std::getenv("NOVARIS_FAIL_ALLOCATION"); text != nullptr) {
    failFirst = ReadNumber(text);
    failAfter = *text == '+';
  }
  if (std::getenv("NOVARIS_CRASH_STACK") != nullptr) WriteStackOnCrash();
  counting.store(true);
  return realMain(argc, argv, env);
}

// Writes the count where NOVARIS_ALLOCATION_COUNT names, without allocating.
__attribute__((destructor)) void WriteCount() {
  const char* path = std::getenv("NOVARIS_ALLOCATION_COUNT");
  if (path == nullptr || !counting.load()) return;
  counting.store(false);
  char text[32];
  const int length =
      std::snprintf(text, sizeof text, "%llu\n", static_cast<unsigned long long>(counted.load()));
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (write(fd, text, static_cast<size_t>(length)) < 0) {
    // Nothing to be done: the test sees no count.
  }
  close(fd);
}

}  // namespace

extern "C" void* malloc(size_t size) { return Refuse(size, true) ? nullptr : __libc_malloc(size); }

extern "C" void* calloc(size_t count, size_t size) {
  return Refuse(count * size) ? nullptr : __libc_calloc(count, size);
}

extern "C" void* realloc(void* old, size_t size) {
  return Refuse(size) ? nullptr : __libc_realloc(old, size);
}

extern "C" void* memalign(size_t alignment, size_t size) {
  return Refuse(size) ? nullptr : __libc_memalign(alignment, size);
}

extern "C" void* aligned_alloc(size_t alignment, size_t size) {
  return Refuse(size) ? nullptr : __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** out, size_t alignment, size_t size) {
  if (Refuse(size)) return ENOMEM;
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

// The C library's start, wrapped so that the count begins with main.
extern "C" int __libc_start_main(int (*main)(int, char**, char**), int argc, char** argv,
                                 void (*init)(), void (*fini)(), void (*rtldFini)(),
                                 void* stackEnd) {
  using Start =
      int (*)(int (*)(int, char**, char**), int, char**, void (*)(), void (*)(), void (*)(), void*);
  auto real = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "__libc_start_main"));
  realMain = main;
  return real(CountingMain, argc, argv, init, fini, rtldFini, stackEnd);
}
