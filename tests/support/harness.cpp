/*
 * Runs the intro on the virtual backend from reset globals and gathers its snapshots, exit code
 * and standard output in one result. It also rebuilds the farewell bytes from their text file.
 */
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <fstream>

CaptureResult Capture(VirtualRun run, std::vector<std::string> args,
                      std::function<bool(uint32_t)> keep) {
  CaptureResult result;
  ResetIntroGlobals();
  auto record = [&](uint32_t frame) {
    ++result.records;
    if (!keep || keep(frame)) result.frames[frame] = Snapshot::Take();
  };
  run.onFrame = record;
  run.onTextMode = [&](uint32_t frame) {
    record(frame);
    result.textMode = true;
  };
  args.insert(args.begin(), "novaris");
  // The pointers refer to the strings in args, so args must not change after this loop.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  // argv ends in a null that argc leaves out.
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  result.exitCode = RunVirtual(run, static_cast<int>(argv.size() - 1), argv.data());
  result.output = testing::internal::GetCapturedStdout();
  return result;
}

std::string FarewellBytes() {
  std::ifstream in(NOVARIS_FAREWELL_TXT);
  std::string credits, call;
  std::getline(in, credits);
  std::getline(in, call);
  return credits + "\r\n\n" + call + "\r\n";
}
