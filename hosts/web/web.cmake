# What the web build has in place of the native packages: AdPlug's HSC
# player, its Nuked OPL emulator and binio compiled from Debian's source
# packages (fetched by web.sh into NOVARIS_WEB_SOURCES), and the data
# embedder built natively beforehand (NOVARIS_EMBED).
enable_language(C)

if(NOT NOVARIS_WEB_SOURCES OR NOT NOVARIS_EMBED)
  message(FATAL_ERROR "the web build needs NOVARIS_WEB_SOURCES (the unpacked adplug and libbinio "
                      "source packages) and NOVARIS_EMBED (a native novaris-embed); ./web.sh sets both")
endif()
file(GLOB ADPLUG_DIR LIST_DIRECTORIES true ${NOVARIS_WEB_SOURCES}/adplug-*)
file(GLOB BINIO_DIR LIST_DIRECTORIES true ${NOVARIS_WEB_SOURCES}/libbinio-*)
if(NOT IS_DIRECTORY "${ADPLUG_DIR}/src" OR NOT IS_DIRECTORY "${BINIO_DIR}/src")
  message(FATAL_ERROR "no adplug-* and libbinio-* source trees in ${NOVARIS_WEB_SOURCES}")
endif()

add_executable(novaris-embed IMPORTED)
set_target_properties(novaris-embed PROPERTIES IMPORTED_LOCATION ${NOVARIS_EMBED})

# binio's one configured header, for a standard C++ library with strings and
# without iostreams; the code includes it as <binio.h>, AdPlug's headers as
# <adplug/...>.
set(WEB_INCLUDE ${CMAKE_BINARY_DIR}/web-include)
set(ENABLE_STRING 1)
set(ENABLE_IOSTREAM 0)
set(ISO_STDLIB 1)
set(WITH_MATH 1)
set(TYPE_INT "long long")
set(TYPE_FLOAT "double")
configure_file(${BINIO_DIR}/src/binio.h.in ${WEB_INCLUDE}/binio.h @ONLY)
file(MAKE_DIRECTORY ${WEB_INCLUDE})
file(CREATE_LINK ${ADPLUG_DIR}/src ${WEB_INCLUDE}/adplug SYMBOLIC)

# Only what the HSC player on the Nuked emulator needs, the emulator through
# opl2_chip.c.
add_library(novaris_web_adplug STATIC
  ${ADPLUG_DIR}/src/hsc.cpp
  ${ADPLUG_DIR}/src/player.cpp
  ${ADPLUG_DIR}/src/fprovide.cpp
  ${ADPLUG_DIR}/src/nemuopl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/opl2_chip.c
  ${ADPLUG_DIR}/src/debug.c
  ${BINIO_DIR}/src/binio.cpp
  ${BINIO_DIR}/src/binstr.cpp
  ${BINIO_DIR}/src/binfile.cpp
  ${CMAKE_SOURCE_DIR}/machine/adplug_database.cpp)
target_include_directories(novaris_web_adplug SYSTEM PUBLIC ${WEB_INCLUDE} ${BINIO_DIR}/src)
target_include_directories(novaris_web_adplug PRIVATE ${ADPLUG_DIR}/src)
# Their code, not ours: built as its authors wrote it, as C++14 (binio
# still uses `register`), with the POSIX name for a case-blind compare.
target_compile_options(novaris_web_adplug PRIVATE -w -Wno-error)
target_compile_definitions(novaris_web_adplug PRIVATE stricmp=strcasecmp)
set_target_properties(novaris_web_adplug PROPERTIES CXX_STANDARD 14)
# The Nuked emulator with the sample loop for an OPL2 (opl2_chip.c), which
# CNemuopl renders through.
set_source_files_properties(${ADPLUG_DIR}/src/nemuopl.cpp PROPERTIES
  COMPILE_DEFINITIONS OPL3_GenerateStream=NovarisOpl2GenerateStream)
add_library(PkgConfig::ADPLUG ALIAS novaris_web_adplug)

# Clang's -Wconversion also warns about every change of signedness, which
# GCC's (the native builds') leaves to -Wsign-conversion, and its -Wall about
# unused constants, which GCC's does not; the web build keeps to GCC's set.
add_compile_options(-Wno-sign-conversion -Wno-unused-const-variable)

# The intro ends by throwing (machine.h); the page catches it.
add_compile_options(-fexceptions -msimd128)
add_link_options(-fexceptions)

# Everything runs on the page's one thread.
add_library(Threads::Threads INTERFACE IMPORTED)
