# One GoogleTest executable per folder's tests; it knows where the staged
# installation directory is, and builds after everything staged.
function(tolmara_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tolmara_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  add_dependencies(${name} tolmara_stage_all)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
endfunction()
