# The intro's own per-frame work.
add_executable(core_bench ${CMAKE_CURRENT_SOURCE_DIR}/core_bench.cpp)
target_link_libraries(core_bench PRIVATE ${NOVARIS_VIRTUAL_INTRO} benchmark::benchmark)
