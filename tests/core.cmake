# The intro's own code, run on the virtual backend.
add_executable(core_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/harness.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/texture_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/band_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/driver_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/sound_test.cpp)
target_link_libraries(core_tests PRIVATE novaris_virtual_intro GTest::gtest_main)
gtest_discover_tests(core_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS core)

# The capture tool as its users run it.
add_test(NAME capture_tool
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/capture_test.sh $<TARGET_FILE:novaris-capture>
          ${CMAKE_SOURCE_DIR}/data/farewell.txt)
set_tests_properties(capture_tool PROPERTIES LABELS core)
target_compile_definitions(core_tests PRIVATE
  NOVARIS_FAREWELL_TXT="${CMAKE_SOURCE_DIR}/data/farewell.txt")

add_test(NAME capture_song_plays_in_adplay
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/capture_song_test.sh $<TARGET_FILE:novaris-capture>
          ${CMAKE_CURRENT_SOURCE_DIR}/song_adplay_test.sh ${CMAKE_SOURCE_DIR}/data/song.hsc)
set_tests_properties(capture_song_plays_in_adplay PROPERTIES LABELS core)
