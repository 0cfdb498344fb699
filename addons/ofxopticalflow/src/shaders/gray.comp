#version 430 core
// Grey image of a frame: the luminance of its colour.
#define WORK_GROUP_SIZE 32
layout(local_size_x = WORK_GROUP_SIZE, local_size_y = WORK_GROUP_SIZE, local_size_z = 1) in;

layout(binding = 0, rgba16f) readonly uniform image2D src_img;
layout(binding = 1, r16f) writeonly uniform image2D out_img;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    float v = dot(imageLoad(src_img, p).rgb, vec3(0.299, 0.587, 0.114));
    imageStore(out_img, p, vec4(v, 0.0, 0.0, 1.0));
}
