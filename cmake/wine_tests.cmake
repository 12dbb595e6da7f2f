# GoogleTest built from Debian's sources with the cross compiler, and quvane_wine_test, which
# builds one test program and registers its cases with CTest to run under Wine.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
add_library(GTest::gtest ALIAS gtest)
add_library(GTest::gtest_main ALIAS gtest_main)
add_library(GTest::gmock ALIAS gmock)
include(GoogleTest)

# The Wine prefix is made once per test run (by the first program that needs it, or by this
# fixture's set-up) and removed after the last Wine test.
add_test(NAME wine_prefix_init COMMAND ${QUVANE_WINE_RUN} ${QUVANE_WINE_PREFIX} --init)
set_tests_properties(wine_prefix_init PROPERTIES FIXTURES_SETUP quvane_wine TIMEOUT 300)
add_test(NAME wine_prefix_remove COMMAND ${QUVANE_WINE_RUN} ${QUVANE_WINE_PREFIX} --remove)
set_tests_properties(wine_prefix_remove PROPERTIES FIXTURES_CLEANUP quvane_wine TIMEOUT 120)

# quvane_wine_test(NAME SOURCES... LIBS lib... [SCREEN WIDTHxHEIGHTxDEPTH] [SOUND])
#   Without SCREEN or SOUND every test case is a CTest test of its own, run in the build's shared
#   prefix with no X display.
#   SCREEN: the program needs windows. It runs whole, as one CTest test, in a prefix of its own
#   with an Xvfb of that screen (cmake/wine-run.sh says why).
#   SOUND: the program plays through Wine's WinMM into a file, whose Linux path it finds in
#   QUVANE_WINE_SOUND_FILE. It runs whole, as one CTest test.
function(quvane_wine_test name)
  cmake_parse_arguments(T "SOUND" "SCREEN" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUVANE_DIST_DIR="${QUVANE_DIST_DIR}")
  if(T_SCREEN OR T_SOUND)
    set(environment)
    if(T_SCREEN)
      list(APPEND environment QUVANE_WINE_SCREEN=${T_SCREEN})
    endif()
    if(T_SOUND)
      list(APPEND environment QUVANE_WINE_SOUND=1)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED quvane_wine TIMEOUT 300
      ENVIRONMENT "${environment}")
  else()
    # Each property takes one value here: gtest_discover_tests passes the list on flattened.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
      PROPERTIES FIXTURES_REQUIRED quvane_wine TIMEOUT 180)
  endif()
endfunction()
