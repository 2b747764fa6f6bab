# Installing the SDK: versioned shared libraries with a run path relative to themselves,
# the public headers in <includedir>/corvane, one imported target per deliverable in the
# CMake package Corvane (find_package(Corvane)) and one pkg-config file per deliverable.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(CORVANE_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/corvane)
set(CORVANE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Corvane)

define_property(GLOBAL PROPERTY CORVANE_INSTALLED
  BRIEF_DOCS "installed libraries" FULL_DOCS "shared libraries of the package")
define_property(GLOBAL PROPERTY CORVANE_DELIVERABLES
  BRIEF_DOCS "installed deliverables" FULL_DOCS "libraries with public headers and a pkg-config file")

# Corvane::<name> for corvane_<name>.
function(_corvane_export_name target)
  string(REGEX REPLACE "^corvane_" "" export_name ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name})
endfunction()

# corvane_install_runtime(<target>): a shared library the deliverables load at run time.
function(corvane_install_runtime target)
  _corvane_export_name(${target})
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} EXPORT CorvaneTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set_property(GLOBAL APPEND PROPERTY CORVANE_INSTALLED ${target})
endfunction()

# corvane_install_deliverable(<target> HEADERS <header or folder>...): a deliverable with
# its public headers (a folder gives every header in it), paths relative to the caller.
function(corvane_install_deliverable target)
  cmake_parse_arguments(D "" "" "HEADERS" ${ARGN})
  corvane_install_runtime(${target})
  foreach(h ${D_HEADERS})
    get_filename_component(path ${h} ABSOLUTE)
    if(IS_DIRECTORY ${path})
      install(DIRECTORY ${path}/ DESTINATION ${CORVANE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
    else()
      install(FILES ${path} DESTINATION ${CORVANE_INSTALL_INCLUDEDIR})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY CORVANE_DELIVERABLES ${target})
endfunction()

# The include directories of the tree hold only in the tree.
function(_corvane_build_only_includes target)
  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  if(NOT dirs)
    return()
  endif()
  set(wrapped)
  foreach(d ${dirs})
    list(APPEND wrapped "$<BUILD_INTERFACE:${d}>")
  endforeach()
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${wrapped}")
endfunction()

# pkg-config names of the deliverables among the targets' link items.
function(_corvane_pc_requires out)
  get_property(deliverables GLOBAL PROPERTY CORVANE_DELIVERABLES)
  set(names)
  foreach(item ${ARGN})
    if(item IN_LIST deliverables)
      list(APPEND names ${item})
    endif()
  endforeach()
  list(JOIN names " " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# The header-only libraries of our own a deliverable passes on (jni.h): they go into the
# package with it.
function(_corvane_header_links target out)
  get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  set(found)
  foreach(item ${links})
    if(TARGET ${item})
      get_target_property(type ${item} TYPE)
      get_target_property(imported ${item} IMPORTED)
      if(type STREQUAL "INTERFACE_LIBRARY" AND NOT imported)
        list(APPEND found ${item})
      endif()
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(_corvane_pc_cflags target out)
  set(flags "-I\${includedir}")
  get_target_property(definitions ${target} INTERFACE_COMPILE_DEFINITIONS)
  # An unset property reads as "definitions-NOTFOUND".
  if(definitions)
    foreach(d ${definitions})
      string(APPEND flags " -D${d}")
    endforeach()
  endif()
  _corvane_header_links(${target} headers)
  foreach(item ${headers})
    get_target_property(dirs ${item} INTERFACE_INCLUDE_DIRECTORIES)
    foreach(d ${dirs})
      string(APPEND flags " -I${d}")
    endforeach()
  endforeach()
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

function(_corvane_write_pc target)
  get_target_property(public_links ${target} INTERFACE_LINK_LIBRARIES)
  get_target_property(all_links ${target} LINK_LIBRARIES)
  if(NOT public_links)
    set(public_links)
  endif()
  set(private_links ${all_links})
  list(REMOVE_ITEM private_links ${public_links})
  _corvane_pc_requires(requires ${public_links})
  _corvane_pc_requires(requires_private ${private_links})
  _corvane_pc_cflags(${target} cflags)
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  set(pc "${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${target}.pc")
  # The prefix from where the file lies, so that an installed tree can move.
  file(RELATIVE_PATH up /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" up "${up}")
  file(WRITE ${pc}
    "prefix=\${pcfiledir}/${up}\n"
    "libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}\n"
    "includedir=\${prefix}/${CORVANE_INSTALL_INCLUDEDIR}\n\n"
    "Name: ${target}\n"
    "Description: Corvane SDK library lib${output_name}\n"
    "Version: ${PROJECT_VERSION}\n"
    "Requires: ${requires}\n"
    "Requires.private: ${requires_private}\n"
    "Cflags: ${cflags}\n"
    "Libs: -L\${libdir} -l${output_name}\n")
  install(FILES ${pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

# corvane_install_package(): after every library; the package and the pkg-config files.
function(corvane_install_package)
  get_property(installed GLOBAL PROPERTY CORVANE_INSTALLED)
  get_property(deliverables GLOBAL PROPERTY CORVANE_DELIVERABLES)
  foreach(target ${installed})
    _corvane_build_only_includes(${target})
  endforeach()
  set(header_links)
  foreach(target ${deliverables})
    target_include_directories(${target} INTERFACE
      $<INSTALL_INTERFACE:${CORVANE_INSTALL_INCLUDEDIR}>)
    _corvane_header_links(${target} found)
    list(APPEND header_links ${found})
    _corvane_write_pc(${target})
  endforeach()
  list(REMOVE_DUPLICATES header_links)
  foreach(target ${header_links})
    _corvane_export_name(${target})
    install(TARGETS ${target} EXPORT CorvaneTargets)
  endforeach()
  install(EXPORT CorvaneTargets NAMESPACE Corvane:: DESTINATION ${CORVANE_INSTALL_CMAKEDIR})
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/CorvaneConfig.cmake
    "include(CMakeFindDependencyMacro)\n"
    "find_dependency(Threads)\n"
    "include(\${CMAKE_CURRENT_LIST_DIR}/CorvaneTargets.cmake)\n")
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/CorvaneConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/CorvaneConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/CorvaneConfigVersion.cmake
    DESTINATION ${CORVANE_INSTALL_CMAKEDIR})
endfunction()
