# cmake -DSOURCE=repo -DTREE=second-build-tree -DDIST=first-build/dist -P rebuild_packs.cmake
file(REMOVE_RECURSE ${TREE}/data ${TREE}/dist)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${TREE} -DQUVANE_TESTS=OFF -DQUVANE_BENCH=OFF
  RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "configuring the second build tree failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${TREE} --target demo_packs -j4
  RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed)
  message(FATAL_ERROR "building the packs again failed:\n${log}")
endif()
foreach(pack base.pak demo.pak)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DIST}/${pack} ${TREE}/dist/${pack}
    RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${pack} built twice from the same sources differs: ${DIST}/${pack} ${TREE}/dist/${pack}")
  endif()
  message(STATUS "${pack}: the same bytes")
endforeach()
