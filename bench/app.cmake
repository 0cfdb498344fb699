# One whole frame of the application (update and draw, as the main loop runs them) with one and two
# virtual sensors and "Spout", "Grpc" and "Top View" on, and in the same iterations the optical flow of
# those sensors alone; the main thread's minor page faults per frame beside.
# Hidden window; run under xvfb-run without a display.
if(VANTREL_VIRTUAL_SENSORS)
  add_executable(app_bench ${CMAKE_CURRENT_LIST_DIR}/app_bench.cpp)
  target_link_libraries(app_bench PRIVATE vantrelapp apptestsupport testsupport shadersources glbenchmain)
endif()
