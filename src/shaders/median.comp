#version 430 core
// Median of row medians by velocity magnitude over a win_size x win_size window: each row's
// entries are sorted by the length of their velocity and the middle one picked, then the row
// picks are sorted the same way and the middle one taken. The position follows its velocity
// (both come from the same texel). Coordinates are clamped to the image, so border texels
// repeat.
#define WORK_GROUP_SIZE 32
#define MAX_WIN_SIZE 9
layout(local_size_x = WORK_GROUP_SIZE, local_size_y = WORK_GROUP_SIZE, local_size_z = 1) in;

layout(rgba16f, binding = 0) readonly uniform image2D src_img;
layout(rgba16f, binding = 1) writeonly uniform image2D dst_img;
layout(rgba16f, binding = 2) readonly uniform image2D src_img2;
layout(rgba16f, binding = 3) writeonly uniform image2D dst_img2;

uniform int win_size;

// Bubble sort by length, ascending; neighbours swap only when the later one is strictly
// shorter, so equal lengths keep their order.
void sortByLength(inout int index[MAX_WIN_SIZE], float len[MAX_WIN_SIZE], int n) {
    for (int i = 0; i < n - 1; ++i) {
        for (int j = 0; j < n - 1 - i; ++j) {
            if (len[index[j + 1]] < len[index[j]]) {
                int k = index[j];
                index[j] = index[j + 1];
                index[j + 1] = k;
            }
        }
    }
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 last = imageSize(src_img) - 1;
    // The arrays hold nine entries: a window beyond them is held to them.
    int n = clamp(win_size, 1, MAX_WIN_SIZE);
    int h = n / 2;

    int index[MAX_WIN_SIZE];
    float len[MAX_WIN_SIZE];
    vec3 vel[MAX_WIN_SIZE];
    vec3 pos[MAX_WIN_SIZE];
    int rowIndex[MAX_WIN_SIZE];
    float rowLen[MAX_WIN_SIZE];
    vec3 rowVel[MAX_WIN_SIZE];
    vec3 rowPos[MAX_WIN_SIZE];

    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            ivec2 q = clamp(p + ivec2(c - h, r - h), ivec2(0), last);
            vel[c] = imageLoad(src_img, q).xyz;
            pos[c] = imageLoad(src_img2, q).xyz;
            len[c] = length(vel[c]);
            index[c] = c;
        }
        sortByLength(index, len, n);
        int pick = index[n / 2];
        rowVel[r] = vel[pick];
        rowPos[r] = pos[pick];
        rowLen[r] = len[pick];
        rowIndex[r] = r;
    }
    sortByLength(rowIndex, rowLen, n);
    int pick = rowIndex[n / 2];
    imageStore(dst_img, p, vec4(rowVel[pick], 1.0));
    imageStore(dst_img2, p, vec4(rowPos[pick], 1.0));
}
