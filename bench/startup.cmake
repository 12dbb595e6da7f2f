# Start-up and idle cost of the Linux program under Xvfb, beside a bare Xlib client.
if(TARGET quvane-linux AND TARGET quvane_program_run AND TARGET quvane_pack_writer)
  add_executable(startup_bench ${CMAKE_CURRENT_SOURCE_DIR}/startup_bench.cpp)
  target_link_libraries(startup_bench PRIVATE quvane_program_run quvane_pack_writer benchmark::benchmark)
  set_target_properties(startup_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUVANE_BIN_DIR})
  add_dependencies(startup_bench quvane-linux demo_packs)
endif()
