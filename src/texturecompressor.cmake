# BC5 block compressor: the compute program "shaders/bc5_compression.comp" and its host side.
add_library(texturecompressor STATIC ${CMAKE_CURRENT_LIST_DIR}/texturecompressor.cpp)
target_include_directories(texturecompressor PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(texturecompressor PUBLIC ofkit shaderloader)
vantrel_header_definition(texturecompressor_header_def TEXTURECOMPRESSOR "${CMAKE_SOURCE_DIR}")
target_compile_definitions(texturecompressor PRIVATE ${texturecompressor_header_def})
