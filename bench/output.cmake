# Output channels: transmit calls per second to a local server process and one shared-texture send
# (hidden window for the latter; run under xvfb-run without a display).
add_executable(output_bench ${CMAKE_CURRENT_LIST_DIR}/output_bench.cpp)
target_link_libraries(output_bench PRIVATE vantreltransmit transmitserverspawn spoutlib hiddenwindow benchmark::benchmark)
