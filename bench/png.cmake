# pak create on the largest PNG the game loads, beside ImageMagick decoding the same file.
find_package(PNG REQUIRED)
quvane_bench(png_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/png_bench.cpp LIBS PNG::PNG)
target_compile_definitions(png_bench PRIVATE QUVANE_BIN_DIR="${QUVANE_BIN_DIR}")
add_dependencies(png_bench pak)
