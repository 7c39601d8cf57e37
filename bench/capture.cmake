# The capture's start-up against the least C++ program and /bin/true:
# `cmake --build . --target capture_startup` runs bench/capture_startup.sh.
add_executable(least_program ${CMAKE_CURRENT_LIST_DIR}/least_program.cpp)

add_custom_target(capture_startup
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/capture_startup.sh $<TARGET_FILE:novaris-capture>
          $<TARGET_FILE:least_program>
  DEPENDS novaris-capture least_program
  USES_TERMINAL
  VERBATIM)
