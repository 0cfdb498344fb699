#version 430 core
// Flow of one pyramid level: iterative Lucas-Kanade matching of the encoded previous frame
// (I1) against the encoded current frame (I2), seeded with the doubled flow of the coarser level.
// The four channels' 2 x 2 systems are stacked and solved in the least-squares sense.
#define WORK_GROUP_SIZE 32
layout(local_size_x = WORK_GROUP_SIZE, local_size_y = WORK_GROUP_SIZE, local_size_z = 1) in;

layout(binding = 0, rg16f) readonly uniform image2D vel_img;
layout(binding = 1, rgba16f) readonly uniform image2D I1_img;
layout(binding = 2, rgba16f) readonly uniform image2D I2_img;
layout(binding = 3, rgba16f) readonly uniform image2D Ix1_img;
layout(binding = 4, rgba16f) readonly uniform image2D Iy1_img;
layout(binding = 5, rg16f) writeonly uniform image2D out_img;

uniform int has_vel = 1;
uniform float accuracy_threshold = 0.0;
uniform int nIterations = 5;
uniform int hw = 4;

// Taps outside the image load as zero; truncation toward zero makes the weights extrapolate
// for negative positions.
vec4 bilinear(vec2 p) {
    ivec2 i = ivec2(p);
    float a = p.x - float(i.x);
    float b = p.y - float(i.y);
    return (1.0 - a) * (1.0 - b) * imageLoad(I2_img, i) + a * (1.0 - b) * imageLoad(I2_img, i + ivec2(1, 0)) +
           (1.0 - a) * b * imageLoad(I2_img, i + ivec2(0, 1)) + a * b * imageLoad(I2_img, i + ivec2(1, 1));
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);

    vec2 g = vec2(0.0);
    if (has_vel == 1) {
        ivec2 q = p / 2;
        g = 2.0 * (imageLoad(vel_img, q).xy + imageLoad(vel_img, q + ivec2(1, 0)).xy +
                   imageLoad(vel_img, q + ivec2(0, 1)).xy + imageLoad(vel_img, q + ivec2(1, 1)).xy) / 4.0;
    }

    vec4 G0v = vec4(0.0);
    vec4 G1v = vec4(0.0);
    vec4 G2v = vec4(0.0);
    vec2 d = vec2(0.0);

    for (int j = 0; j < nIterations; ++j) {
        vec4 b0v = vec4(0.0);
        vec4 b1v = vec4(0.0);
        for (int ox = -hw; ox <= hw; ++ox) {
            for (int oy = -hw; oy <= hw; ++oy) {
                ivec2 q = p + ivec2(ox, oy);
                vec4 ix = imageLoad(Ix1_img, q);
                vec4 iy = imageLoad(Iy1_img, q);
                vec4 dI = imageLoad(I1_img, q) - bilinear(vec2(q) + g + d);
                if (j == 0) {
                    G0v += ix * ix;
                    G1v += ix * iy;
                    G2v += iy * iy;
                }
                b0v += ix * dI;
                b1v += iy * dI;
            }
        }

        // The reduced sums grow with the fourth power of the image's scale and overflow single
        // precision on bright textured input (infrared reaches 65535). Dividing the window's
        // matrices and vectors by their largest entry leaves the step unchanged.
        vec4 m = max(max(abs(G0v), abs(G1v)), abs(G2v));
        float n = max(max(m.x, m.y), max(m.z, m.w));
        float s = n > 1.0e-30 ? 1.0 / n : 1.0;
        vec4 g0 = G0v * s;
        vec4 g1 = G1v * s;
        vec4 g2 = G2v * s;
        vec4 c0 = b0v * s;
        vec4 c1 = b1v * s;

        float G0 = dot(g0, g0) + dot(g1, g1);
        float G1 = dot(g0, g1) + dot(g1, g2);
        float G2 = dot(g1, g1) + dot(g2, g2);
        float b0 = dot(g0, c0) + dot(g1, c1);
        float b1 = dot(g1, c0) + dot(g2, c1);

        float det = G0 * G2 - G1 * G1;
        if (det != 0.0) {
            float k0 = G2 / det;
            float k1 = -G1 / det;
            float k2 = G0 / det;
            vec2 delta_vel = vec2(k0 * b0 + k1 * b1, k1 * b0 + k2 * b1);
            d += delta_vel;
            if (length(delta_vel) < accuracy_threshold) break;
        }
    }

    // Only this level's increment is limited, not the guess.
    float len = length(d);
    if (len > float(hw)) d *= float(hw) / len;

    imageStore(out_img, p, vec4(g + d, 0.0, 0.0));
}
