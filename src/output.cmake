# Output channels: the texture sender and the transmit client with its generated protocol code.

add_library(spoutlib STATIC ${CMAKE_CURRENT_SOURCE_DIR}/spoutlibsender.cpp)
target_include_directories(spoutlib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(spoutlib PUBLIC ofkit PRIVATE spout)

# Message and stub code are generated from the schema at build time, into the build folder.
set(VANTREL_PROTO ${CMAKE_CURRENT_SOURCE_DIR}/Holvane.VantrelTransmit.proto)
set(VANTREL_PROTO_OUT ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(VANTREL_PROTO_SOURCES ${VANTREL_PROTO_OUT}/Holvane.VantrelTransmit.pb.cc
                          ${VANTREL_PROTO_OUT}/Holvane.VantrelTransmit.grpc.pb.cc)
set(VANTREL_PROTO_HEADERS ${VANTREL_PROTO_OUT}/Holvane.VantrelTransmit.pb.h
                          ${VANTREL_PROTO_OUT}/Holvane.VantrelTransmit.grpc.pb.h)
find_program(VANTREL_PROTOC protoc REQUIRED)
find_program(VANTREL_GRPC_CPP_PLUGIN grpc_cpp_plugin REQUIRED)
add_custom_command(
  OUTPUT ${VANTREL_PROTO_SOURCES} ${VANTREL_PROTO_HEADERS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VANTREL_PROTO_OUT}
  COMMAND ${VANTREL_PROTOC} --proto_path=${CMAKE_CURRENT_SOURCE_DIR} --cpp_out=${VANTREL_PROTO_OUT}
          --grpc_out=${VANTREL_PROTO_OUT} --plugin=protoc-gen-grpc=${VANTREL_GRPC_CPP_PLUGIN} ${VANTREL_PROTO}
  DEPENDS ${VANTREL_PROTO}
  COMMENT "Generating transmit protocol code"
  VERBATIM)
set_source_files_properties(${VANTREL_PROTO_SOURCES} PROPERTIES COMPILE_OPTIONS "-w")

add_library(vantreltransmitproto STATIC ${VANTREL_PROTO_SOURCES})
target_include_directories(vantreltransmitproto SYSTEM PUBLIC ${VANTREL_PROTO_OUT})
target_link_libraries(vantreltransmitproto PUBLIC PkgConfig::GRPCPP PkgConfig::PROTOBUF)

add_library(vantreltransmit STATIC ${CMAKE_CURRENT_SOURCE_DIR}/vantreltransmitclient.cpp)
target_include_directories(vantreltransmit PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(vantreltransmit PUBLIC vantreltransmitproto ofkit Threads::Threads)
