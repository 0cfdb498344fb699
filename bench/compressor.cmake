# One compress of a 512 × 424 source on the GPU (hidden window; run under xvfb-run without a display).
add_executable(compressor_bench ${CMAKE_CURRENT_LIST_DIR}/compressor_bench.cpp)
target_link_libraries(compressor_bench PRIVATE texturecompressor shadersources glbenchmain)
