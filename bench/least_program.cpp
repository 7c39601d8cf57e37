// The least C++ program: starts with the C++ runtime every program of the
// project links, writes nothing and ends. The yardstick for the capture's
// start-up (bench/capture_startup.sh).
#include <iostream>

int main() {
  std::cout << "";
  return 0;
}
