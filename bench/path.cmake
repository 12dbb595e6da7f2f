# Resampling a path (a wave type's at load, a boss's roaming leg) beside its floor, the 5000 curve
# points it measures, and the per-frame table read.
quvane_bench(path_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/path_bench.cpp LIBS quvane_game)
