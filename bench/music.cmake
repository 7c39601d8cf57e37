# The cost of the card's sound, and a command-line renderer to measure it
# against adplay (see music_vs_adplay.sh).
set(MUSIC_BENCH_DIR ${CMAKE_CURRENT_LIST_DIR})

add_executable(music_bench
  ${MUSIC_BENCH_DIR}/music_render.cpp)
target_link_libraries(music_bench PRIVATE
  novaris_fake_wait novaris_machine novaris_rom_font benchmark::benchmark)
target_compile_definitions(music_bench PRIVATE
  NOVARIS_SONG_HSC="${MUSIC_BENCH_DIR}/../data/song.hsc")

add_executable(novaris-music-render
  ${MUSIC_BENCH_DIR}/music_render_tool.cpp)
target_link_libraries(novaris-music-render PRIVATE novaris_fake_wait novaris_machine novaris_rom_font)
