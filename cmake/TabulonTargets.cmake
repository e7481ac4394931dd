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
function(tabulon_add_gtest name)
  cmake_parse_arguments(ARG "" "SHARDS" "" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(test_name "${name}")
    if(ARG_SHARDS GREATER 1)
      set(test_name "${name}/${shard}")
    endif()
    add_test(NAME ${test_name} COMMAND ${name} --gtest_brief=1)
    # The time-out only ends a hang; a loaded machine may take many times the usual.
    set_tests_properties(${test_name} PROPERTIES TIMEOUT 900
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()
