# One motion-field update on one virtual sensor (moving scene) at the default parameters: the
# whole update, and each of its passes on its own. Hidden window; run under xvfb-run without a display.
if(VANTREL_VIRTUAL_SENSORS)
  add_executable(motionfield_bench ${CMAKE_CURRENT_LIST_DIR}/motionfield_bench.cpp)
  target_link_libraries(motionfield_bench PRIVATE kinectopticalflow shadersources glbenchmain)
endif()
