#version 430 core
// Central differences of the encoded channels along x and along y.
#define WORK_GROUP_SIZE 32
layout(local_size_x = WORK_GROUP_SIZE, local_size_y = WORK_GROUP_SIZE, local_size_z = 1) in;

layout(binding = 0, rgba16f) readonly uniform image2D src_img;
layout(binding = 1, rgba16f) writeonly uniform image2D Ix_img;
layout(binding = 2, rgba16f) writeonly uniform image2D Iy_img;

vec4 encodedClamped(ivec2 c) {
    ivec2 last = imageSize(src_img) - ivec2(1);
    return imageLoad(src_img, clamp(c, ivec2(0), last));
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    vec4 ix = 0.5 * (encodedClamped(p + ivec2(1, 0)) - encodedClamped(p + ivec2(-1, 0)));
    vec4 iy = 0.5 * (encodedClamped(p + ivec2(0, 1)) - encodedClamped(p + ivec2(0, -1)));
    imageStore(Ix_img, p, ix);
    imageStore(Iy_img, p, iy);
}
