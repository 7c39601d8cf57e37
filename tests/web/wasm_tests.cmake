# The web build's own test programs, compiled to WebAssembly with the
# page's libraries and run with node by the plain build's tests.

# The OPL2 sample loop against the emulator's own (web_opl2_equal).
add_executable(novaris-opl2-equal ${CMAKE_CURRENT_LIST_DIR}/opl2_equal.c)
target_link_libraries(novaris-opl2-equal PRIVATE novaris_web_adplug)
target_include_directories(novaris-opl2-equal PRIVATE ${ADPLUG_DIR}/src)
# One file: this emscripten would fetch a separate .wasm, which node refuses.
target_link_options(novaris-opl2-equal PRIVATE -sENVIRONMENT=node -sSINGLE_FILE)
set_target_properties(novaris-opl2-equal PROPERTIES SUFFIX .js)

# The card's cost, the emulator's loop against the OPL2 loop
# (bench/web/opl2_bench.cpp; reads the song from the disk through node).
add_executable(novaris-opl2-bench ${CMAKE_SOURCE_DIR}/bench/web/opl2_bench.cpp)
target_link_libraries(novaris-opl2-bench PRIVATE novaris_web_adplug)
target_include_directories(novaris-opl2-bench PRIVATE ${ADPLUG_DIR}/src)
target_link_options(novaris-opl2-bench PRIVATE -sENVIRONMENT=node -sSINGLE_FILE -sNODERAWFS=1)
set_target_properties(novaris-opl2-bench PROPERTIES SUFFIX .js)
