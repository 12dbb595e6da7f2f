# Peak memory of sprite blocks whose phases come from small image members, beside an ordinary
# full-screen picture.
quvane_bench(image_memory_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_memory_bench.cpp
  LIBS quvane_game quvane_pack_writer)
