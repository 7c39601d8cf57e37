# The driven hosts' hand-over: a ucontext's switch against a thread's, and
# a whole driven frame.
add_executable(driven_switch_bench ${CMAKE_CURRENT_SOURCE_DIR}/driven_switch.cpp)
target_link_libraries(driven_switch_bench PRIVATE novaris_driven novaris_host_shared novaris_run
  novaris_core novaris_machine novaris_rom_font novaris_text_font Threads::Threads
  benchmark::benchmark)
