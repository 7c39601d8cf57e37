# The window backend's CPU baseline: a bare SDL2 program streaming a 320x200
# texture into the same window at the same rate. `cmake --build . --target
# window_cpu` runs bench/window_cpu.sh to compare novaris with it (needs
# Xvfb).
add_executable(sdl_baseline ${CMAKE_CURRENT_LIST_DIR}/sdl_baseline.cpp)
target_include_directories(sdl_baseline PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(sdl_baseline PRIVATE SDL2::SDL2)

add_custom_target(window_cpu
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/window_cpu.sh $<TARGET_FILE:novaris> $<TARGET_FILE:sdl_baseline>
  DEPENDS novaris sdl_baseline
  USES_TERMINAL
  VERBATIM)

# Start-up: `cmake --build . --target window_startup` runs
# bench/window_startup.py, 20 starts with and without a sound device under
# Xvfb (exec to window, exec to first picture, resident memory).
add_custom_target(window_startup
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/../tests/support/xvfb_run.sh
          python3 ${CMAKE_CURRENT_LIST_DIR}/window_startup.py $<TARGET_FILE:novaris> 20
  DEPENDS novaris
  USES_TERMINAL
  VERBATIM)

# Time under load: `cmake --build . --target window_load` runs
# bench/window_load.py, 60 s of novaris under Xvfb with all cores but one
# busy, and compares its frame count with 70.086 x t.
add_custom_target(window_load
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/../tests/support/xvfb_run.sh
          python3 ${CMAKE_CURRENT_LIST_DIR}/window_load.py $<TARGET_FILE:novaris> 60
  DEPENDS novaris
  USES_TERMINAL
  VERBATIM)
