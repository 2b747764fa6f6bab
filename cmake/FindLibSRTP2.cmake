# FindLibSRTP2: libsrtp2's header and library. Cross builds find the target's
# runtime library by its file name (its development package is not multiarch).
# Defines LibSRTP2_FOUND and the imported target LibSRTP2::srtp2.
find_path(LibSRTP2_INCLUDE_DIR NAMES srtp2/srtp.h)
find_library(LibSRTP2_LIBRARY NAMES srtp2 libsrtp2.so.1)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(LibSRTP2 REQUIRED_VARS LibSRTP2_LIBRARY LibSRTP2_INCLUDE_DIR)

if(LibSRTP2_FOUND AND NOT TARGET LibSRTP2::srtp2)
  add_library(LibSRTP2::srtp2 UNKNOWN IMPORTED)
  set_target_properties(LibSRTP2::srtp2 PROPERTIES
    IMPORTED_LOCATION "${LibSRTP2_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${LibSRTP2_INCLUDE_DIR}")
endif()
mark_as_advanced(LibSRTP2_INCLUDE_DIR LibSRTP2_LIBRARY)
