# cuecard_package(<name> [DEPS <targets>...] [TEST_DEPS <targets>...])
#
# Declares the static library cuecard_<name> from the *.cc files of the
# current directory (tests excluded) and, when tests are on, the test binary
# <name>_test from the *_test.cc files beside them. A package links only what
# it imports, so the dependency direction cli -> services -> base is enforced
# by the build.
function(cuecard_package name)
  cmake_parse_arguments(PKG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cc")
  file(GLOB _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc")
  set(_srcs ${_all})
  if(_tests)
    list(REMOVE_ITEM _srcs ${_tests})
  endif()
  if(_srcs)
    add_library(cuecard_${name} STATIC ${_srcs})
    target_include_directories(cuecard_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(cuecard_${name} PUBLIC ${PKG_DEPS} PRIVATE cuecard_warnings)
  else()
    # A package that has only headers so far.
    add_library(cuecard_${name} INTERFACE)
    target_include_directories(cuecard_${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(cuecard_${name} INTERFACE ${PKG_DEPS})
  endif()
  if(CUECARD_TESTS AND _tests)
    string(REPLACE "/" "_" _tname "${name}")
    add_executable(${_tname}_test ${_tests})
    target_link_libraries(${_tname}_test PRIVATE cuecard_${name} ${PKG_TEST_DEPS}
                          GTest::gmock GTest::gtest_main cuecard_warnings)
    target_compile_definitions(${_tname}_test PRIVATE
      CUECARD_SHARED_TESTDATA="${CUECARD_SHARED_TESTDATA}"
      CUECARD_TESTDATA="${PROJECT_SOURCE_DIR}/tests/testdata")
    gtest_discover_tests(${_tname}_test DISCOVERY_MODE PRE_TEST
                         WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
endfunction()
