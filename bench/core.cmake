# The intro's own per-frame work.
add_executable(core_bench
  ${CMAKE_CURRENT_SOURCE_DIR}/core_bench.cpp
  $<TARGET_OBJECTS:novaris_core>
  $<TARGET_OBJECTS:novaris_machine>
  $<TARGET_OBJECTS:novaris_virtual>)
target_include_directories(core_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(core_bench PRIVATE benchmark::benchmark PkgConfig::ADPLUG Threads::Threads)
