include(GoogleTest)

# A test whose sources include this one runs with the desktop installed in the host's
# table, as rova does (it also names the desktop module in USES).
set(ROVA_WITH_DESKTOP ${CMAKE_SOURCE_DIR}/tests/desktop/with_desktop.cpp)

# rova_add_test(name SOURCES ... [USES module...] [HEADERS folder...] [LIBS ...]
#               [LABELS ...]): one GoogleTest program whose cases CTest lists one by one.
# A test links only what it names:
#   USES     modules the test runs for real: their libraries (and, at link time, what
#            they use) and their headers; test_support is the support library;
#   HEADERS  folders whose headers the test's sources include without linking their
#            module: a test that compiles a module's sources beside fakes of its
#            neighbours lists that module's folder and the folders of what it fakes;
#   LIBS     other libraries (the vector runners, zlib, SDL2, libpng).
# Every test sees tests/ for its fixtures. Label long-running tests "slow": CI skips
# them in the sanitizer pass.
function(rova_add_test name)
  cmake_parse_arguments(T "STANDALONE" "" "SOURCES;USES;HEADERS;LIBS;LABELS" ${ARGN})
  if(T_STANDALONE)
    message(FATAL_ERROR "rova_add_test(${name}): STANDALONE is gone; a test links only what it "
                        "names: HEADERS <folder>... for the sources it compiles beside its fakes, "
                        "USES <module>... for modules it runs (see the README's development notes)")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_compile_definitions(${name} PRIVATE
    ROVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ROVA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  foreach(u ${T_USES})
    target_link_libraries(${name} PRIVATE rova_${u})
  endforeach()
  foreach(h ${T_HEADERS})
    rova_headers(${h})
    string(REPLACE "/" "_" id ${h})
    target_link_libraries(${name} PRIVATE rova_${id}_headers)
  endforeach()
  target_link_libraries(${name} PRIVATE rova_tests_headers ${T_LIBS} GTest::gtest GTest::gtest_main)
  add_dependencies(${name} rova_carts)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES ENVIRONMENT "ROVA_SOURCE_DIR=${CMAKE_SOURCE_DIR}" LABELS "${T_LABELS}")
endfunction()
