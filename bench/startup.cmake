# Start-up and idle cost of the Linux program under Xvfb, beside a bare Xlib client, and the
# time to load the packs.
add_executable(startup_bench ${CMAKE_CURRENT_SOURCE_DIR}/startup_bench.cpp)
target_link_libraries(startup_bench PRIVATE quvane_program_run quvane_pack_writer quvane_game quvane_test_support
                      benchmark::benchmark)
target_compile_definitions(startup_bench PRIVATE QUVANE_DIST_DIR="${QUVANE_DIST_DIR}")
set_target_properties(startup_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUVANE_BIN_DIR})
add_dependencies(startup_bench quvane-linux demo_packs)
