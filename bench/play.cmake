# One tick of play on the demo pack (update and software drawing) beside a frame memcpy.
quvane_bench(play_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/play_bench.cpp LIBS quvane_scripted_play)
target_compile_definitions(play_bench PRIVATE QUVANE_DIST_DIR="${QUVANE_DIST_DIR}")
add_dependencies(play_bench demo_packs)
