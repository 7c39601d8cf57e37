# The terminal's picture encoders, frame by frame: novaris-term's own
# sixels against chafa's (as novaris-term used it before) on the intro's
# frames at the sizes of an 80 x 30 and a 160 x 60 xterm.
pkg_check_modules(CHAFA REQUIRED IMPORTED_TARGET chafa)
add_executable(sixel_bench ${CMAKE_CURRENT_LIST_DIR}/sixel_bench.cpp)
target_link_libraries(sixel_bench PRIVATE novaris_terminal_sixels novaris_host_shared ${NOVARIS_VIRTUAL_INTRO}
  PkgConfig::CHAFA benchmark::benchmark)
