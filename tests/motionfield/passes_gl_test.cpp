// The motion field's compute programs on small fixtures: the 3D pass against a double-precision
// CPU reference (one table of cases), the median bit for bit against its CPU reference, and the
// bound of its window.
#include "kinectopticalflow.h"
#include "motion_reference.h"

#include "ofFileUtils.h"
#include "shaderloader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using flowtest::Image;
using motiontest::Pass3dSettings;
using motiontest::Point3d;

namespace {

const std::string kHeader = KINECTOPTICALFLOW_HEADER_PATH;

ofTexture depthTexture(const Image& depth) {
    ofFloatPixels px;
    px.allocate(static_cast<size_t>(depth.w), static_cast<size_t>(depth.h), 1);
    std::memcpy(px.getData(), depth.v.data(), depth.v.size() * sizeof(float));
    ofTexture t;
    t.allocate(px);  // R32F, linear, clamp to edge: as the motion field allocates its depth frames
    return t;
}

// An output texture holding a value that no pass result has, so unwritten texels show.
ofTexture outputTexture(int w, int h) {
    ofTexture t;
    t.allocate(w, h, GL_RGBA16F);
    const std::vector<float> sentinel(static_cast<size_t>(w * h * 4), 7.f);
    t.loadData(sentinel.data(), w, h, GL_RGBA);
    return t;
}

unsigned groups(int size) { return static_cast<unsigned>((size + 31) / 32); }

struct Fixture {
    Image flow, previous, current;
    Fixture(int w, int h) : flow(w, h, 2, 0.f), previous(w, h, 1, 2000.f), current(w, h, 1, 2000.f) {}
};

struct Pass3dResult {
    Image flow;  // the flow as the pass read it (half floats)
    Image velocity, position;
};

Pass3dResult run3d(const ofShader& shader, const Fixture& fx, const PosVel3dUniforms& uniforms) {
    const int w = fx.flow.w, h = fx.flow.h;
    const ofTexture flow = flowtest::makeTexture(fx.flow, GL_RG16F);
    const ofTexture previous = depthTexture(fx.previous), current = depthTexture(fx.current);
    const ofTexture velocity = outputTexture(w, h), position = outputTexture(w, h);
    dispatchPosVel3d(shader, uniforms, flow, previous, current, velocity, position, groups(w), groups(h));
    return {flowtest::readTexture(flow), flowtest::readTexture(velocity), flowtest::readTexture(position)};
}

// Half-float storage rounds by at most 2^-11 relative (4.9e-4); the pass's single-precision
// arithmetic and the filtering weights add far less. Twice the storage bound plus an absolute
// floor for values near zero.
double tolerance(double reference) { return 1e-3 * std::fabs(reference) + 1e-4; }

// Every pixel of the result against the reference; returns the reference's decisions.
std::vector<bool> compareWithReference(const Pass3dResult& r, const Fixture& fx, const Pass3dSettings& s,
                                       const std::string& name) {
    std::vector<bool> kept;
    for (int y = 0; y < fx.flow.h; ++y) {
        for (int x = 0; x < fx.flow.w; ++x) {
            const Point3d ref = motiontest::reference3d(r.flow, fx.previous, fx.current, s, x, y);
            kept.push_back(ref.kept);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(r.position.at(x, y, c), ref.position[static_cast<size_t>(c)], tolerance(ref.position[static_cast<size_t>(c)]))
                    << name << " position (" << x << ", " << y << ")[" << c << "]";
                EXPECT_NEAR(r.velocity.at(x, y, c), ref.velocity[static_cast<size_t>(c)], tolerance(ref.velocity[static_cast<size_t>(c)]))
                    << name << " velocity (" << x << ", " << y << ")[" << c << "]";
            }
            EXPECT_EQ(r.position.at(x, y, 3), 1.f) << name;
            EXPECT_EQ(r.velocity.at(x, y, 3), 1.f) << name;
        }
    }
    return kept;
}

class PassesGL : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        posVel3d = new ofShader;
        median = new ofShader;
        loadComputeShader(*posVel3d, kHeader, "shaders/pos_vel_3d.comp");
        loadComputeShader(*median, kHeader, "shaders/median.comp");
    }
    static void TearDownTestSuite() {
        delete posVel3d;
        delete median;
    }
    static ofShader* posVel3d;
    static ofShader* median;
};
ofShader* PassesGL::posVel3d = nullptr;
ofShader* PassesGL::median = nullptr;

struct Case3d {
    std::string name;
    int w = 9, h = 7;  // odd: the centre pixel's ray is exactly (0, 0, -1)
    std::function<void(Fixture&)> fill = [](Fixture&) {};
    ofVec3f rotation{0, 0, 0}, position{0, 0, 0};
    ofVec3f box{8, 5, 8};
    bool clip = false;
    float camDot = 0.9f;
    float threshold = 0.1f;
    // Pixels whose decision the case is about: (x, y, kept).
    std::vector<std::tuple<int, int, bool>> decisions;
};

void sideways(Fixture& f) {
    for (int y = 0; y < f.flow.h; ++y)
        for (int x = 0; x < f.flow.w; ++x) f.flow.at(x, y, 0) = 1.f;
}

std::vector<Case3d> cases3d() {
    std::vector<Case3d> c;
    c.push_back({"identical frames: zero velocity, position kept", 9, 7, {}, {}, {}, {8, 5, 8}, false, 0.9f, 0.1f,
                 {{4, 3, true}, {0, 0, true}, {8, 6, true}}});
    c.push_back({"zero motion is kept also at Cam Dot 0", 9, 7, {}, {}, {}, {8, 5, 8}, false, 0.f, 0.1f,
                 {{4, 3, true}, {1, 5, true}}});
    c.push_back({"depth change along the ray rejected at Cam Dot 0.9", 9, 7,
                 [](Fixture& f) { f.current = Image(f.flow.w, f.flow.h, 1, 2050.f); }, {}, {}, {8, 5, 8}, false, 0.9f,
                 0.1f, {{4, 3, false}, {0, 0, false}}});
    c.push_back({"sideways motion kept", 9, 7, sideways, {}, {}, {8, 5, 8}, false, 0.9f, 0.1f,
                 {{4, 3, true}, {2, 2, true}}});
    c.push_back({"Cam Dot 0 keeps only motion perpendicular to the ray", 9, 7, sideways, {}, {}, {8, 5, 8}, false, 0.f,
                 0.1f, {{4, 0, true}, {4, 6, true}, {3, 3, false}, {5, 3, false}}});
    c.push_back({"holes in either frame", 9, 7,
                 [](Fixture& f) {
                     f.previous.at(2, 2) = 0.f;
                     f.current.at(6, 4) = 0.f;
                 },
                 {}, {}, {8, 5, 8}, false, 0.9f, 0.1f, {{2, 2, false}, {6, 4, false}, {4, 3, true}}});
    c.push_back({"depth change exactly at the threshold passes", 9, 7,
                 [](Fixture& f) {
                     sideways(f);
                     f.current = Image(f.flow.w, f.flow.h, 1, 2250.f);
                 },
                 {}, {}, {8, 5, 8}, false, 0.9f, 0.25f, {{4, 3, true}}});
    c.push_back({"depth change just above the threshold is rejected", 9, 7,
                 [](Fixture& f) {
                     sideways(f);
                     f.current = Image(f.flow.w, f.flow.h, 1, 2251.f);
                 },
                 {}, {}, {8, 5, 8}, false, 0.9f, 0.25f, {{4, 3, false}, {0, 0, false}}});
    c.push_back({"centre pixel at 2 m with Clip on: y below 0", 512, 424, {}, {}, {}, {8, 5, 8}, true, 0.9f, 0.1f,
                 {{256, 212, false}}});
    c.push_back({"centre pixel at 2 m with Clip off", 512, 424, {}, {}, {}, {8, 5, 8}, false, 0.9f, 0.1f,
                 {{256, 212, true}}});
    // The centre pixel lies at Position + (0, 0, -2): exactly on a face for these positions.
    const struct {
        const char* name;
        ofVec3f position;
        bool kept;
    } faces[] = {
        {"on the +x face", {4, 1, 0}, true},         {"on the -x face", {-4, 1, 0}, true},
        {"on the floor y = 0", {0, 0, 0}, true},     {"on the top face", {0, 5, 0}, true},
        {"on the +z face", {0, 1, 6}, true},         {"on the -z face", {0, 1, -2}, true},
        {"just beyond +x", {4.00390625f, 1, 0}, false}, {"just below the floor", {0, -0.0009765625f, 0}, false},
        {"just beyond -z", {0, 1, -2.00390625f}, false},
    };
    for (const auto& face : faces)
        c.push_back({std::string("box: ") + face.name, 9, 7, {}, {}, face.position, {8, 5, 8}, true, 0.9f, 0.1f,
                     {{4, 3, face.kept}}});
    // The sensor turned to look along -x: its sideways motion runs along world z, across its
    // ray, and must be kept; a depth change along its ray is still rejected.
    c.push_back({"rotated and moved pose: sideways motion kept", 9, 7, sideways, {0, 90, 0}, {1, 2, 0.5f},
                 {8, 5, 8}, false, 0.9f, 0.1f, {{4, 3, true}, {2, 2, true}, {6, 5, true}}});
    c.push_back({"rotated and moved pose: motion along the ray rejected", 9, 7,
                 [](Fixture& f) { f.current = Image(f.flow.w, f.flow.h, 1, 2050.f); }, {30, 90, -20}, {1, 2, 0.5f},
                 {8, 5, 8}, false, 0.9f, 0.1f, {{4, 3, false}, {1, 1, false}}});
    c.push_back({"rotated pose inside the box", 9, 7, sideways, {10, -120, 5}, {0, 2.5f, 0}, {8, 5, 8}, true, 0.9f,
                 0.1f, {{4, 3, true}}});
    c.push_back({"flow that is not a number or infinite is rejected", 9, 7,
                 [](Fixture& f) {
                     f.flow.at(2, 3, 0) = std::numeric_limits<float>::quiet_NaN();
                     f.flow.at(5, 1, 1) = std::numeric_limits<float>::infinity();
                     f.flow.at(6, 5, 0) = -std::numeric_limits<float>::infinity();
                 },
                 {}, {}, {8, 5, 8}, false, 0.9f, 0.1f, {{2, 3, false}, {5, 1, false}, {6, 5, false}, {4, 3, true}}});
    return c;
}

TEST_F(PassesGL, Pass3dMatchesTheReferenceInEveryCase) {
    ASSERT_TRUE(posVel3d->isLoaded());
    for (const Case3d& c : cases3d()) {
        Fixture fx(c.w, c.h);
        if (c.fill) c.fill(fx);
        PosVel3dUniforms u;
        u.modelMatrix = makeModelMatrix(c.rotation, c.position);
        u.boxSize = c.box;
        u.clip = c.clip;
        u.camDot = c.camDot;
        u.depthDiffThreshold = c.threshold;
        Pass3dSettings s;
        s.pose = motiontest::makePose(c.rotation.x, c.rotation.y, c.rotation.z, {c.position.x, c.position.y, c.position.z});
        s.box = {c.box.x, c.box.y, c.box.z};
        s.clip = c.clip;
        s.camDot = c.camDot;
        s.depthDiffThreshold = c.threshold;
        const Pass3dResult r = run3d(*posVel3d, fx, u);
        const std::vector<bool> kept = compareWithReference(r, fx, s, c.name);
        for (const auto& [x, y, expected] : c.decisions) {
            EXPECT_EQ(kept[static_cast<size_t>(y * c.w + x)], expected) << c.name << " reference at " << x << ", " << y;
            // A kept pixel here always has a point away from the origin.
            const bool stored = r.position.at(x, y, 0) != 0.f || r.position.at(x, y, 1) != 0.f ||
                                r.position.at(x, y, 2) != 0.f;
            EXPECT_EQ(stored, expected) << c.name << " pass at " << x << ", " << y;
        }
        if (c.name.rfind("centre pixel at 2 m with Clip off", 0) == 0) {
            EXPECT_NEAR(r.position.at(256, 212, 0), 0.0027, 1e-4);
            EXPECT_NEAR(r.position.at(256, 212, 1), -0.0027, 1e-4);
            EXPECT_NEAR(r.position.at(256, 212, 2), -2.0, 2e-3);
        }
    }
}

// The program as it was first written compares the world-frame motion with the sensor-frame
// ray; with no rotation both frames agree, and the results must not change by a bit.
TEST_F(PassesGL, WithoutRotationTheWorldFrameTestGivesTheSensorFrameResultsBitForBit) {
    std::string source = ofBufferFromFile(ofFilePath::getEnclosingDirectory(kHeader) + "shaders/pos_vel_3d.comp").getText();
    const std::string turned = "mat3(model_mat) * fr";
    const size_t at = source.find(turned);
    ASSERT_NE(at, std::string::npos);
    source.replace(at, turned.size(), "fr");
    ofShader sensorFrame;
    ASSERT_TRUE(sensorFrame.setupShaderFromSource(GL_COMPUTE_SHADER, source));
    sensorFrame.linkProgram();

    Fixture fx(37, 29);
    for (int y = 0; y < fx.flow.h; ++y) {
        for (int x = 0; x < fx.flow.w; ++x) {
            fx.flow.at(x, y, 0) = static_cast<float>(std::sin(0.37 * x + 0.11 * y) * 2.5);
            fx.flow.at(x, y, 1) = static_cast<float>(std::cos(0.23 * x - 0.31 * y) * 1.5);
            fx.previous.at(x, y) = flowtest::pattern(x, y, 1500.f, 2500.f);
            fx.current.at(x, y) = flowtest::pattern(x - 1.3, y + 0.6, 1480.f, 2520.f);
        }
    }
    for (float camDot : {0.9f, 0.5f, 0.99f}) {
        PosVel3dUniforms u;
        u.modelMatrix = makeModelMatrix({0, 0, 0}, {0.25f, 2.5f, 1.f});
        u.clip = true;
        u.camDot = camDot;
        const Pass3dResult world = run3d(*posVel3d, fx, u);
        const Pass3dResult sensor = run3d(sensorFrame, fx, u);
        ASSERT_EQ(world.position.v.size(), sensor.position.v.size());
        EXPECT_EQ(std::memcmp(world.position.v.data(), sensor.position.v.data(), world.position.v.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(world.velocity.v.data(), sensor.velocity.v.data(), world.velocity.v.size() * sizeof(float)), 0);
        // The fixture exercises both decisions.
        int kept = 0;
        for (int i = 0; i < fx.flow.w * fx.flow.h; ++i) kept += world.position.v[static_cast<size_t>(i * 4 + 2)] != 0.f;
        EXPECT_GT(kept, 20) << camDot;
        EXPECT_LT(kept, fx.flow.w * fx.flow.h - 20) << camDot;
    }
}

// Velocities along one axis with whole-number lengths (exact in half floats and in the
// program's length), many of them equal; positions name their texel.
struct MedianFixture {
    Image velocity, position;
    MedianFixture(int w, int h, const std::function<float(int, int)>& magnitude)
        : velocity(w, h, 4, 1.f), position(w, h, 4, 1.f) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int axis = (x * 7 + y * 3) % 3;
                const float sign = (x + 2 * y) % 2 == 0 ? 1.f : -1.f;
                for (int c = 0; c < 3; ++c) velocity.at(x, y, c) = c == axis ? sign * magnitude(x, y) : 0.f;
                position.at(x, y, 0) = static_cast<float>(x);
                position.at(x, y, 1) = static_cast<float>(y);
                position.at(x, y, 2) = static_cast<float>(y * w + x);
            }
        }
    }
};

struct MedianResult {
    Image velocity, position;
};

MedianResult runMedian(const ofShader& shader, const MedianFixture& fx, int size) {
    const int w = fx.velocity.w, h = fx.velocity.h;
    const ofTexture velocity = flowtest::makeTexture(fx.velocity, GL_RGBA16F);
    const ofTexture position = flowtest::makeTexture(fx.position, GL_RGBA16F);
    const ofTexture velocityMedian = outputTexture(w, h), positionMedian = outputTexture(w, h);
    dispatchMedian(shader, size, velocity, velocityMedian, position, positionMedian, groups(w), groups(h));
    return {flowtest::readTexture(velocityMedian), flowtest::readTexture(positionMedian)};
}

void expectMedianOfReference(const MedianResult& r, const MedianFixture& fx, int window, const std::string& name) {
    for (int y = 0; y < fx.velocity.h; ++y) {
        for (int x = 0; x < fx.velocity.w; ++x) {
            const int source = motiontest::referenceMedianSource(fx.velocity, window, x, y);
            const int sx = source % fx.velocity.w, sy = source / fx.velocity.w;
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(r.velocity.at(x, y, c), fx.velocity.at(sx, sy, c)) << name << " at " << x << ", " << y;
                ASSERT_EQ(r.position.at(x, y, c), fx.position.at(sx, sy, c)) << name << " at " << x << ", " << y;
            }
            ASSERT_EQ(r.velocity.at(x, y, 3), 1.f);
            ASSERT_EQ(r.position.at(x, y, 3), 1.f);
        }
    }
}

TEST_F(PassesGL, MedianIsTheMedianOfRowMediansBitForBit) {
    ASSERT_TRUE(median->isLoaded());
    const auto pattern = [](int x, int y) { return (x * x + 3 * y + x * y) % 5; };
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        std::string name;
        MedianFixture fx;
    } fixtures[] = {
        // Lengths 0 to 4 only: ties everywhere, which the stable sort must resolve as the reference.
        {"lengths 0 to 4", MedianFixture(23, 19, [&](int x, int y) { return static_cast<float>(pattern(x, y)); })},
        // Velocities that overflowed the half floats, often several in a row and tied with each
        // other, among the longest finite half: an infinite length is an ordinary longest one.
        {"infinite lengths", MedianFixture(23, 19, [&](int x, int y) {
             const int k = pattern(x, y);
             return k == 2 || k == 4 ? inf : k == 3 ? 65504.f : static_cast<float>(k);
         })},
    };
    const struct {
        int size, window;
    } sizes[] = {{1, 1}, {3, 3}, {5, 5}, {7, 7}, {9, 9}, {20, 9}, {0, 1}, {-5, 1}};
    for (const auto& f : fixtures) {
        for (const auto& s : sizes) {
            const MedianResult r = runMedian(*median, f.fx, s.size);
            expectMedianOfReference(r, f.fx, s.window, f.name + ", size " + std::to_string(s.size));
        }
        // Size 1 copies every texel.
        const MedianResult copy = runMedian(*median, f.fx, 1);
        EXPECT_EQ(copy.velocity.v, f.fx.velocity.v) << f.name;
        EXPECT_EQ(copy.position.v, f.fx.position.v) << f.name;
    }
}

TEST_F(PassesGL, MedianOfTheThreeByThreeExampleAndAtTheCorner) {
    // Rows of magnitudes (0, 2, 1), (5, 4, 3), (9, 7, 8) around (1, 1): row picks 1, 4 and 8,
    // output the texel of magnitude 4, (1, 1), with its position.
    const float rows[3][3] = {{0, 2, 1}, {5, 4, 3}, {9, 7, 8}};
    const MedianFixture fx(3, 3, [&](int x, int y) { return rows[y][x]; });
    const MedianResult r = runMedian(*median, fx, 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(r.velocity.at(1, 1, c), fx.velocity.at(1, 1, c));
        EXPECT_EQ(r.position.at(1, 1, c), fx.position.at(1, 1, c));
    }
    EXPECT_EQ(std::fabs(r.velocity.at(1, 1, 0)) + std::fabs(r.velocity.at(1, 1, 1)) + std::fabs(r.velocity.at(1, 1, 2)), 4.f);
    // Corner (0, 0): the window repeats row 0 and column 0, so its rows are (0, 0, 2), (0, 0, 2),
    // (5, 5, 4): picks 0, 0, 5, and the output is texel (0, 0) itself.
    EXPECT_EQ(r.position.at(0, 0, 2), 0.f);
    EXPECT_EQ(r.velocity.at(0, 0, 0) + r.velocity.at(0, 0, 1) + r.velocity.at(0, 0, 2), 0.f);
    expectMedianOfReference(r, fx, 3, "3 x 3");
}

}  // namespace
