#version 430 core
// Splits the depth in whole millimetres into its low byte (red) and high byte (green).
#define WORK_GROUP_SIZE 32
layout(local_size_x = WORK_GROUP_SIZE, local_size_y = WORK_GROUP_SIZE, local_size_z = 1) in;

layout(r32f, binding = 0) readonly uniform image2D depth_img;
layout(rg8, binding = 1) writeonly uniform image2D depth_low_high_image;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    uint d = uint(int(imageLoad(depth_img, p).x));
    uint low = d & 255u;
    uint high = (d >> 8) & 255u;
    // The 8-bit normalised store gives back exactly these bytes.
    imageStore(depth_low_high_image, p, vec4(float(low) / 255.0, float(high) / 255.0, 0.0, 0.0));
}
