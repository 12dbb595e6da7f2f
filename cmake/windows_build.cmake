# The Windows build (cross-compiled, see cmake/mingw-w64-x86_64.cmake): the content tools come
# from a Linux build of this tree, and Windows programs run under Wine.
set(QUVANE_HOST_BIN_DIR "" CACHE PATH "bin/ folder of a Linux build of this tree (its pak and contentgen pack the data)")
if(NOT QUVANE_HOST_BIN_DIR OR NOT EXISTS "${QUVANE_HOST_BIN_DIR}/pak")
  message(FATAL_ERROR "The Windows build packs its data with the tools of a Linux build. Build that "
    "first (cmake -S . -B build && cmake --build build) and pass -DQUVANE_HOST_BIN_DIR=<that build>/bin.")
endif()

# Every program of the host's bin/ becomes a target of the same name, so the data's build rules
# (COMMAND pak ..., DEPENDS pak) read the same in both builds.
file(GLOB quvane_host_programs LIST_DIRECTORIES false "${QUVANE_HOST_BIN_DIR}/*")
foreach(program ${quvane_host_programs})
  get_filename_component(name ${program} NAME)
  if(NOT TARGET ${name} AND name MATCHES "^[A-Za-z0-9_-]+$")
    add_executable(${name} IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${program})
  endif()
endforeach()

# Windows programs of this build (tests included) run through Wine, in one prefix per build tree
# that the first program makes and the test run's cleanup removes (cmake/wine-run.sh).
string(MD5 quvane_tree_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING ${quvane_tree_hash} 0 12 quvane_tree_hash)
set(quvane_temp "$ENV{TMPDIR}")
if(NOT quvane_temp)
  set(quvane_temp /tmp)
endif()
set(QUVANE_WINE_PREFIX "${quvane_temp}/quvane-wine-${quvane_tree_hash}" CACHE PATH "Wine prefix of the tests")
set(QUVANE_WINE_RUN ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUVANE_WINE_RUN} ${QUVANE_WINE_PREFIX})

