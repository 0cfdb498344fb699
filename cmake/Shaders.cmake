# The built-in shader table: every stage file that a component loads, embedded at build time
# from the file itself, so that the copy in the program never differs from the file.

# Header of each loading component, relative to the source root; the build passes its absolute
# path to the component (and to the table) as one compile definition per component.
set(VANTREL_OFXOPTICALFLOW_HEADER addons/ofxopticalflow/src/ofxopticalflow.h)
set(VANTREL_KINECTOPTICALFLOW_HEADER src/kinectopticalflow.h)
set(VANTREL_TEXTURECOMPRESSOR_HEADER src/texturecompressor.h)

# component header ; stage file name as loaded (relative to the header's folder)
set(VANTREL_SHADER_STAGES
  KINECTOPTICALFLOW "shaders/pos_vel_3d.comp"
  KINECTOPTICALFLOW "shaders/median.comp"
  KINECTOPTICALFLOW "shaders/depth_to_high_low_freenect.comp"
  KINECTOPTICALFLOW "shaders/intensity.vert"
  KINECTOPTICALFLOW "shaders/intensity.frag"
  KINECTOPTICALFLOW "shaders/pass.vert"
  KINECTOPTICALFLOW "shaders/optical_flow_viewer.frag"
  KINECTOPTICALFLOW "shaders/p3d.vert"
  KINECTOPTICALFLOW "shaders/p3d.frag"
  KINECTOPTICALFLOW "shaders/arrow.vert"
  KINECTOPTICALFLOW "shaders/arrow.geom"
  KINECTOPTICALFLOW "shaders/arrow.frag"
  TEXTURECOMPRESSOR "shaders/bc5_compression.comp"
  OFXOPTICALFLOW "shaders/optical_flow.comp"
  OFXOPTICALFLOW "shaders/gray.comp"
  OFXOPTICALFLOW "shaders/downsample.comp"
  OFXOPTICALFLOW "shaders/encode.comp"
  OFXOPTICALFLOW "shaders/IxIy.comp"
)

# The compile definition that carries a component's header path under the given source root.
function(vantrel_header_definition out component root)
  set(${out} "${component}_HEADER_PATH=\"${root}/${VANTREL_${component}_HEADER}\"" PARENT_SCOPE)
endfunction()

# Adds a static library `target` holding `shaderSources`, with keys formed from the header
# paths under `root` (the real source root, or a folder that does not exist, for tests).
function(vantrel_add_shader_table target root)
  set(args "")
  set(deps "")
  list(LENGTH VANTREL_SHADER_STAGES n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET VANTREL_SHADER_STAGES ${i} component)
    list(GET VANTREL_SHADER_STAGES ${j} name)
    get_filename_component(folder "${CMAKE_SOURCE_DIR}/${VANTREL_${component}_HEADER}" DIRECTORY)
    set(file "${folder}/${name}")
    list(APPEND deps "${file}")
    list(APPEND args "${root}/${VANTREL_${component}_HEADER}|${name}|${file}")
  endforeach()
  string(REPLACE ";" "," arglist "${args}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} "-DOUT=${out}" "-DENTRIES=${arglist}" -P "${CMAKE_SOURCE_DIR}/cmake/EmbedShaders.cmake"
    DEPENDS ${deps} "${CMAKE_SOURCE_DIR}/cmake/EmbedShaders.cmake"
    COMMENT "Embedding shader sources into ${target}"
    VERBATIM)
  # An object library, so that its table is linked whatever the order of the static libraries.
  add_library(${target} OBJECT "${out}")
  target_link_libraries(${target} PUBLIC shaderloader)
endfunction()
