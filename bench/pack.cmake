# Descrambling throughput of the pack reader beside memcpy of the same bytes.
quvane_bench(pack_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/pack_bench.cpp LIBS quvane_pack_writer quvane_core)
