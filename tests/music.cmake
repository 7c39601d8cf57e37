# Tests of the FM card, the music player and the window backend's sound
# output. Built on the machine objects with a fake BiosWait.
set(MUSIC_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

add_executable(novaris_music_tests
  ${MUSIC_TEST_DIR}/music_card_test.cpp
  ${MUSIC_TEST_DIR}/music_player_test.cpp
  ${MUSIC_TEST_DIR}/music_thread_test.cpp
  ${MUSIC_TEST_DIR}/music_fake_platform.cpp
  $<TARGET_OBJECTS:novaris_machine>)
target_include_directories(novaris_music_tests PRIVATE ${MUSIC_TEST_DIR}/..)
target_link_libraries(novaris_music_tests PRIVATE PkgConfig::ADPLUG Threads::Threads GTest::gtest_main)
gtest_discover_tests(novaris_music_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS music)

# The SDL sound output, on SDL's dummy audio driver.
add_executable(novaris_music_window_tests
  ${MUSIC_TEST_DIR}/music_window_audio_test.cpp
  ${MUSIC_TEST_DIR}/music_fake_platform.cpp
  ${MUSIC_TEST_DIR}/../platform/window/audio.cpp
  $<TARGET_OBJECTS:novaris_machine>)
target_include_directories(novaris_music_window_tests PRIVATE ${MUSIC_TEST_DIR}/..)
target_link_libraries(novaris_music_window_tests PRIVATE
  SDL2::SDL2 PkgConfig::ADPLUG Threads::Threads GTest::gtest_main)
gtest_discover_tests(novaris_music_window_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS music)
