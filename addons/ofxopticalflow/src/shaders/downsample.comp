#version 430 core
// Next coarser pyramid level: a separable 1/8, 3/8, 3/8, 1/8 filter over the finer level,
// taken as the 1/4, 1/8, 1/16 weighted sum of nine overlapping 2 x 2 block means.
#define WORK_GROUP_SIZE 32
layout(local_size_x = WORK_GROUP_SIZE, local_size_y = WORK_GROUP_SIZE, local_size_z = 1) in;

layout(binding = 0, r16f) readonly uniform image2D src_img;
layout(binding = 1, r16f) writeonly uniform image2D out_img;

float fineClamped(ivec2 c) {
    ivec2 last = imageSize(src_img) - ivec2(1);
    return imageLoad(src_img, clamp(c, ivec2(0), last)).r;
}

float blockMean(ivec2 c) {
    return (fineClamped(c) + fineClamped(c + ivec2(1, 0)) + fineClamped(c + ivec2(0, 1)) +
            fineClamped(c + ivec2(1, 1))) / 4.0;
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 f = 2 * p;
    float v = 0.25 * blockMean(f) +
              0.125 * (blockMean(f + ivec2(-1, 0)) + blockMean(f + ivec2(1, 0)) + blockMean(f + ivec2(0, -1)) +
                       blockMean(f + ivec2(0, 1))) +
              0.0625 * (blockMean(f + ivec2(-1, -1)) + blockMean(f + ivec2(1, -1)) + blockMean(f + ivec2(-1, 1)) +
                        blockMean(f + ivec2(1, 1)));
    imageStore(out_img, p, vec4(v, 0.0, 0.0, 1.0));
}
