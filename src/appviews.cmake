# The application's 3D view and top view.
add_library(appviews STATIC ${CMAKE_CURRENT_LIST_DIR}/appviews.cpp)
target_include_directories(appviews PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(appviews PUBLIC ofkit spoutlib)
