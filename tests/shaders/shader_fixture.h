#pragma once
#include "shaderloader.h"

#include <string>

namespace fixture {

// The built-in compute stage stores 1 into its image; the file variants of the tests store 2.
inline constexpr const char* builtinCompute =
    "#version 430 core\n"
    "layout(local_size_x = 1, local_size_y = 1) in;\n"
    "layout(binding = 0, r32f) uniform writeonly image2D out_img;\n"
    "void main() { imageStore(out_img, ivec2(gl_GlobalInvocationID.xy), vec4(1.0)); }\n";

inline constexpr const char* fileCompute =
    "#version 430 core\n"
    "layout(local_size_x = 1, local_size_y = 1) in;\n"
    "layout(binding = 0, r32f) uniform writeonly image2D out_img;\n"
    "void main() { imageStore(out_img, ivec2(gl_GlobalInvocationID.xy), vec4(2.0)); }\n";

// The folder of the fixture component's header, with a trailing '/'.
inline std::string componentFolder() {
    const std::string header = FIXTURE_HEADER_PATH;
    return header.substr(0, header.find_last_of('/') + 1);
}

// The fixture's shader folder in key form: backslashes, lower case, trailing backslash.
inline std::string keyFolder() { return normalizeShaderPath(componentFolder() + "shaders/"); }

}  // namespace fixture
