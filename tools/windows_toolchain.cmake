# Cross-building for 64-bit Windows with Debian's MinGW-w64 (POSIX threads),
# against the static libraries windows.sh builds into NOVARIS_WINDOWS_DEPS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(NOVARIS_WINDOWS_DEPS "" CACHE PATH "Where windows.sh installed the Windows libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NOVARIS_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${NOVARIS_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the Windows libraries, and every library a static one
# needs in turn.
set(ENV{PKG_CONFIG_LIBDIR} ${NOVARIS_WINDOWS_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)

# One program with no DLLs beside it: the compiler's own libraries linked in;
# no link time in its header, so that the same sources give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
# Paths under the project's folder (the sources, the libraries' builds in
# build/windows-deps) are written relative to it, wherever it is.
get_filename_component(NOVARIS_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CMAKE_C_FLAGS_INIT "-ffile-prefix-map=${NOVARIS_ROOT}/=")
set(CMAKE_CXX_FLAGS_INIT "-ffile-prefix-map=${NOVARIS_ROOT}/=")
