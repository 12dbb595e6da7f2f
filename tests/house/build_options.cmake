# cmake -DSOURCE=repo -DTREE=folder -DCC=c-compiler -DCXX=c++-compiler -DWITH_TESTS=ON|OFF
#       -DWITH_BENCH=ON|OFF -P build_options.cmake
#
# Configures the sources with one setting of QUVANE_TESTS and QUVANE_BENCH in a tree of its own
# (TREE, kept between runs: only the first run looks for the compilers), with makefiles, whose
# help target lists the targets. The tree must generate and have the program and its packs, the
# benchmarks when they are on, no tests when they are off. A name linked that the setting does not
# define as a target (a library of a folder it leaves out) fails at generate time, naming the
# target that links it (LINK_LIBRARIES_ONLY_TARGETS, which the top level sets too), so configuring
# is enough to find it.
cmake_minimum_required(VERSION 3.16)
set(options "-DQUVANE_TESTS=${WITH_TESTS} -DQUVANE_BENCH=${WITH_BENCH}")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${TREE} -G "Unix Makefiles"
  -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX} -DQUVANE_TESTS=${WITH_TESTS} -DQUVANE_BENCH=${WITH_BENCH}
  -DCMAKE_LINK_LIBRARIES_ONLY_TARGETS=ON
  RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed)
  message(FATAL_ERROR "${options} does not configure:\n${log}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${TREE} --target help
  RESULT_VARIABLE failed OUTPUT_VARIABLE listed ERROR_VARIABLE listed)
if(failed)
  message(FATAL_ERROR "${options}: the targets of ${TREE} can not be listed:\n${listed}")
endif()
string(REGEX MATCHALL "[A-Za-z0-9_.-]+" names "${listed}")

set(wanted quvane-linux demo_packs)
set(unwanted)
set(benchmarks play_bench startup_bench pack_bench)
set(tests linux_program_test data_content_test)
if(WITH_BENCH)
  list(APPEND wanted ${benchmarks})
else()
  list(APPEND unwanted ${benchmarks})
endif()
if(WITH_TESTS)
  list(APPEND wanted ${tests})
else()
  list(APPEND unwanted ${tests})
endif()
foreach(target IN LISTS wanted)
  if(NOT target IN_LIST names)
    message(FATAL_ERROR "${options}: no target ${target} in ${TREE}")
  endif()
endforeach()
foreach(target IN LISTS unwanted)
  if(target IN_LIST names)
    message(FATAL_ERROR "${options}: ${TREE} has the target ${target}, which the options leave out")
  endif()
endforeach()
string(REPLACE ";" " " wanted "${wanted}")
message(STATUS "${options}: configured, with ${wanted}")
