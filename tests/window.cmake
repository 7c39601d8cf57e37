# The window backend: its scaler and scan codes on their own, then novaris
# itself in a window under Xvfb (needs xvfb, xdotool, x11-apps, imagemagick).
set(WINDOW_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
set(WINDOW_DIR ${WINDOW_TEST_DIR}/../platform/window)

add_executable(novaris_window_tests
  ${WINDOW_TEST_DIR}/window_scale_test.cpp
  ${WINDOW_TEST_DIR}/window_keys_test.cpp
  ${WINDOW_DIR}/sharp_scale.cpp
  ${WINDOW_DIR}/keyboard.cpp)
target_include_directories(novaris_window_tests PRIVATE ${WINDOW_TEST_DIR}/..)
target_link_libraries(novaris_window_tests PRIVATE SDL2::SDL2 GTest::gtest_main)
gtest_discover_tests(novaris_window_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS window)

set(WINDOW_FAREWELL ${WINDOW_TEST_DIR}/../data/farewell.txt)
add_test(NAME window_e2e
  COMMAND ${WINDOW_TEST_DIR}/window_e2e.sh $<TARGET_FILE:novaris> ${WINDOW_FAREWELL})
# The same through the GPU drawing path (Mesa's OpenGL on the CPU under Xvfb).
# Mesa's driver leaves a few blocks behind that LeakSanitizer cannot name, as
# the driver is unloaded before it looks; leaks are checked on the other
# path, which draws from the same frames.
add_test(NAME window_e2e_opengl
  COMMAND ${WINDOW_TEST_DIR}/window_e2e.sh $<TARGET_FILE:novaris> ${WINDOW_FAREWELL})
set_tests_properties(window_e2e_opengl PROPERTIES
  ENVIRONMENT SDL_RENDER_DRIVER=opengl
  ENVIRONMENT_MODIFICATION ASAN_OPTIONS=path_list_append:detect_leaks=0)
add_test(NAME window_exits
  COMMAND ${WINDOW_TEST_DIR}/window_exits.sh $<TARGET_FILE:novaris> ${WINDOW_FAREWELL})
add_test(NAME window_no_display
  COMMAND ${WINDOW_TEST_DIR}/window_no_display.sh $<TARGET_FILE:novaris>)
# The song through SDL's disk audio driver: heard from start-up, faded on Esc.
add_test(NAME window_sound_e2e
  COMMAND ${WINDOW_TEST_DIR}/window_sound_e2e.sh $<TARGET_FILE:novaris>)
set_tests_properties(window_e2e window_e2e_opengl window_exits window_no_display window_sound_e2e
  PROPERTIES LABELS window TIMEOUT 120)
