# One tick of play on the demo pack (update and drawing, software and OpenGL) beside a frame memcpy.
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
quvane_bench(play_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/play_bench.cpp
  LIBS quvane_scripted_play quvane_game quvane_test_support quvane_linux quvane_x_server OpenGL::GL OpenGL::GLX)
target_compile_definitions(play_bench PRIVATE QUVANE_DIST_DIR="${QUVANE_DIST_DIR}")
add_dependencies(play_bench demo_packs)
