// What a driven host pays to hand control to the intro and back once a
// frame, for each way the intro can have a stack of its own: a ucontext
// (glibc's swapcontext, what hosts/shared/driven.cpp uses) and a thread
// with a hand-over both ways (a mutex and two condition variables). One
// iteration is one round trip: host to intro, intro back to host. And the
// whole of a driven frame of the intro, for scale.
#include <benchmark/benchmark.h>
#include <ucontext.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "hosts/shared/driven.h"

namespace {

ucontext_t hostContext;
ucontext_t otherContext;
volatile uint64_t counter = 0;

void Other() {
  for (;;) {
    counter = counter + 1;
    swapcontext(&otherContext, &hostContext);
  }
}

void UcontextRoundTrip(benchmark::State& state) {
  std::vector<char> stack(1 << 16);
  getcontext(&otherContext);
  otherContext.uc_stack.ss_sp = stack.data();
  otherContext.uc_stack.ss_size = stack.size();
  otherContext.uc_link = nullptr;
  makecontext(&otherContext, Other, 0);
  for (auto _ : state) swapcontext(&hostContext, &otherContext);
}
BENCHMARK(UcontextRoundTrip);

void ThreadRoundTrip(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable toOther, toHost;
  bool otherTurn = false, done = false;
  std::thread other([&] {
    std::unique_lock lock(mutex);
    for (;;) {
      toOther.wait(lock, [&] { return otherTurn || done; });
      if (done) return;
      counter = counter + 1;
      otherTurn = false;
      toHost.notify_one();
    }
  });
  {
    std::unique_lock lock(mutex);
    for (auto _ : state) {
      otherTurn = true;
      toOther.notify_one();
      toHost.wait(lock, [&] { return !otherTurn; });
    }
    done = true;
    toOther.notify_one();
  }
  other.join();
}
BENCHMARK(ThreadRoundTrip)->UseRealTime();

// One driven frame of the intro, silent (without the card's synthesis).
// The intro runs once a process, so every repetition goes on with the same
// run; it is never stopped, and ends with the process.
void DrivenFrame(benchmark::State& state) {
  static char name[] = "novaris";
  static char* argv[] = {name, nullptr};
  static const bool started = [] {
    DrivenRun run;
    run.card = false;
    run.sound = false;
    return DrivenStart(run, 1, argv);
  }();
  if (!started) {
    state.SkipWithError("the intro cannot start");
    return;
  }
  for (auto _ : state) DrivenRunFrame();
}
BENCHMARK(DrivenFrame);

}  // namespace

BENCHMARK_MAIN();
