#version 430 core
// Differences of the four diagonal neighbours from the centre (up-left, up-right, down-left,
// down-right; rows count downwards). A uniform brightness change leaves them unchanged.
#define WORK_GROUP_SIZE 32
layout(local_size_x = WORK_GROUP_SIZE, local_size_y = WORK_GROUP_SIZE, local_size_z = 1) in;

layout(binding = 0, r16f) readonly uniform image2D src_img;
layout(binding = 1, rgba16f) writeonly uniform image2D out_img;

float grayClamped(ivec2 c) {
    ivec2 last = imageSize(src_img) - ivec2(1);
    return imageLoad(src_img, clamp(c, ivec2(0), last)).r;
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    float m = grayClamped(p);
    vec4 e = vec4(grayClamped(p + ivec2(-1, -1)), grayClamped(p + ivec2(1, -1)), grayClamped(p + ivec2(-1, 1)),
                  grayClamped(p + ivec2(1, 1))) - vec4(m);
    imageStore(out_img, p, e);
}
