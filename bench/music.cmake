# The same XM or MOD module rendered at 44100 Hz by the engine's players and by libopenmpt
# (benchmark only, through pkg-config), as real-time factors.
quvane_bench(xm_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/xm_bench.cpp LIBS quvane_sound PkgConfig::BENCH_OPENMPT)
quvane_bench(mod_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/mod_bench.cpp LIBS quvane_sound PkgConfig::BENCH_OPENMPT)
