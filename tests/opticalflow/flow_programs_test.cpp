// Each compute program of the optical flow on a small fixture, against a CPU reference of the
// same arithmetic. GPU inputs are half floats: the references start from the inputs as the
// textures hold them, and allow for the rounding of the stored result.
#include "gl_fixtures.h"
#include "ofxopticalflow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using flowtest::Binding;
using flowtest::Image;

namespace {

// Largest difference allowed between a half-float result and its reference.
float halfTolerance(float ref) { return 1e-3f * std::max(1.f, std::fabs(ref)); }

// Runs each compute shader of the optical flow (gray, downsample, encode, ixiy, opticalFlow) on
// small images and compares the read-back result with a CPU reference, channel by channel, using
// this comparator. Each test uploads its input, reads it back and feeds that readback to the
// reference, so both sides start from the half-float values the texture holds. One ofxOpticalFlow
// with loaded shaders is shared by every test in the suite. The flow-level tests build each level
// image on the CPU through the same half-float round trips the pyramid uses, then compare the GPU
// flow with a double-precision iterative reference.
void expectNear(const Image& gpu, const Image& ref, const std::function<float(float)>& tol, const std::string& what) {
    // Sizes must match before any indexing; ASSERT leaves the function so the loop never reads
    // past either buffer.
    ASSERT_EQ(gpu.w, ref.w) << what;
    ASSERT_EQ(gpu.h, ref.h) << what;
    int bad = 0;
    for (int y = 0; y < ref.h; ++y)
        for (int x = 0; x < ref.w; ++x)
            for (int c = 0; c < ref.c; ++c) {
                const float r = ref.at(x, y, c), g = gpu.at(x, y, c);
                // Written as a negated <= so a NaN result (every comparison false) counts as bad;
                // the post-increment reports only the first five mismatches but still counts all
                // of them.
                if (!(std::fabs(g - r) <= tol(r)) && bad++ < 5)
                    ADD_FAILURE() << what << " at (" << x << ", " << y << ") channel " << c << ": GPU " << g
                                  << ", reference " << r;
            }
    // Fails once more with the total count, so a test with thousands of bad texels still shows how
    // many there were.
    EXPECT_EQ(bad, 0) << what;
}

// CPU references.
Image grayRef(const Image& rgba) {
    return Image::make(rgba.w, rgba.h, 1, [&](int x, int y, int) {
        // The weights sum to 1, so a grey pixel (r = g = b) maps to its own value up to rounding,
        // which the gray test checks at a single pixel.
        return rgba.at(x, y, 0) * 0.299f + rgba.at(x, y, 1) * 0.587f + rgba.at(x, y, 2) * 0.114f;
    });
}

Image downsampleRef(const Image& fine) {
    // Odd sizes round up: 7 x 5 gives 4 x 3, and 1 x 1 stays 1 x 1.
    const int w = (fine.w + 1) / 2, h = (fine.h + 1) / 2;
    return Image::make(w, h, 1, [&](int x, int y, int) {
        auto block = [&](int i, int j) {
            // A block is the mean of a 2 x 2 fine square; taps past the border clamp, so for x = 3
            // on a 7-wide image block(1, 0) reads columns 8 and 9, both clamped to 6.
            const int fx = 2 * x + i, fy = 2 * y + j;
            return (fine.clamped(fx, fy) + fine.clamped(fx + 1, fy) + fine.clamped(fx, fy + 1) +
                    fine.clamped(fx + 1, fy + 1)) / 4.f;
        };
        // A 3 x 3 tent over neighbouring blocks with weights 1/4 + 4/8 + 4/16 = 1, so a constant
        // image keeps its value.
        return 0.25f * block(0, 0) + 0.125f * (block(-1, 0) + block(1, 0) + block(0, -1) + block(0, 1)) +
               0.0625f * (block(-1, -1) + block(1, -1) + block(-1, 1) + block(1, 1));
    });
}

Image encodeRef(const Image& gray) {
    // Channel c pairs with offset c: up-left, up-right, down-left, down-right.
    static const int off[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    return Image::make(gray.w, gray.h, 4, [&](int x, int y, int c) {
        // The neighbour is clamped but the centre is not, so on a border a clamped channel becomes
        // 0, as at corner (0, 0) for channel 0.
        return gray.clamped(x + off[c][0], y + off[c][1]) - gray.at(x, y);
    });
}

void gradientsRef(const Image& e, Image& ix, Image& iy) {
    // Clamping makes the border a halved one-sided difference: on the ramp e = x, column 0 gives
    // 0.5 * (1 - 0) = 0.5, column 3 gives 0.5 * (4 - 2) = 1 and column 5 of 6 gives 0.5 * (5 - 4)
    // = 0.5.
    ix = Image::make(e.w, e.h, 4, [&](int x, int y, int c) { return 0.5f * (e.clamped(x + 1, y, c) - e.clamped(x - 1, y, c)); });
    iy = Image::make(e.w, e.h, 4, [&](int x, int y, int c) { return 0.5f * (e.clamped(x, y + 1, c) - e.clamped(x, y - 1, c)); });
}

// One flow level, in double precision (so the reference itself cannot overflow).
Image flowRef(const Image& vel, const Image& i1, const Image& i2, const Image& ix, const Image& iy, bool hasVel,
              int iterations, int hw) {
    auto bilinear = [&](double px, double py, int c) {
        // For example px = 2.7 gives ix0 = 2 and a = 0.7; i2 taps beyond the image come from load
        // and so are 0.
        const int ix0 = static_cast<int>(px), iy0 = static_cast<int>(py);  // truncation toward zero
        const double a = px - ix0, b = py - iy0;
        return (1 - a) * (1 - b) * i2.load(ix0, iy0, c) + a * (1 - b) * i2.load(ix0 + 1, iy0, c) +
               (1 - a) * b * i2.load(ix0, iy0 + 1, c) + a * b * i2.load(ix0 + 1, iy0 + 1, c);
    };
    Image out(i1.w, i1.h, 2);
    for (int y = 0; y < i1.h; ++y) {
        for (int x = 0; x < i1.w; ++x) {
            double gx = 0, gy = 0;
            if (hasVel) {
                // The guess averages the 2 x 2 coarse velocities from (x / 2, y / 2) and doubles
                // them for the finer scale; taps outside the coarse image load as 0, so on a
                // 40-wide level, x = 39 averages in the zero from coarse column 20.
                const int qx = x / 2, qy = y / 2;
                for (int c = 0; c < 2; ++c) {
                    const double s = vel.load(qx, qy, c) + vel.load(qx + 1, qy, c) + vel.load(qx, qy + 1, c) +
                                     vel.load(qx + 1, qy + 1, c);
                    (c == 0 ? gx : gy) = 2.0 * s / 4.0;
                }
            }
            // The gradient sums depend only on ix and iy, not on the displacement, so they are
            // gathered on the first iteration alone; the mismatch sums are rebuilt on every
            // iteration.
            double G0v[4] = {0}, G1v[4] = {0}, G2v[4] = {0};
            double dx = 0, dy = 0;
            for (int j = 0; j < iterations; ++j) {
                double b0v[4] = {0}, b1v[4] = {0};
                // The window is (2 hw + 1) squared pixels, 81 for hw = 4 and 225 for hw = 7; taps
                // past the border load as 0 and add nothing.
                for (int ox = -hw; ox <= hw; ++ox) {
                    for (int oy = -hw; oy <= hw; ++oy) {
                        const int qx = x + ox, qy = y + oy;
                        for (int c = 0; c < 4; ++c) {
                            const double gxq = ix.load(qx, qy, c), gyq = iy.load(qx, qy, c);
                            // The mismatch between the first image and the second sampled at the
                            // guess plus the increment so far.
                            const double dI = i1.load(qx, qy, c) - bilinear(qx + gx + dx, qy + gy + dy, c);
                            if (j == 0) {
                                G0v[c] += gxq * gxq;
                                G1v[c] += gxq * gyq;
                                G2v[c] += gyq * gyq;
                            }
                            b0v[c] += gxq * dI;
                            b1v[c] += gyq * dI;
                        }
                    }
                }
                double G0 = 0, G1 = 0, G2 = 0, b0 = 0, b1 = 0;
                // Each channel gives a symmetric system Gc d = bc with Gc = [[G0v, G1v], [G1v,
                // G2v]]; summing Gc^T Gc and Gc^T bc solves all four channels together in the
                // least-squares sense. These products square the window sums, which is where
                // double precision matters.
                for (int c = 0; c < 4; ++c) {
                    G0 += G0v[c] * G0v[c] + G1v[c] * G1v[c];
                    G1 += G0v[c] * G1v[c] + G1v[c] * G2v[c];
                    G2 += G1v[c] * G1v[c] + G2v[c] * G2v[c];
                    b0 += G0v[c] * b0v[c] + G1v[c] * b1v[c];
                    b1 += G1v[c] * b0v[c] + G2v[c] * b1v[c];
                }
                // A 2 x 2 inverse by determinant. When the gradients vary along x only, G1v and
                // G2v are 0, so G1 = G2 = 0 and det = 0: the step is skipped, which the no-step
                // test relies on.
                const double det = G0 * G2 - G1 * G1;
                if (det != 0) {
                    dx += (G2 * b0 - G1 * b1) / det;
                    dy += (-G1 * b0 + G0 * b1) / det;
                }
            }
            const double len = std::sqrt(dx * dx + dy * dy);
            // Only the increment is clipped, never the guess: (dx, dy) = (3, 4) with hw = 2 has
            // length 5 and becomes (1.2, 1.6).
            if (len > hw) {
                dx *= hw / len;
                dy *= hw / len;
            }
            out.at(x, y, 0) = static_cast<float>(gx + dx);
            out.at(x, y, 1) = static_cast<float>(gy + dy);
        }
    }
    return out;
}

class FlowPrograms : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Created once for the whole suite and deleted in TearDownTestSuite; every test reaches
        // its shaders through flow_.
        flow_ = new ofxOpticalFlow();
        flow_->loadShaders();
    }
    static void TearDownTestSuite() {
        delete flow_;
        flow_ = nullptr;
    }
    static ofxOpticalFlow* flow_;
};
ofxOpticalFlow* FlowPrograms::flow_ = nullptr;

// An image of small distinct values that half floats hold exactly.
Image fixture(int w, int h, int c, int seed) {
    return Image::make(w, h, c, [&](int x, int y, int ch) {
        // The sum is never negative, so % 61 gives 0..60 and values run from -5 to 10 in steps of
        // 0.25, which half floats hold exactly; x = y = ch = 0 with seed 1 gives 37 * 0.25 - 5 =
        // 4.25.
        return static_cast<float>(((x * 7 + y * 13 + ch * 5 + seed) * 37) % 61) * 0.25f - 5.f;
    });
}

TEST_F(FlowPrograms, GrayIsTheLuminanceAndKeepsGrey) {
    Image rgba = fixture(5, 3, 4, 1);
    for (int c = 0; c < 3; ++c) rgba.at(2, 1, c) = 1234.f;  // a grey pixel keeps its value
    // 65504 is the largest finite half float; with weights summing to 1 the gray result must stay
    // finite and equal.
    rgba.at(4, 2, 0) = 65504.f;                              // the largest half stays finite
    rgba.at(4, 2, 1) = rgba.at(4, 2, 2) = 65504.f;
    const ofTexture src = flowtest::makeTexture(rgba, GL_RGBA16F);
    Image blank(5, 3, 1);
    const ofTexture out = flowtest::makeTexture(blank, GL_R16F);
    flowtest::runPass(flow_->grayShader, {{0, &src, GL_READ_ONLY}, {1, &out, GL_WRITE_ONLY}}, 5, 3);
    const Image gpu = flowtest::readTexture(out);
    // The reference starts from the readback of src, so the grey pixel and the large values are
    // compared as stored.
    expectNear(gpu, grayRef(flowtest::readTexture(src)), halfTolerance, "gray");
    EXPECT_EQ(gpu.at(2, 1), 1234.f);
    EXPECT_EQ(gpu.at(4, 2), 65504.f);
}

TEST_F(FlowPrograms, DownsampleFiltersWithClampedTaps) {
    struct Case {
        const char* name;
        Image fine;
    };
    const Case cases[] = {
        {"7 x 5 pattern (odd sizes round up)", fixture(7, 5, 1, 3)},
        {"8 x 6 pattern", fixture(8, 6, 1, 4)},
        {"constant", Image(6, 5, 1, 3.5f)},
        {"1 x 1", Image(1, 1, 1, -2.25f)},
        {"one column", fixture(1, 9, 1, 5)},
    };
    for (const Case& c : cases) {
        const ofTexture src = flowtest::makeTexture(c.fine, GL_R16F);
        // The output texture takes the reference's rounded-up size, and the dispatch covers
        // exactly that size.
        const Image ref = downsampleRef(flowtest::readTexture(src));
        const ofTexture out = flowtest::makeTexture(Image(ref.w, ref.h, 1), GL_R16F);
        flowtest::runPass(flow_->downsampleShader, {{0, &src, GL_READ_ONLY}, {1, &out, GL_WRITE_ONLY}}, ref.w, ref.h);
        expectNear(flowtest::readTexture(out), ref, halfTolerance, std::string("downsample ") + c.name);
    }
    // A constant stays that constant exactly; a single pixel is its own coarser level.
    const ofTexture one = flowtest::makeTexture(Image(1, 1, 1, -2.25f), GL_R16F);
    const ofTexture oneOut = flowtest::makeTexture(Image(1, 1, 1), GL_R16F);
    flowtest::runPass(flow_->downsampleShader, {{0, &one, GL_READ_ONLY}, {1, &oneOut, GL_WRITE_ONLY}}, 1, 1);
    // All taps of a 1 x 1 image clamp onto its one pixel, so the result equals that pixel exactly.
    EXPECT_EQ(flowtest::readTexture(oneOut).at(0, 0), -2.25f);
}

TEST_F(FlowPrograms, EncodeStoresDiagonalDifferences) {
    struct Case {
        const char* name;
        Image gray;
    };
    const Case cases[] = {{"pattern", fixture(6, 5, 1, 7)}, {"constant", Image(4, 3, 1, 17.f)}, {"1 x 1", Image(1, 1, 1, 9.f)}};
    for (const Case& c : cases) {
        const ofTexture src = flowtest::makeTexture(c.gray, GL_R16F);
        const Image in = flowtest::readTexture(src);
        const ofTexture out = flowtest::makeTexture(Image(in.w, in.h, 4), GL_RGBA16F);
        flowtest::runPass(flow_->encodeShader, {{0, &src, GL_READ_ONLY}, {1, &out, GL_WRITE_ONLY}}, in.w, in.h);
        const Image gpu = flowtest::readTexture(out);
        expectNear(gpu, encodeRef(in), halfTolerance, std::string("encode ") + c.name);
        // Only the 6-wide pattern case gets the exact corner checks.
        if (c.gray.w == 6) {
            // Corner (0, 0): up-left clamps onto the centre; the rest are the right, lower and diagonal neighbours.
            EXPECT_EQ(gpu.at(0, 0, 0), 0.f);
            EXPECT_EQ(gpu.at(0, 0, 1), in.at(1, 0) - in.at(0, 0));
            EXPECT_EQ(gpu.at(0, 0, 2), in.at(0, 1) - in.at(0, 0));
            EXPECT_EQ(gpu.at(0, 0, 3), in.at(1, 1) - in.at(0, 0));
        }
    }
}

TEST_F(FlowPrograms, GradientsAreCentralDifferencesHalvedAtTheBorder) {
    struct Case {
        const char* name;
        Image encoded;
    };
    const Case cases[] = {
        {"horizontal ramp", Image::make(6, 4, 4, [](int x, int, int c) { return c == 0 ? float(x) : 0.f; })},
        {"pattern", fixture(7, 5, 4, 9)},
    };
    for (const Case& c : cases) {
        const ofTexture src = flowtest::makeTexture(c.encoded, GL_RGBA16F);
        const Image in = flowtest::readTexture(src);
        const ofTexture ix = flowtest::makeTexture(Image(in.w, in.h, 4), GL_RGBA16F);
        const ofTexture iy = flowtest::makeTexture(Image(in.w, in.h, 4), GL_RGBA16F);
        flowtest::runPass(flow_->ixiyShader,
                          {{0, &src, GL_READ_ONLY}, {1, &ix, GL_WRITE_ONLY}, {2, &iy, GL_WRITE_ONLY}}, in.w, in.h);
        Image refX, refY;
        gradientsRef(in, refX, refY);
        const Image gx = flowtest::readTexture(ix), gy = flowtest::readTexture(iy);
        expectNear(gx, refX, halfTolerance, std::string("Ix ") + c.name);
        expectNear(gy, refY, halfTolerance, std::string("Iy ") + c.name);
        // Only the ramp case (6 wide) gets exact values; its traced values are 0.5, 1 and 0.5 in
        // channel 0, and 0 for Iy, since the ramp does not vary along y.
        if (c.encoded.w == 6) {
            EXPECT_EQ(gx.at(0, 1, 0), 0.5f);
            EXPECT_EQ(gx.at(3, 1, 0), 1.f);
            EXPECT_EQ(gx.at(5, 1, 0), 0.5f);
            EXPECT_EQ(gy.at(3, 1, 0), 0.f);
        }
    }
}

// One flow level. The level images are made on the CPU (encoded pattern, its shifted copy,
// the gradients of the first) and stored as half floats, as the pyramid passes store them.
struct FlowLevel {
    Image vel, i1, i2, ix, iy;
};

// `detail` compresses the pattern: 3 gives periods of 5 to 30 pixels, strong per-pixel contrast.
FlowLevel makeLevel(int w, int h, double sx, double sy, float lo, float hi, bool xOnly,
                    const std::function<float(int, int, int)>& vel, double detail = 1.0) {
    auto gray = [&](double shiftX, double shiftY) {
        return Image::make(w, h, 1, [&](int x, int y, int) {
            // The shift stays in pixels while detail divides every period, so detail 3 turns
            // periods 16..90 into about 5..30; xOnly drops y, giving structure along x alone.
            const double px = detail * (x - shiftX), py = xOnly ? 0.0 : detail * (y - shiftY);
            return flowtest::pattern(px, py, lo, hi);
        });
    };
    FlowLevel l;
    // Gray is rounded to R16F before encoding and the encoding again to RGBA16F, matching what the
    // gray and encode passes store.
    l.i1 = flowtest::roundTrip(encodeRef(flowtest::roundTrip(gray(0, 0), GL_R16F)), GL_RGBA16F);
    l.i2 = flowtest::roundTrip(encodeRef(flowtest::roundTrip(gray(sx, sy), GL_R16F)), GL_RGBA16F);
    Image gx, gy;
    // Gradients come from the rounded i1, as the ixiy pass would read it.
    gradientsRef(l.i1, gx, gy);
    l.ix = flowtest::roundTrip(gx, GL_RGBA16F);
    l.iy = flowtest::roundTrip(gy, GL_RGBA16F);
    // The coarse velocity is half the level size rounded up: 40 x 34 gives 20 x 17.
    l.vel = flowtest::roundTrip(Image::make((w + 1) / 2, (h + 1) / 2, 2, vel), GL_RG16F);
    return l;
}

Image runFlowLevel(const ofxOpticalFlow& flow, const FlowLevel& l, bool hasVel, int iterations, int hw) {
    const ofTexture vel = flowtest::makeTexture(l.vel, GL_RG16F);
    const ofTexture i1 = flowtest::makeTexture(l.i1, GL_RGBA16F);
    const ofTexture i2 = flowtest::makeTexture(l.i2, GL_RGBA16F);
    const ofTexture ix = flowtest::makeTexture(l.ix, GL_RGBA16F);
    const ofTexture iy = flowtest::makeTexture(l.iy, GL_RGBA16F);
    const ofTexture out = flowtest::makeTexture(Image(l.i1.w, l.i1.h, 2), GL_RG16F);
    const ofShader& s = flow.opticalFlowShader;
    s.setUniform1i("has_vel", hasVel ? 1 : 0);
    s.setUniform1i("nIterations", iterations);
    s.setUniform1i("hw", hw);
    // Units 0..5 are vel, i1, i2, ix, iy, then the RG output.
    flowtest::runPass(s,
                      {{0, &vel, GL_READ_ONLY},
                       {1, &i1, GL_READ_ONLY},
                       {2, &i2, GL_READ_ONLY},
                       {3, &ix, GL_READ_ONLY},
                       {4, &iy, GL_READ_ONLY},
                       {5, &out, GL_WRITE_ONLY}},
                      l.i1.w, l.i1.h);
    return flowtest::readTexture(out);
}

TEST_F(FlowPrograms, FlowLevelMatchesReference) {
    const auto none = [](int, int, int) { return 0.f; };
    // A guess varying along x for the first component and along y for the second, so doubling and
    // averaging are tested on changing values.
    const auto coarse = [](int x, int y, int c) { return c == 0 ? 1.5f + 0.03f * x : -1.25f + 0.02f * y; };
    struct Case {
        const char* name;
        double sx, sy;
        float lo, hi;
        bool hasVel;
        std::function<float(int, int, int)> vel;
        int iterations, hw;
        // Counted only for cases without a guess, where the output is the increment itself.
        int expectClipped;  // at least this many pixels at exactly the Half Window
        double detail = 1.0;
    };
    const Case cases[] = {
        {"sub-pixel shift, no guess", 0.6, -0.4, 100.f, 900.f, false, none, 5, 4, 0},
        {"guess from the coarser level", 3.2, -2.6, 100.f, 900.f, true, coarse, 5, 4, 0},
        {"15 x 15 window, one iteration", 1.0, 0.5, 100.f, 900.f, false, none, 1, 7, 0},
        {"increment clipped to the Half Window", 5.0, -4.0, 100.f, 900.f, false, none, 20, 2, 50},
        {"smooth input over the infrared range", 0.7, 0.3, 0.f, 65000.f, false, none, 5, 4, 0},
        // Bright and textured: unscaled, the window sums overflow single precision here.
        {"textured input over the infrared range", 0.4, -0.3, 0.f, 65000.f, false, none, 5, 4, 0, 3.0},
    };
    for (const Case& c : cases) {
        const FlowLevel l = makeLevel(40, 34, c.sx, c.sy, c.lo, c.hi, false, c.vel, c.detail);
        const Image gpu = runFlowLevel(*flow_, l, c.hasVel, c.iterations, c.hw);
        const Image ref = flowRef(l.vel, l.i1, l.i2, l.ix, l.iy, c.hasVel, c.iterations, c.hw);
        // Looser than halfTolerance: the GPU iterates in lower precision than the double
        // reference, so an absolute 0.02 plus 0.2% of the value is allowed.
        expectNear(gpu, ref, [](float r) { return 0.02f + 2e-3f * std::fabs(r); }, c.name);
        // Without a guess the flow is the level's increment: never longer than the Half Window.
        int clipped = 0;
        for (int y = 0; y < gpu.h; ++y)
            for (int x = 0; x < gpu.w; ++x) {
                ASSERT_TRUE(std::isfinite(gpu.at(x, y, 0)) && std::isfinite(gpu.at(x, y, 1))) << c.name;
                // With a guess the output may exceed hw, so only finiteness is checked.
                if (c.hasVel) continue;
                const double len = std::hypot(gpu.at(x, y, 0), gpu.at(x, y, 1));
                EXPECT_LE(len, c.hw + 0.01) << c.name << " at " << x << ", " << y;
                // A length within 0.01 of hw counts as clipped; shift (5, -4) has length about
                // 6.4, above hw = 2, so with 20 iterations at least 50 pixels should hit the
                // limit.
                if (std::fabs(len - c.hw) < 0.01) ++clipped;
            }
        EXPECT_GE(clipped, c.expectClipped) << c.name;
    }
}

TEST_F(FlowPrograms, FlowWithoutAStepKeepsTheGuess) {
    // The same frame twice: no mismatch, so no step, whatever the guess.
    const auto coarse = [](int x, int, int c) { return c == 0 ? 0.5f + 0.25f * (x % 3) : -0.75f; };
    const FlowLevel same = makeLevel(36, 30, 0.0, 0.0, 0.f, 65000.f, false, [](int, int, int) { return 0.f; });
    // Identical frames give dI = 0 and so b = 0: a step is either skipped (det = 0) or zero, and
    // without a guess every value must be exactly 0.
    const Image zero = runFlowLevel(*flow_, same, false, 5, 4);
    for (float v : zero.v) ASSERT_EQ(v, 0.f);

    // Structure along x only: every y gradient is zero, the determinant is zero and the level's
    // flow is the guess from the coarser level (averaged with zeros beyond its border).
    const FlowLevel xOnly = makeLevel(36, 30, 1.5, 0.0, 100.f, 900.f, true, coarse);
    const Image gpu = runFlowLevel(*flow_, xOnly, true, 5, 4);
    for (int y = 0; y < gpu.h; ++y)
        for (int x = 0; x < gpu.w; ++x)
            for (int c = 0; c < 2; ++c) {
                // Recomputes the shader's guess from the stored halves: on a 36-wide level the
                // coarse image is 18 wide, so x = 35 averages in the zero from coarse column 18.
                const int qx = x / 2, qy = y / 2;
                const float guess = 2.f *
                                    (xOnly.vel.load(qx, qy, c) + xOnly.vel.load(qx + 1, qy, c) +
                                     xOnly.vel.load(qx, qy + 1, c) + xOnly.vel.load(qx + 1, qy + 1, c)) /
                                    4.f;
                ASSERT_NEAR(gpu.at(x, y, c), guess, halfTolerance(guess)) << x << ", " << y;
            }
}

}  // namespace
