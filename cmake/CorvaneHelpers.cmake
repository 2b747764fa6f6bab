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

# corvane_export_list(<target> [CXX] LISTS <list>...): the shared library exports the
# names of the hand-kept lists and nothing else, through a version script made from
# them. A list holds one name a line, '#' to the end of a line is a comment. With CXX a
# name also stands for the C++ symbols it heads, matched by their mangled form (the
# length before the name keeps the match to that name): a free function's overloads, a
# class's members, typeinfo and vtable. The exports tests hold each list to the public
# headers.
function(corvane_export_list target)
  cmake_parse_arguments(E "CXX" "" "LISTS" ${ARGN})
  set(names "")
  set(undefined "")
  foreach(list ${E_LISTS})
    get_filename_component(path ${list} ABSOLUTE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(STRINGS ${path} lines)
    foreach(line ${lines})
      string(REGEX REPLACE "#.*" "" line "${line}")
      string(STRIP "${line}" name)
      if(name STREQUAL "")
        continue()
      endif()
      string(APPEND names "    ${name};\n")
      # Named, so that a static library's member holding only exports is linked in.
      if(NOT E_CXX)
        list(APPEND undefined "LINKER:--undefined=${name}")
      endif()
      if(E_CXX)
        string(LENGTH ${name} length)
        set(n ${length}${name})
        string(APPEND names "    _Z${n}*; _ZN${n}*; _ZNK${n}*; _ZTI${n}; _ZTS${n}; _ZTV${n};\n")
      endif()
    endforeach()
  endforeach()
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  file(CONFIGURE OUTPUT ${map} CONTENT "{\n  global:\n${names}  local: *;\n};\n")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}" ${undefined})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()

# corvane_encoder_cases(<prefix> <script> CASES "<name>|<options>"... ARGS <arg>...
#                       [SKIP_CODE <code>]): one test <prefix>.<name> a case, running
#   <script> <binary-dir>/<prefix>/<name> <arg>... <options split as a shell would>.
function(corvane_encoder_cases prefix script)
  cmake_parse_arguments(C "" "SKIP_CODE" "CASES;ARGS" ${ARGN})
  foreach(case ${C_CASES})
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 options)
    separate_arguments(options UNIX_COMMAND "${options}")
    add_test(NAME ${prefix}.${name}
      COMMAND ${script} ${CMAKE_CURRENT_BINARY_DIR}/${prefix}/${name} ${C_ARGS} ${options})
    if(DEFINED C_SKIP_CODE)
      set_tests_properties(${prefix}.${name} PROPERTIES SKIP_RETURN_CODE ${C_SKIP_CODE})
    endif()
  endforeach()
endfunction()
