# The software renderer's blitters against SDL2's software blit of the same pixels, and the
# background copy against memcpy. SDL2 is a benchmark-only dependency.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUVANE_SDL2 REQUIRED IMPORTED_TARGET sdl2)
quvane_bench(blit_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/blit_bench.cpp
  LIBS quvane_render quvane_game PkgConfig::QUVANE_SDL2)
