include(GoogleTest)

# rova_add_test(name SOURCES ... [LIBS ...] [LABELS ...] [STANDALONE]): one GoogleTest
# program whose cases CTest lists one by one. Tests link the whole system unless
# STANDALONE: a test that fakes a module's neighbours compiles just that module's
# sources. Label long-running tests "slow": CI skips them in the sanitizer pass.
function(rova_add_test name)
  cmake_parse_arguments(T "STANDALONE" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_STANDALONE)
    list(APPEND T_LIBS rova)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/gen)
  target_compile_definitions(${name} PRIVATE
    ROVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ROVA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  add_dependencies(${name} rova_carts)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES ENVIRONMENT "ROVA_SOURCE_DIR=${CMAKE_SOURCE_DIR}" LABELS "${T_LABELS}")
endfunction()
