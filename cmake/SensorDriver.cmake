# The sensor driver library behind the capture wrapper, the motion field and the application:
# the project's virtual sensors (platform/freenect2), or an installed libfreenect2. Either way
# the code links the target `freenect2` and includes the library's own header names.
set(VANTREL_SENSOR_DRIVER virtual CACHE STRING
    "Sensor driver library: virtual (the project's virtual sensors) or libfreenect2 (an installed libfreenect2)")
set_property(CACHE VANTREL_SENSOR_DRIVER PROPERTY STRINGS virtual libfreenect2)

if(VANTREL_SENSOR_DRIVER STREQUAL "virtual")
  set(VANTREL_VIRTUAL_SENSORS ON)
  add_subdirectory(platform/freenect2)
elseif(VANTREL_SENSOR_DRIVER STREQUAL "libfreenect2")
  set(VANTREL_VIRTUAL_SENSORS OFF)
  # The library installs a config file only (lib/cmake/freenect2/freenect2Config.cmake).
  find_package(freenect2 CONFIG QUIET)
  if(NOT freenect2_FOUND OR NOT freenect2_LIBRARY OR NOT freenect2_INCLUDE_DIRS)
    message(FATAL_ERROR
      "VANTREL_SENSOR_DRIVER=libfreenect2: no installed libfreenect2 found. Set freenect2_DIR to the folder "
      "of its freenect2Config.cmake (<prefix>/lib/cmake/freenect2), or add its <prefix> to CMAKE_PREFIX_PATH.")
  endif()
  message(STATUS "Sensor driver: libfreenect2 ${freenect2_LIBRARY}")
  # A full path to the library: CMake records its folder in the executables' run path, so they
  # find it without any environment setting.
  add_library(freenect2 INTERFACE)
  target_include_directories(freenect2 SYSTEM INTERFACE ${freenect2_INCLUDE_DIRS})
  target_link_libraries(freenect2 INTERFACE ${freenect2_LIBRARIES} Threads::Threads)
else()
  message(FATAL_ERROR "VANTREL_SENSOR_DRIVER is \"${VANTREL_SENSOR_DRIVER}\": it must be virtual or libfreenect2.")
endif()
