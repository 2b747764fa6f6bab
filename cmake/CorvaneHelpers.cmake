# Public C headers are collected here; the header test compiles each as C11.
define_property(GLOBAL PROPERTY CORVANE_C_HEADERS
  BRIEF_DOCS "public C headers" FULL_DOCS "public C headers with their include directory")

# corvane_c_headers(<include-dir> <header>...): registers headers of a C interface.
function(corvane_c_headers include_dir)
  foreach(h ${ARGN})
    set_property(GLOBAL APPEND PROPERTY CORVANE_C_HEADERS "${include_dir}|${h}")
  endforeach()
endfunction()

# corvane_gtest(<name> SOURCES ... LIBS ... [LABELS ...]): one test binary per library.
function(corvane_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} corvane_test_support GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
endfunction()

# corvane_guard_page(<target>): links the guard-page buffers of tests/support
# (tests and fuzz targets hand them to code the sanitizers do not instrument).
function(corvane_guard_page target)
  if(NOT TARGET corvane_guard_page)
    add_library(corvane_guard_page STATIC ${CMAKE_SOURCE_DIR}/tests/support/guard_page.cpp)
    target_include_directories(corvane_guard_page PUBLIC ${CMAKE_SOURCE_DIR}/tests/support)
  endif()
  target_link_libraries(${target} PRIVATE corvane_guard_page)
endfunction()
