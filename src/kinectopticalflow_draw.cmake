# Motion field drawing: previews, point cloud and velocity arrows (programs in shaders/).
target_sources(kinectopticalflow PRIVATE ${CMAKE_CURRENT_LIST_DIR}/kinectopticalflow_draw.cpp)
