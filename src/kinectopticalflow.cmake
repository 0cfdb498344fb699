# Motion field: the sensor pipeline object and its programs (shaders/, also built into the table).
# The drawing (kinectopticalflow_draw.cmake) adds its sources to this library.
add_library(kinectopticalflow STATIC ${CMAKE_CURRENT_LIST_DIR}/kinectopticalflow.cpp)
target_include_directories(kinectopticalflow PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kinectopticalflow PUBLIC ofkit shaderloader texturecompressor ofxopticalflow ofxLibFreenect2)
vantrel_header_definition(kinectopticalflow_header_def KINECTOPTICALFLOW "${CMAKE_SOURCE_DIR}")
target_compile_definitions(kinectopticalflow PRIVATE ${kinectopticalflow_header_def})
# The byte packing converts floats that can be infinite or not a number: under the address
# build the conversions are checked, and a bad one stops the program (GCC's undefined-behaviour
# group leaves this check out).
if(VANTREL_SANITIZE STREQUAL "address")
  target_compile_options(kinectopticalflow PRIVATE -fsanitize=float-cast-overflow -fno-sanitize-recover=float-cast-overflow)
endif()
