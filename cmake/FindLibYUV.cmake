# FindLibYUV: libyuv has no pkg-config file; find its header and library.
# Defines LibYUV_FOUND and the imported target LibYUV::yuv.
find_path(LibYUV_INCLUDE_DIR NAMES libyuv.h)
find_library(LibYUV_LIBRARY NAMES yuv)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(LibYUV REQUIRED_VARS LibYUV_LIBRARY LibYUV_INCLUDE_DIR)

if(LibYUV_FOUND AND NOT TARGET LibYUV::yuv)
  add_library(LibYUV::yuv UNKNOWN IMPORTED)
  set_target_properties(LibYUV::yuv PROPERTIES
    IMPORTED_LOCATION "${LibYUV_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${LibYUV_INCLUDE_DIR}")
endif()
mark_as_advanced(LibYUV_INCLUDE_DIR LibYUV_LIBRARY)
