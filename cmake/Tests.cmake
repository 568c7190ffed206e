# One GoogleTest executable per folder's tests; it knows where the staged
# installation directory is, and builds after everything staged. WHOLE runs the
# executable as one test instead of one process per case: for programs that
# start private database servers once and share them between their cases.
function(tolmara_test name)
  cmake_parse_arguments(T "WHOLE" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tolmara_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  add_dependencies(${name} tolmara_stage_all)
  if(T_WHOLE)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 900 LABELS ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120 LABELS ${name})
  endif()
endfunction()
