# One optical-flow update at 512 × 424 with the default parameters: the whole update and each
# pass on its own (GL timer queries). Hidden window; run under xvfb-run without a display.
add_executable(opticalflow_bench ${CMAKE_CURRENT_LIST_DIR}/opticalflow_bench.cpp)
target_link_libraries(opticalflow_bench PRIVATE ofxopticalflow shadersources glbenchmain)
