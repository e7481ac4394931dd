# Every library is the set of sources found in its folder, so adding a module means adding its
# files, not editing a build script. A folder without sources yet becomes an interface target.
function(tabulon_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;INCLUDE" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${ARG_INCLUDE})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${ARG_INCLUDE})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One test program per folder under tests/, each linking the whole back end; SHARDS as for
# tabulon_add_gtest.
function(tabulon_test_folder dir)
  cmake_parse_arguments(ARG "" "SHARDS" "" ${ARGN})
  get_filename_component(folder "${dir}" NAME)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(name "test_${folder}")
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE tabulon_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  tabulon_add_gtest(${name} SHARDS "${ARG_SHARDS}")
endfunction()

# Registers a GoogleTest program with CTest as whole programs, not one process per test case: a
# process start costs more than most cases (a sanitized program's far more). A program whose cases
# mostly wait on devices or timers runs as SHARDS parts side by side. GoogleTest's own report names
# every case that failed.
#
# Each runs with a home folder of its own in the build tree and without the desktop's displays: what
# a test writes under HOME (GTK's settings, a documents folder) stays in the build, and a test that
# shows a window does it on an X server of its own (OWN_DISPLAY), never on the desktop it was
# started from.
function(tabulon_add_gtest name)
  cmake_parse_arguments(ARG "OWN_DISPLAY" "SHARDS" "" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  set(command ${name} --gtest_brief=1)
  if(ARG_OWN_DISPLAY)
    set(command ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/desktop/run_suites.py --with-display
        $<TARGET_FILE:${name}> --gtest_brief=1)
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(test_name "${name}")
    if(ARG_SHARDS GREATER 1)
      set(test_name "${name}/${shard}")
    endif()
    set(home "${PROJECT_BINARY_DIR}/test-homes/${test_name}")
    file(MAKE_DIRECTORY "${home}")
    add_test(NAME ${test_name} COMMAND ${command})
    # The time-out only ends a hang; a loaded machine may take many times the usual.
    set_tests_properties(${test_name} PROPERTIES TIMEOUT 900
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard};HOME=${home};${TABULON_TEST_ENVIRONMENT}"
      ENVIRONMENT_MODIFICATION "${TABULON_TEST_ENVIRONMENT_UNSET}")
  endforeach()
endfunction()
