# The capture's start-up against the least C program, the least C++ program
# and /bin/true: `cmake --build . --target capture_startup` runs
# bench/capture_startup.sh.
enable_language(C)
add_executable(least_c_program ${CMAKE_CURRENT_LIST_DIR}/least_c_program.c)
add_executable(least_program ${CMAKE_CURRENT_LIST_DIR}/least_program.cpp)

add_custom_target(capture_startup
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/capture_startup.sh $<TARGET_FILE:novaris-capture>
          $<TARGET_FILE:least_c_program> $<TARGET_FILE:least_program>
  DEPENDS novaris-capture least_c_program least_program
  USES_TERMINAL
  VERBATIM)
