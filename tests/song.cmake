# Tests of the built-in song (data/song.hsc) and of the tool that builds it
# from its score (tools/make_song.py, tools/song_score.txt).
#
# NOVARIS_SONG_PATH is the module the tests check; it defaults to the one in
# the source tree and may point at any file with the same bytes, e.g. the one
# `novaris-capture --song FILE` writes.
if(NOT DEFINED NOVARIS_SONG_PATH)
  set(NOVARIS_SONG_PATH "${CMAKE_SOURCE_DIR}/data/song.hsc")
endif()
get_filename_component(NOVARIS_SONG_TOOLS "${CMAKE_CURRENT_LIST_DIR}/../tools" ABSOLUTE)

# The module's bytes: size, order list, instruments, cells, length of a pass.
add_executable(song_layout_test ${CMAKE_CURRENT_LIST_DIR}/song_layout_test.cpp)
target_compile_features(song_layout_test PRIVATE cxx_std_20)
target_compile_options(song_layout_test PRIVATE -Wall -Wextra -Werror)
target_compile_definitions(song_layout_test PRIVATE SONG_PATH="${NOVARIS_SONG_PATH}")
target_link_libraries(song_layout_test PRIVATE GTest::gtest_main)
gtest_discover_tests(song_layout_test)

# Debian's adplay renders it once, on the Nuked OPL3 emulator, to a WAV file.
add_test(NAME song_adplay
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/song_adplay_test.sh ${NOVARIS_SONG_PATH})

# The score builds exactly that module, and broken scores are refused with
# the right line number.
add_test(NAME song_score
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/song_score_test.sh ${NOVARIS_SONG_TOOLS}
          ${NOVARIS_SONG_PATH})
