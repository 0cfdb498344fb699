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

// The sorts carry a length and the place of its texel in the window (row * 16 + column), not
// the texel itself: the chosen texel is read again at the end, velocity and position alike.
#define PLACE_ROW_SHIFT 4

// Every index into an array below is a loop counter of a loop with constant bounds, so the
// loops unroll and the arrays stay in registers; an index known only at run time would put
// them in memory, one access per invocation.

// Length of the velocity at window offset d from p.
float lengthAt(ivec2 p, ivec2 d, ivec2 last) {
    return length(imageLoad(src_img, clamp(p + d, ivec2(0), last)).xyz);
}

// Neighbours swap only when the later one is strictly shorter, so equal lengths keep their
// order. Selects, not branches: invocations run side by side.
void exchange(inout float lenA, inout int placeA, inout float lenB, inout int placeB) {
    bool swap = lenB < lenA;
    float len = lenA;
    int place = placeA;
    lenA = swap ? lenB : lenA;
    placeA = swap ? placeB : placeA;
    lenB = swap ? len : lenB;
    placeB = swap ? place : placeB;
}

// Bubble sort of the first n (a constant) entries by length, ascending, as far as place n / 2:
// pass i settles place n - 1 - i, and the passes after the one that settles n / 2 touch only
// the places before it.
void sortToMiddle(inout float len[MAX_WIN_SIZE], inout int place[MAX_WIN_SIZE], int n) {
    for (int i = 0; i < n - n / 2; ++i) {
        for (int j = 0; j < MAX_WIN_SIZE - 1; ++j) {
            if (j < n - 1 - i) exchange(len[j], place[j], len[j + 1], place[j + 1]);
        }
    }
}

// Window 3, the default, in straight-line code.
int medianPlace3(ivec2 p, ivec2 last) {
    float rowLen[MAX_WIN_SIZE];
    int rowPlace[MAX_WIN_SIZE];
    for (int r = 0; r < 3; ++r) {
        float len[MAX_WIN_SIZE];
        int place[MAX_WIN_SIZE];
        for (int c = 0; c < 3; ++c) {
            len[c] = lengthAt(p, ivec2(c - 1, r - 1), last);
            place[c] = (r << PLACE_ROW_SHIFT) | c;
        }
        sortToMiddle(len, place, 3);
        rowLen[r] = len[1];
        rowPlace[r] = place[1];
    }
    sortToMiddle(rowLen, rowPlace, 3);
    return rowPlace[1];
}

// Any window n of 1 to 9, one row per turn of a loop. Each row fills all nine entries; those
// past n are infinitely long and come after every real one, so the stable sort leaves the real
// ones in the first n places just as a sort of n would (a real infinite length ties with them
// and, coming first, stays first). Sorting as far as place 4, the middle of nine, settles every
// place n / 2 as well. The row picks are padded the same way.
int medianPlaceAny(ivec2 p, ivec2 last, int n) {
    const float longest = uintBitsToFloat(0x7F800000u);
    int h = n / 2;
    float rowLen[MAX_WIN_SIZE];
    int rowPlace[MAX_WIN_SIZE];
    for (int k = 0; k < MAX_WIN_SIZE; ++k) {
        rowLen[k] = longest;
        rowPlace[k] = 0;
    }
    for (int r = 0; r < n; ++r) {
        float len[MAX_WIN_SIZE];
        int place[MAX_WIN_SIZE];
        for (int c = 0; c < MAX_WIN_SIZE; ++c) {
            len[c] = c < n ? lengthAt(p, ivec2(c - h, r - h), last) : longest;
            place[c] = (r << PLACE_ROW_SHIFT) | c;
        }
        sortToMiddle(len, place, MAX_WIN_SIZE);
        float pickLen = len[0];
        int pickPlace = place[0];
        for (int m = 1; m <= MAX_WIN_SIZE / 2; ++m) {
            pickLen = m == h ? len[m] : pickLen;
            pickPlace = m == h ? place[m] : pickPlace;
        }
        for (int k = 0; k < MAX_WIN_SIZE; ++k) {
            rowLen[k] = k == r ? pickLen : rowLen[k];
            rowPlace[k] = k == r ? pickPlace : rowPlace[k];
        }
    }
    sortToMiddle(rowLen, rowPlace, MAX_WIN_SIZE);
    int pick = rowPlace[0];
    for (int m = 1; m <= MAX_WIN_SIZE / 2; ++m) pick = m == h ? rowPlace[m] : pick;
    return pick;
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 last = imageSize(src_img) - 1;
    // The arrays hold nine entries: a window beyond them is held to them.
    int n = clamp(win_size, 1, MAX_WIN_SIZE);
    int h = n / 2;

    // A CPU renderer runs both sides of this branch, the untaken one masked off: the generic
    // side is a loop over rows, so untaken it costs about one row.
    int place = n == 3 ? medianPlace3(p, last) : medianPlaceAny(p, last, n);

    ivec2 q = clamp(p + ivec2(place & ((1 << PLACE_ROW_SHIFT) - 1), place >> PLACE_ROW_SHIFT) - h, ivec2(0), last);
    imageStore(dst_img, p, vec4(imageLoad(src_img, q).xyz, 1.0));
    imageStore(dst_img2, p, vec4(imageLoad(src_img2, q).xyz, 1.0));
}
