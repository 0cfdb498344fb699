# Drawing the 3D view and the top view with one and two sensors' point clouds and arrows
# (512 × 424 points each). Hidden window; run under xvfb-run without a display.
if(VANTREL_VIRTUAL_SENSORS)
  add_executable(drawing_bench ${CMAKE_CURRENT_LIST_DIR}/drawing_bench.cpp
                 ${PROJECT_SOURCE_DIR}/tests/drawing/field_fixture.cpp)
  target_include_directories(drawing_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/drawing)
  target_link_libraries(drawing_bench PRIVATE kinectopticalflow appviews shadersources glbenchmain)
endif()
