// The optical-flow object on synthetic frames: known shifts at the sensor's size, the same
// frame twice, frames over the infrared's whole range, and its life cycle.
#include "barrier_recorder.h"
#include "gl_fixtures.h"
#include "ofGraphics.h"
#include "ofxopticalflow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using flowtest::Image;

namespace {

constexpr int kW = 512, kH = 424;

Image flowOf(const ofxOpticalFlow& flow) { return flowtest::readTexture(flow.getFlowTexture()); }

bool allFinite(const Image& im) {
    for (float v : im.v)
        if (!std::isfinite(v)) return false;
    return true;
}

bool sameImage(const Image& a, const Image& b) { return a.w == b.w && a.h == b.h && a.c == b.c && a.v == b.v; }

struct ErrorStats {
    double meanX = 0, meanY = 0, rms = 0;
};

// Error of the flow against a uniform shift, over the interior (a border of `margin`).
ErrorStats shiftError(const Image& f, double sx, double sy, int margin) {
    ErrorStats e;
    double n = 0, sq = 0;
    for (int y = margin; y < f.h - margin; ++y)
        for (int x = margin; x < f.w - margin; ++x) {
            const double ex = f.at(x, y, 0) - sx, ey = f.at(x, y, 1) - sy;
            e.meanX += ex;
            e.meanY += ey;
            sq += ex * ex + ey * ey;
            ++n;
        }
    e.meanX /= n;
    e.meanY /= n;
    e.rms = std::sqrt(sq / n);
    return e;
}

class OpticalFlowGL : public ::testing::Test {
protected:
    void SetUp() override { flow.loadShaders(); }
    ofxOpticalFlow flow;
};

TEST_F(OpticalFlowGL, KnownShiftsAtSensorSize) {
    // Successive frames of one pattern moved by cumulative offsets, so each pair has its own
    // shift. Positive dx is towards increasing column, positive dy towards increasing row.
    // The pattern spans most of the infrared's range, where the unscaled 2 x 2 sums overflow.
    const struct {
        double sx, sy;
    } shifts[] = {{0.3, -0.45}, {2.5, 1.25}, {-4.0, 6.5}, {9.5, -10.0}, {-10.0, 9.25}, {0.0, 0.0}};
    double ox = 0, oy = 0;
    flow.update(flowtest::makeInput(flowtest::shiftedPattern(kW, kH, ox, oy, 200.f, 60000.f)));
    for (const auto& s : shifts) {
        ox += s.sx;
        oy += s.sy;
        flow.update(flowtest::makeInput(flowtest::shiftedPattern(kW, kH, ox, oy, 200.f, 60000.f)));
        const Image f = flowOf(flow);
        ASSERT_EQ(f.w, kW);
        ASSERT_EQ(f.h, kH);
        ASSERT_TRUE(allFinite(f)) << s.sx << ", " << s.sy;
        const ErrorStats e = shiftError(f, s.sx, s.sy, 24);
        EXPECT_LT(std::fabs(e.meanX), 0.03) << "shift " << s.sx << ", " << s.sy;
        EXPECT_LT(std::fabs(e.meanY), 0.03) << "shift " << s.sx << ", " << s.sy;
        EXPECT_LT(e.rms, 0.08) << "shift " << s.sx << ", " << s.sy;
    }
    // The last pair held the same frame twice: zero everywhere, borders included.
    for (float v : flowOf(flow).v) ASSERT_EQ(v, 0.f);
}

TEST_F(OpticalFlowGL, SameFrameTwiceOverTheWholeInfraredRangeIsZero) {
    // Raw infrared: bright texture, saturated pixels at 65535 and beyond the half-float range.
    Image raw = Image::make(kW, kH, 1, [](int x, int y, int) {
        if ((x / 7 + y / 5) % 11 == 0) return 65535.f;
        return float(((x * 2654435761u) ^ (y * 40503u)) % 65536u);
    });
    raw.at(100, 100) = 1e6f;
    const ofTexture input = flowtest::makeInput(raw);
    flow.update(input);
    flow.update(input);
    const Image f = flowOf(flow);
    ASSERT_EQ(f.w, kW);
    for (float v : f.v) ASSERT_EQ(v, 0.f);
    // The frame slots hold finite values: too bright pixels saturate at the largest half float.
    const Image slot = flowtest::readTexture(flow.frames[flow.current].getTexture());
    EXPECT_TRUE(allFinite(slot));
    EXPECT_EQ(slot.at(100, 100), 65504.f);
    EXPECT_EQ(slot.at(0, 0), 65504.f);  // a 65535 pixel
}

TEST_F(OpticalFlowGL, BrightTexturedShiftStaysFiniteAndRight) {
    // Strong contrast over the whole range, clipped at 65535 in places, at a small size.
    const int w = 96, h = 80;
    auto frame = [&](double sx, double sy) {
        return Image::make(w, h, 1, [&](int x, int y, int) {
            return std::min(65535.f, flowtest::pattern(x - sx, y - sy, -8000.f, 74000.f));
        });
    };
    flow.update(flowtest::makeInput(frame(0, 0)));
    flow.update(flowtest::makeInput(frame(1.5, -0.75)));
    const Image f = flowOf(flow);
    ASSERT_TRUE(allFinite(f));
    const ErrorStats e = shiftError(f, 1.5, -0.75, 12);
    EXPECT_LT(std::fabs(e.meanX), 0.05);
    EXPECT_LT(std::fabs(e.meanY), 0.05);
    EXPECT_LT(e.rms, 0.15);
}

TEST_F(OpticalFlowGL, EveryPassEndsInABarrierAndTheResultInOneForEveryReader) {
    const ofTexture a = flowtest::makeInput(flowtest::shiftedPattern(40, 32, 0, 0, 100.f, 4000.f));
    const ofTexture b = flowtest::makeInput(flowtest::shiftedPattern(40, 32, 1, 0, 100.f, 4000.f));
    flow.update(a);
    // The flow texture is loaded as an image, sampled and read back by its readers: the last
    // barrier of every call covers all three, and every pass's barrier covers image loads.
    const GLbitfield readers = GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT |
                               GL_TEXTURE_UPDATE_BARRIER_BIT;
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call == 0 ? "update" : "compute");
        testsupport::BarrierRecorder barriers;
        if (call == 0)
            flow.update(b);
        else
            flow.compute();
        ASSERT_FALSE(barriers.calls().empty());
        EXPECT_EQ(barriers.last() & readers, readers);
        for (GLbitfield bits : barriers.calls()) EXPECT_NE(bits & GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, 0u);
    }
}

TEST_F(OpticalFlowGL, LifeCycle) {
    const int w = 80, h = 64;
    const Image a = flowtest::shiftedPattern(w, h, 0, 0, 100.f, 4000.f);
    const Image b = flowtest::shiftedPattern(w, h, 1.25, -0.5, 100.f, 4000.f);
    const ofTexture ta = flowtest::makeInput(a), tb = flowtest::makeInput(b);

    // Before any update: compute does nothing, the result is the empty texture.
    flow.compute();
    EXPECT_TRUE(flow.slices.empty());
    EXPECT_FALSE(flow.getFlowTexture().isAllocated());
    EXPECT_FALSE(flow.initialized);

    // The first update compares the input with slot 0, never drawn.
    flow.update(ta);
    EXPECT_TRUE(flow.initialized);
    EXPECT_EQ(flow.current, 1);
    EXPECT_EQ(flow.previous, 0);
    ASSERT_TRUE(flow.frames[0].isAllocated());
    ASSERT_TRUE(flow.frames[1].isAllocated());
    EXPECT_EQ(flow.frames[1].getTexture().getTextureData().glInternalFormat, GL_RGBA16F);
    for (float v : flowtest::readTexture(flow.frames[0].getTexture()).v) ASSERT_EQ(v, 0.f);
    const Image slot = flowtest::readTexture(flow.frames[1].getTexture());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Within one half-float step: the conversion of a drawn colour may round either way.
            ASSERT_NEAR(slot.at(x, y, 0), a.at(x, y), a.at(x, y) / 1024.f) << x << ", " << y;
            ASSERT_EQ(slot.at(x, y, 3), 1.f);
        }
    EXPECT_FALSE(ofGetAlphaBlending());
    EXPECT_EQ(ofGetColor(), (std::array<float, 4>{1.f, 1.f, 1.f, 1.f}));
    ASSERT_EQ(flow.slices.size(), 5u);
    const int sizes[5][2] = {{80, 64}, {40, 32}, {20, 16}, {10, 8}, {5, 4}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(flow.slices[i]->flow.getWidth(), sizes[i][0]);
        EXPECT_EQ(flow.slices[i]->gray[0].getHeight(), sizes[i][1]);
    }

    // The second update gives the flow from the first input to the second.
    flow.update(tb);
    const Image ab = flowOf(flow);
    const ErrorStats e = shiftError(ab, 1.25, -0.5, 12);
    EXPECT_LT(std::fabs(e.meanX), 0.05);
    EXPECT_LT(std::fabs(e.meanY), 0.05);

    // compute alone repeats it exactly.
    flow.compute();
    EXPECT_TRUE(sameImage(flowOf(flow), ab));

    // A fresh object fed a, b with other settings is the reference for a change on the held pair.
    auto reference = [&](int maxLevel, int iterations, int halfWindow) {
        ofxOpticalFlow other;
        other.loadShaders();
        other.maxLevel.set(maxLevel);
        other.iterations.set(iterations);
        other.halfWindow.set(halfWindow);
        other.update(ta);
        other.update(tb);
        return flowOf(other);
    };
    flow.iterations.set(2);
    flow.halfWindow.set(6);
    flow.compute();
    EXPECT_TRUE(sameImage(flowOf(flow), reference(5, 2, 6)));

    // Max Level, also set to the value it has, rebuilds every level and both pyramids: valid at once.
    // The weak handle keeps the old record's memory, so a new record cannot reuse its address.
    const std::weak_ptr<ofxOpticalFlow::Slice> beforeHandle = flow.slices[0];
    const ofxOpticalFlow::Slice* before = flow.slices[0].get();
    flow.maxLevel.set(5);
    flow.compute();
    EXPECT_TRUE(beforeHandle.expired());
    EXPECT_NE(flow.slices[0].get(), before);
    EXPECT_TRUE(sameImage(flowOf(flow), reference(5, 2, 6)));
    flow.maxLevel.set(3);
    flow.compute();
    EXPECT_EQ(flow.slices.size(), 3u);
    EXPECT_TRUE(sameImage(flowOf(flow), reference(3, 2, 6)));

    // Another input size: both slots and every level anew; the call after is valid again.
    const Image c = flowtest::shiftedPattern(48, 40, 0, 0, 100.f, 4000.f);
    const Image d = flowtest::shiftedPattern(48, 40, -0.75, 1.0, 100.f, 4000.f);
    const ofTexture tc = flowtest::makeInput(c), td = flowtest::makeInput(d);
    flow.update(tc);
    EXPECT_EQ(flow.frames[0].getWidth(), 48.f);
    EXPECT_EQ(flow.frames[1].getHeight(), 40.f);
    EXPECT_EQ(flow.slices[0]->flow.getWidth(), 48.f);
    EXPECT_EQ(flow.slices[2]->flow.getWidth(), 12.f);
    flow.update(td);
    ofxOpticalFlow fresh;
    fresh.loadShaders();
    fresh.maxLevel.set(3);
    fresh.iterations.set(2);
    fresh.halfWindow.set(6);
    fresh.update(tc);
    fresh.update(td);
    EXPECT_TRUE(sameImage(flowOf(flow), flowOf(fresh)));
}

TEST_F(OpticalFlowGL, MaxLevelTenReachesOnePixel) {
    flow.maxLevel.set(10);
    flow.update(flowtest::makeInput(Image(kW, kH, 1, 500.f)));
    ASSERT_EQ(flow.slices.size(), 10u);
    const int sizes[10][2] = {{512, 424}, {256, 212}, {128, 106}, {64, 53}, {32, 27},
                              {16, 14},   {8, 7},     {4, 4},     {2, 2},   {1, 1}};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(flow.slices[i]->ix.getWidth(), sizes[i][0]) << i;
        EXPECT_EQ(flow.slices[i]->ix.getHeight(), sizes[i][1]) << i;
    }
    EXPECT_TRUE(allFinite(flowOf(flow)));
}

TEST_F(OpticalFlowGL, MaxLevelBelowOneGivesNoLevelsAndNoPasses) {
    const ofTexture a = flowtest::makeInput(flowtest::shiftedPattern(40, 32, 0, 0, 100.f, 4000.f));
    for (int value : {0, -3}) {
        flow.maxLevel.set(value);
        flow.update(a);
        flow.compute();
        EXPECT_TRUE(flow.slices.empty()) << value;
        EXPECT_FALSE(flow.getFlowTexture().isAllocated()) << value;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // Back in range, the flow is computed again.
    flow.maxLevel.set(2);
    flow.update(a);
    EXPECT_EQ(flow.slices.size(), 2u);
    EXPECT_TRUE(flow.getFlowTexture().isAllocated());
}

TEST_F(OpticalFlowGL, OutOfRangeSettingsAreHeldToTheirRanges) {
    // Values only a hand-edited settings file can hold: each behaves as the nearest end of its range.
    const int w = 48, h = 40;
    const ofTexture a = flowtest::makeInput(flowtest::shiftedPattern(w, h, 0, 0, 100.f, 4000.f));
    const ofTexture b = flowtest::makeInput(flowtest::shiftedPattern(w, h, 2.0, 1.5, 100.f, 4000.f));
    auto run = [&](int maxLevel, int iterations, int halfWindow, size_t* levels) {
        ofxOpticalFlow f;
        f.loadShaders();
        f.maxLevel.set(maxLevel);
        f.iterations.set(iterations);
        f.halfWindow.set(halfWindow);
        f.update(a);
        f.update(b);
        *levels = f.slices.size();
        return flowOf(f);
    };
    const struct {
        int maxLevel, iterations, halfWindow;
        int inMaxLevel, inIterations, inHalfWindow;
    } cases[] = {
        {1 << 30, 1000000000, 1000000, 10, 20, 7},
        {7, -5, -4, 7, 1, 2},
        {4, 0, 1, 4, 1, 2},
    };
    for (const auto& c : cases) {
        size_t levels = 0, inLevels = 0;
        const Image out = run(c.maxLevel, c.iterations, c.halfWindow, &levels);
        const Image in = run(c.inMaxLevel, c.inIterations, c.inHalfWindow, &inLevels);
        EXPECT_EQ(levels, inLevels);
        EXPECT_TRUE(allFinite(out));
        EXPECT_TRUE(sameImage(out, in)) << c.maxLevel << " " << c.iterations << " " << c.halfWindow;
    }
}

}  // namespace
