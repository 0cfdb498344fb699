// The motion-field object on virtual sensors: naming and settings file, shader loading, and the
// per-frame update against the CPU references fed with what the GPU read and computed.
#include "kinectopticalflow.h"
#include "motion_reference.h"

#include "ofFileUtils.h"
#include "test_support.h"

#include <libfreenect2/logger.h>
#include <libfreenect2/virtual_bus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using flowtest::Image;
using libfreenect2::MovingScene;
using libfreenect2::Scene;
using libfreenect2::VirtualBus;
using libfreenect2::VirtualSensor;
using testsupport::captureOutput;
using testsupport::eventually;

namespace {

// The object's panel and settings file names are built from the serial of the sensor it opens.
const std::string kSerial = "400000000001";
const std::string kSecondSerial = "400000000002";
// The data root at start-up, restored in TearDown so the per-test temporary root does not leak
// into later tests.
const std::string kDefaultDataRoot = ofGetDataPathRoot();

Image read(const ofTexture& texture) { return flowtest::readTexture(texture); }

// Raw bytes of an 8-bit texture, in read-back order.
std::vector<uint8_t> readBytes(const ofTexture& texture) {
    ofPixels px;
    EXPECT_TRUE(texture.readToPixels(px));
    return std::vector<uint8_t>(px.getData(), px.getData() + px.size());
}

// Copies the compressor's output into host memory. An empty buffer gives an empty vector without
// being mapped, and the buffer is unmapped before returning so the next compress can write it.
std::vector<uint8_t> blocks(TextureCompressorGPU& compressor) {
    ofBufferObject& buffer = compressor.getBuffer();
    if (buffer.size() == 0) return {};
    const auto* p = buffer.map<uint8_t>(GL_READ_ONLY);
    std::vector<uint8_t> out(p, p + buffer.size());
    buffer.unmap();
    return out;
}

bool allZero(const Image& image) {
    return std::all_of(image.v.begin(), image.v.end(), [](float v) { return v == 0.f; });
}

// Each test gets its own temporary data root and an emptied virtual bus. TearDown destroys
// `second` before `field` inside captureOutput, so their shutdown output stays out of the test
// log, and then empties the bus again.
class MotionFieldGL : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::haveGLContext());
        ofSetDataPathRoot(dir.path() + "/");
        bus.clear();
        libfreenect2::setGlobalLogger(nullptr);
    }
    void TearDown() override {
        captureOutput([&] {
            second.reset();
            field.reset();
        });
        bus.clear();
        ofSetDataPathRoot(kDefaultDataRoot);
    }
    void plug(const std::string& serial, Scene scene) {
        VirtualSensor s;
        s.serial = serial;
        s.scene = scene;
        s.framesPerSecond = 0.0;  // one set per trigger
        ASSERT_TRUE(bus.plug(s));
    }
    // The index picks which plugged sensor the object opens (index 1 gets the second serial).
    // Construction and setup run inside captureOutput, so their log lines are discarded.
    std::unique_ptr<KinectOpticalFlow> make(int index) {
        std::unique_ptr<KinectOpticalFlow> f;
        captureOutput([&] {
            f = std::make_unique<KinectOpticalFlow>(index);
            f->setup();
        });
        return f;
    }
    void start(Scene scene = Scene::Moving) {
        plug(kSerial, scene);
        field = make(0);
    }
    // Hands `sets` more frame sets over to the capture wrapper (not yet taken by an update), one
    // at a time: the driver's listener keeps only the newest set its thread has not yet taken, so
    // sets triggered together could reach the wrapper as fewer hand-overs.
    void deliver(unsigned sets = 1) {
        // The target is read before triggering, so a hand-over counted earlier is not taken for
        // this one; eventually() polls until the counter reaches it.
        for (unsigned i = 0; i < sets; ++i) {
            const uint64_t target = field->kinect->getNumFramesHandedOver() + 1;
            ASSERT_TRUE(bus.trigger(kSerial));
            ASSERT_TRUE(eventually([&] { return field->kinect->getNumFramesHandedOver() >= target; }));
        }
    }
    // glGetError also clears the flag it returns, so any GL error is charged to the update that
    // raised it.
    void update(bool hold = false) {
        field->update(hold);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // Sets 1 and 2 processed: the flow and the depth pair are those between them.
    void startWithTwoFrames() {
        // The pose is raised before the first set is delivered, so both processed frames see the
        // same pose.
        start();
        raiseSensor();
        deliver();
        update();
        deliver();
        update();
    }
    // A pose that puts the scene's floor (1 m below the sensor) and wall inside the default box.
    void raiseSensor() { field->position = ofVec3f(0, 1.5f, 0); }

    // Copies the object's current parameters into the reference settings, so the reference uses
    // the pose, box, clip and thresholds the last update used. Call it only after an update that
    // saw every parameter change.
    motiontest::Pass3dSettings settings() const {
        motiontest::Pass3dSettings s;
        const ofVec3f r = field->rotation.get(), p = field->position.get();
        s.pose = motiontest::makePose(r.x, r.y, r.z, {p.x, p.y, p.z});
        s.box = {field->boxSize.x, field->boxSize.y, field->boxSize.z};
        s.clip = field->clip;
        s.camDot = field->camDot.get();
        s.depthDiffThreshold = field->depthDiffThreshold.get();
        return s;
    }

    // The raw 3D results against the reference fed with the read-back flow and depth pair;
    // then the published frame buffers against the median of those raw results (or the raw
    // results themselves), texel for texel.
    void expectPublishedMatchReference(int window) {
        // The reference is fed the flow and depth pair the GPU actually used, so this checks the
        // 3D pass alone and not the flow estimate.
        const Image flow = read(field->opticalFlow.getFlowTexture());
        const Image previous = read(field->depthTextures[field->previousDepth]);
        const Image current = read(field->depthTextures[field->currentDepth]);
        const Image velocity = read(field->velocityTexture), position = read(field->positionTexture);
        const motiontest::Pass3dSettings s = settings();
        int kept = 0, mismatches = 0, marginal = 0;
        for (int y = 0; y < flow.h; ++y) {
            for (int x = 0; x < flow.w; ++x) {
                const motiontest::Point3d ref = motiontest::reference3d(flow, previous, current, s, x, y);
                kept += ref.kept;
                // A marginal decision may go either way: rejected, or the candidate's values.
                const bool rejectedHere = position.at(x, y, 0) == 0.f && position.at(x, y, 1) == 0.f &&
                                          position.at(x, y, 2) == 0.f && velocity.at(x, y, 0) == 0.f &&
                                          velocity.at(x, y, 1) == 0.f && velocity.at(x, y, 2) == 0.f;
                if (ref.marginal) {
                    ++marginal;
                    if (rejectedHere) continue;
                }
                // A marginal pixel the GPU kept must carry the candidate values; a clearly decided
                // pixel must match the kept or zero result.
                const motiontest::Vec3& refPosition = ref.marginal ? ref.candidatePosition : ref.position;
                const motiontest::Vec3& refVelocity = ref.marginal ? ref.candidateVelocity : ref.velocity;
                for (int c = 0; c < 3; ++c) {
                    const double rp = refPosition[static_cast<size_t>(c)], rv = refVelocity[static_cast<size_t>(c)];
                    // Half-float storage (2^-11 relative) twice, plus a floor near zero.
                    if (std::fabs(position.at(x, y, c) - rp) > 1e-3 * std::fabs(rp) + 1e-4 ||
                        std::fabs(velocity.at(x, y, c) - rv) > 1e-3 * std::fabs(rv) + 1e-4) {
                        if (++mismatches < 5)
                            ADD_FAILURE() << "3D result at " << x << ", " << y << "[" << c << "]: position "
                                          << position.at(x, y, c) << " vs " << rp << ", velocity " << velocity.at(x, y, c)
                                          << " vs " << rv << ", flow " << flow.at(x, y, 0) << ", " << flow.at(x, y, 1)
                                          << ", depth " << previous.at(x, y) << " to " << current.at(x, y);
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(kept, 0);
        // The static background moves by rounding only: its direction is marginal by nature.
        EXPECT_LT(marginal, flow.w * flow.h * 3 / 4);

        const Image publishedPosition = read(field->positionFbo.getTexture());
        const Image publishedVelocity = read(field->velocityFbo.getTexture());
        ASSERT_EQ(publishedPosition.v.size(), position.v.size());
        // Without the median the published position is the raw texture, and the frame buffers must
        // hold it unchanged.
        if (!field->useMedian.get()) {
            EXPECT_EQ(field->positionOutput, &field->positionTexture);
            EXPECT_EQ(publishedPosition.v, position.v);
            EXPECT_EQ(publishedVelocity.v, velocity.v);
            return;
        }
        EXPECT_EQ(field->positionOutput, &field->positionMedianTexture);
        EXPECT_EQ(field->velocityOutput, &field->velocityMedianTexture);
        // The copies are texel-exact.
        EXPECT_EQ(publishedPosition.v, read(field->positionMedianTexture).v);
        EXPECT_EQ(publishedVelocity.v, read(field->velocityMedianTexture).v);
        // The reference's lengths are in double, the program's in single precision: where two
        // candidates' lengths differ by less than that precision either may be picked. The
        // output is then still a texel of the window (position with its own velocity) of the
        // reference's length.
        mismatches = 0;
        const auto length = [](const float* v) { return std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]); };
        const int h = window / 2;
        for (int y = 0; y < velocity.h; ++y) {
            for (int x = 0; x < velocity.w; ++x) {
                const int source = motiontest::referenceMedianSource(velocity, window, x, y);
                // Four floats per texel, so a 16-byte memcmp compares a whole texel; i indexes the
                // output texel and j the texel the reference picked.
                const size_t i = static_cast<size_t>(y * velocity.w + x) * 4, j = static_cast<size_t>(source) * 4;
                if (std::memcmp(&publishedVelocity.v[i], &velocity.v[j], 16) == 0 &&
                    std::memcmp(&publishedPosition.v[i], &position.v[j], 16) == 0)
                    continue;
                // When the output is not the reference's pick, it is accepted only as a texel of
                // the clamped window whose velocity length matches.
                const double lp = length(&publishedVelocity.v[i]), lr = length(&velocity.v[j]);
                bool texelOfWindow = false;
                for (int dy = -h; dy <= h && !texelOfWindow; ++dy) {
                    for (int dx = -h; dx <= h && !texelOfWindow; ++dx) {
                        const size_t k = static_cast<size_t>(std::clamp(y + dy, 0, velocity.h - 1) * velocity.w +
                                                             std::clamp(x + dx, 0, velocity.w - 1)) * 4;
                        texelOfWindow = std::memcmp(&publishedVelocity.v[i], &velocity.v[k], 16) == 0 &&
                                        std::memcmp(&publishedPosition.v[i], &position.v[k], 16) == 0;
                    }
                }
                // Fails when the output is no texel of the window, or its length differs from the
                // pick's by more than a millionth.
                if (!texelOfWindow || std::fabs(lp - lr) > 1e-6 * lr) {
                    if (++mismatches < 5) ADD_FAILURE() << "median at " << x << ", " << y << ": length " << lp << " vs " << lr;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }

    testsupport::TempDir dir;
    VirtualBus& bus = VirtualBus::instance();
    std::unique_ptr<KinectOpticalFlow> field, second;
};

// Besides the names, the saved settings must equal the golden file byte for byte.
TEST_F(MotionFieldGL, NamesPanelAndSettingsFileAfterTheSerial) {
    start();
    EXPECT_EQ(field->getSerial(), kSerial);
    EXPECT_EQ(field->settingsFile, kSerial + "-settings.xml");
    EXPECT_EQ(field->gui.getName(), "K" + kSerial);
    EXPECT_EQ(field->parameters.getName(), "K" + kSerial);
    EXPECT_EQ(field->gui.getX(), 1280.f);
    EXPECT_EQ(field->gui.getY(), 0.f);
    captureOutput([&] { field->gui.saveToFile(field->settingsFile); });
    const std::string golden = testsupport::readFile(MOTIONFIELD_TEST_DIR "/400000000001-settings.golden.xml");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(testsupport::readFile(dir.file(kSerial + "-settings.xml")), golden);
}

// The panel's eleven parameters read their defaults from construction on, not only after setup,
// which names them without changing their values.
TEST_F(MotionFieldGL, ParametersHoldTheirDefaultsFromConstruction) {
    // The object is constructed without setup so the parameters can be read before setup names
    // them.
    plug(kSerial, Scene::Moving);
    std::unique_ptr<KinectOpticalFlow> constructed;
    captureOutput([&] { constructed = std::make_unique<KinectOpticalFlow>(0); });
    KinectOpticalFlow& f = *constructed;
    const struct {
        const char* name;
        const ofAbstractParameter& parameter;
        const char* value;
    } defaults[] = {
        {"Intensity", f.intensity, "100"},         {"Point Cloud", f.pointCloud, "1"},
        {"Velocity Arrow", f.velocityArrow, "0"},  {"Velocity Map", f.velocityMap, "1"},
        {"Update on New Frame", f.updateOnNewFrame, "0"}, {"Cam Dot", f.camDot, "0.9"},
        {"Depth Diff. Th.", f.depthDiffThreshold, "0.1"}, {"Use Median", f.useMedian, "1"},
        {"Median Size", f.medianSize, "3"},        {"Position", f.position, "0, 0, 0"},
        {"Rotation", f.rotation, "0, 0, 0"},
    };
    for (const auto& d : defaults) EXPECT_EQ(d.parameter.toString(), d.value) << d.name << " before setup";
    captureOutput([&] { f.setup(); });
    for (const auto& d : defaults) {
        EXPECT_EQ(d.parameter.getName(), d.name);
        EXPECT_EQ(d.parameter.toString(), d.value) << d.name << " after setup";
    }
    EXPECT_EQ(f.medianSize.getMin(), 1);
    EXPECT_EQ(f.medianSize.getMax(), 9);
    EXPECT_EQ(f.intensity.getMax(), 256.f);
    captureOutput([&] { constructed.reset(); });
}

// The golden settings are edited to median 4, iterations 7 and a raised position. Loaded values
// must read exactly as written until the first update, which turns 4 into 5.
TEST_F(MotionFieldGL, LoadedValuesStayAsLoadedUntilTheUpdateMakesTheMedianSizeOdd) {
    plug(kSerial, Scene::Moving);
    std::string text = testsupport::readFile(MOTIONFIELD_TEST_DIR "/400000000001-settings.golden.xml");
    const auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, from.size(), to);
    };
    replace("<Median_Size>3<", "<Median_Size>4<");
    replace("<Iterations>5<", "<Iterations>7<");
    replace("<Position>0, 0, 0<", "<Position>0, 1.5, 0<");
    testsupport::writeFile(dir.file(kSerial + "-settings.xml"), text);
    field = make(0);
    EXPECT_EQ(field->medianSize.get(), 4);
    EXPECT_EQ(field->opticalFlow.iterations.get(), 7);
    deliver();
    update();
    EXPECT_EQ(field->medianSize.get(), 5);
    deliver();
    update();
    // The second update has a real pair, so the window-5 median can be checked against the
    // reference.
    expectPublishedMatchReference(5);
    // 9 and 1 are already odd, so the update leaves them as set; 1 means a one-texel window.
    field->medianSize = 9;
    update();
    EXPECT_EQ(field->medianSize.get(), 9);
    field->medianSize = 1;
    update();
    EXPECT_EQ(field->medianSize.get(), 1);
    expectPublishedMatchReference(1);
}

// 20 is made odd as 21 and bound to 9 at the pass; -5 becomes -3 and the pass uses a window of 1.
// The second round runs without a new set.
TEST_F(MotionFieldGL, AMedianSizeBeyondTheArraysIsBoundAtThePass) {
    start();
    raiseSensor();
    deliver();
    update();
    deliver();
    for (int loaded : {20, -5}) {
        field->medianSize = loaded;
        update();
        EXPECT_EQ(field->medianSize.get(), oddMedianSize(loaded));
        expectPublishedMatchReference(medianWindowForPass(oddMedianSize(loaded)));
    }
}

// All twelve programs of both objects are unloaded and reloaded. Each loadShaders call prints one
// line, and the flow must then rebuild its previous pyramid.
TEST_F(MotionFieldGL, LoadShadersPrintsOnceAndRebuildsTwelveProgramsPerObject) {
    plug(kSerial, Scene::Moving);
    plug(kSecondSerial, Scene::Moving);
    field = make(0);
    second = make(1);
    EXPECT_EQ(second->getSerial(), kSecondSerial);
    const auto programs = [](KinectOpticalFlow& f) {
        return std::vector<ofShader*>{&f.opticalFlow.opticalFlowShader, &f.opticalFlow.grayShader,
                                      &f.opticalFlow.downsampleShader,  &f.opticalFlow.encodeShader,
                                      &f.opticalFlow.ixiyShader,        &f.flowViewerShader,
                                      &f.arrowShader,                   &f.pointCloudShader,
                                      &f.posVel3dShader,                &f.medianShader,
                                      &f.intensityShader,               &f.depthToHighLowShader};
    };
    // Compress a fixed texture with both compressors before and after: their programs stay.
    Image bytes(512, 424, 2);
    // Deterministic bytes, (i × 37 mod 256) / 255, give the compressor the same input before and
    // after the reload.
    for (size_t i = 0; i < bytes.v.size(); ++i) bytes.v[i] = static_cast<float>((i * 37) % 256) / 255.f;
    const ofTexture source = flowtest::makeTexture(bytes, GL_RG8);
    field->depthCompressor.compress(source);
    const std::vector<uint8_t> before = blocks(field->depthCompressor);

    for (KinectOpticalFlow* f : {field.get(), second.get()})
        for (ofShader* s : programs(*f)) s->unload();
    const auto out = captureOutput([&] {
        field->loadShaders();
        second->loadShaders();
    });
    EXPECT_EQ(out.out, "load shader\nload shader\n");
    for (KinectOpticalFlow* f : {field.get(), second.get()}) {
        for (ofShader* s : programs(*f)) {
            EXPECT_TRUE(s->isLoaded());
            GLint linked = GL_FALSE;
            glGetProgramiv(s->getProgram(), GL_LINK_STATUS, &linked);
            EXPECT_EQ(linked, GL_TRUE);
        }
        EXPECT_TRUE(f->opticalFlow.needsPreviousPyramid);
    }
    field->depthCompressor.compress(source);
    // Identical blocks after the reload show the compressors' programs were not disturbed by it.
    EXPECT_EQ(blocks(field->depthCompressor), before);
    ASSERT_EQ(before.size(), 217088u);
}

TEST_F(MotionFieldGL, UpdateOnTheMovingScenePublishesTheReferenceAndTheByteFields) {
    start();
    raiseSensor();
    deliver();
    update();
    // The first update writes depth slot 1 and treats slot 0, loaded at setup, as the previous
    // frame.
    EXPECT_EQ(field->currentDepth, 1);
    EXPECT_EQ(field->previousDepth, 0);
    deliver();
    update();
    expectPublishedMatchReference(3);

    // Depth bytes from the capture's depth texture; border holes give (0, 0).
    const Image depth = read(field->kinect->depthTexture);
    const std::vector<uint8_t> depthBytes = readBytes(field->depthBytesTexture);
    ASSERT_EQ(depthBytes.size(), depth.v.size() * 2);
    for (size_t i = 0; i < depth.v.size(); ++i) {
        // Depth is truncated to whole millimetres and split low byte first: 4500 gives 148 and 17.
        const auto d = static_cast<unsigned>(static_cast<int>(depth.v[i]));
        ASSERT_EQ(depthBytes[2 * i], d & 255u) << i;
        ASSERT_EQ(depthBytes[2 * i + 1], (d >> 8) & 255u) << i;
    }
    EXPECT_EQ(depthBytes[0], 0);
    EXPECT_EQ(depthBytes[1], 0);
    // Flow bytes from the read-back flow, and their texture.
    const Image flow = read(field->opticalFlow.getFlowTexture());
    ASSERT_EQ(field->flowPixels.size(), flow.v.size());
    for (size_t i = 0; i < flow.v.size(); ++i) {
        ASSERT_EQ(field->flowPixels[i], flow.v[i]) << i;
        ASSERT_EQ(field->flowBytePixels[i], packFlowByte(flow.v[i])) << i;
    }
    const std::vector<uint8_t> flowBytes = readBytes(field->flowBytesTexture);
    EXPECT_TRUE(std::equal(flowBytes.begin(), flowBytes.end(), field->flowBytePixels.getData()));
    EXPECT_EQ(blocks(field->depthCompressor).size(), 217088u);
    EXPECT_EQ(blocks(field->flowCompressor).size(), 217088u);

    // Without the median the raw results are published.
    field->useMedian = false;
    // A third update with no new set republishes the same pair without the median.
    update();
    expectPublishedMatchReference(1);
}

TEST_F(MotionFieldGL, DepthSplitPacksWholeMillimetresIntoLowAndHighBytes) {
    start();
    deliver();
    update();
    // 4500 = 17 × 256 + 148; 1234.9 truncates to 1234 = 4 × 256 + 210; 20000 = 78 × 256 + 32;
    // 65535 gives 255 and 255. The values fill the first eight texels of a zeroed 512 × 424 depth
    // image, and depthSplitPass runs without an update.
    const float values[] = {4500.f, 0.f, 255.f, 256.f, 1234.9f, 65535.f, 20000.f, 1.f};
    std::vector<float> depth(512 * 424, 0.f);
    for (size_t i = 0; i < std::size(values); ++i) depth[i] = values[i];
    field->kinect->depthTexture.loadData(depth.data(), 512, 424, GL_RED);
    field->depthSplitPass();
    const std::vector<uint8_t> bytes = readBytes(field->depthBytesTexture);
    const uint8_t expected[][2] = {{148, 17}, {0, 0}, {255, 0}, {0, 1}, {210, 4}, {255, 255}, {32, 78}, {1, 0}};
    for (size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(bytes[2 * i], expected[i][0]) << values[i];
        EXPECT_EQ(bytes[2 * i + 1], expected[i][1]) << values[i];
    }
}

TEST_F(MotionFieldGL, WithoutANewFrameTheLastFrameFillsBothSlotsAndNothingMoves) {
    start();
    raiseSensor();
    deliver();
    update();
    update();  // no new set: the same infrared and depth enter both slots
    // Identical frames give zero flow, hence zero velocity everywhere.
    const Image flow = read(field->opticalFlow.getFlowTexture());
    EXPECT_TRUE(allZero(flow));
    const Image velocity = read(field->velocityFbo.getTexture());
    for (size_t i = 0; i < velocity.v.size(); i += 4)
        ASSERT_TRUE(velocity.v[i] == 0.f && velocity.v[i + 1] == 0.f && velocity.v[i + 2] == 0.f) << i / 4;
    expectPublishedMatchReference(3);
}

// With Update on New Frame and no new set, the flow, byte textures and compressed blocks must stay
// as they were. A changed position must still shift the published positions by exactly the offset.
TEST_F(MotionFieldGL, UpdateOnNewFrameSkipsTheFlowStageButNotThePoseOrThe3dPass) {
    startWithTwoFrames();
    field->updateOnNewFrame = true;
    // Raw results: the median could pick another of two equal velocities once the pose moved.
    field->useMedian = false;
    update();
    const std::vector<uint8_t> depthBlocks = blocks(field->depthCompressor), flowBlocks = blocks(field->flowCompressor);
    const Image flow = read(field->opticalFlow.getFlowTexture());
    const Image depthBytes = read(field->depthBytesTexture);
    const int current = field->opticalFlow.current;
    const Image position = read(field->positionFbo.getTexture());

    // A changed Position moves the published positions at the next update, without a new frame.
    field->position = ofVec3f(0.5f, 1.5f, -0.25f);
    update();
    EXPECT_EQ(field->opticalFlow.current, current);
    EXPECT_EQ(read(field->opticalFlow.getFlowTexture()).v, flow.v);
    EXPECT_EQ(read(field->depthBytesTexture).v, depthBytes.v);
    EXPECT_EQ(blocks(field->depthCompressor), depthBlocks);
    EXPECT_EQ(blocks(field->flowCompressor), flowBlocks);
    const Image moved = read(field->positionFbo.getTexture());
    int shifted = 0;
    for (size_t i = 0; i < moved.v.size(); i += 4) {
        if (position.v[i + 2] == 0.f) continue;  // rejected before
        if (moved.v[i + 2] == 0.f) continue;     // rejected now (the box moved relative to the scene)
        ++shifted;
        // Two half floats below 8 m, each within 2^-9 of its value.
        ASSERT_NEAR(moved.v[i] - position.v[i], 0.5f, 4e-3f) << i / 4;
        ASSERT_NEAR(moved.v[i + 1] - position.v[i + 1], 0.f, 4e-3f) << i / 4;
        ASSERT_NEAR(moved.v[i + 2] - position.v[i + 2], -0.25f, 4e-3f) << i / 4;
    }
    // More than a thousand texels kept both before and after the move.
    EXPECT_GT(shifted, 1000);
    expectPublishedMatchReference(3);

    // A new frame runs the flow stage again.
    deliver();
    // With a new set the flow stage runs and swaps the flow's current index.
    update();
    EXPECT_NE(field->opticalFlow.current, current);
    EXPECT_NE(blocks(field->depthCompressor), depthBlocks);
}

// Hold keeps the depth pair, byte textures and blocks even though a new set was taken. Changing
// iterations and half window then recomputes only the flow, so the velocities differ.
TEST_F(MotionFieldGL, HoldRecomputesTheFlowOnlyAndVelocitiesFollowTheIterations) {
    startWithTwoFrames();
    const std::vector<uint8_t> depthBlocks = blocks(field->depthCompressor), flowBlocks = blocks(field->flowCompressor);
    const Image depthBytes = read(field->depthBytesTexture), flowBytes = read(field->flowBytesTexture);
    const Image previous = read(field->depthTextures[field->previousDepth]);
    const Image current = read(field->depthTextures[field->currentDepth]);
    const Image velocity = read(field->velocityTexture);

    deliver();  // a new set is there, and taken by the wrapper, but the held pair stays
    field->opticalFlow.iterations = 1;
    field->opticalFlow.halfWindow = 2;
    update(true);
    EXPECT_EQ(blocks(field->depthCompressor), depthBlocks);
    EXPECT_EQ(blocks(field->flowCompressor), flowBlocks);
    EXPECT_EQ(read(field->depthBytesTexture).v, depthBytes.v);
    EXPECT_EQ(read(field->flowBytesTexture).v, flowBytes.v);
    EXPECT_EQ(read(field->depthTextures[field->previousDepth]).v, previous.v);
    EXPECT_EQ(read(field->depthTextures[field->currentDepth]).v, current.v);
    EXPECT_NE(read(field->velocityTexture).v, velocity.v);
    expectPublishedMatchReference(3);
}

// No set is delivered. Neither an update with Update on New Frame nor a hold may compute anything,
// yet the outputs exist and publish zeros.
TEST_F(MotionFieldGL, BeforeTheFirstFlowNothingIsComputedAndZerosArePublished) {
    plug(kSerial, Scene::Moving);
    // Update on New Frame with no frame yet, and hold before the first flow.
    field = make(0);
    field->updateOnNewFrame = true;
    update();
    update(true);
    field->updateOnNewFrame = false;
    update(true);
    EXPECT_FALSE(field->opticalFlow.getFlowTexture().isAllocated());
    EXPECT_NE(field->positionOutput, nullptr);
    EXPECT_NE(field->velocityOutput, nullptr);
    EXPECT_TRUE(allZero(read(field->positionFbo.getTexture())));
    EXPECT_TRUE(allZero(read(field->velocityFbo.getTexture())));
    EXPECT_TRUE(allZero(read(field->positionTexture)));
    EXPECT_TRUE(allZero(read(field->velocityTexture)));
}

// With maxLevel 0 no flow texture exists. The flow bytes are all 128, which packFlowByte gives for
// zero motion, and both compressors still produce full-size output.
TEST_F(MotionFieldGL, MaxLevelBelowOneGivesNoFlowZeroMotionBytesAndNoResults) {
    start();
    field->opticalFlow.maxLevel = 0;
    deliver();
    update();
    EXPECT_FALSE(field->opticalFlow.getFlowTexture().isAllocated());
    ASSERT_TRUE(field->flowBytePixels.isAllocated());
    EXPECT_TRUE(std::all_of(field->flowBytePixels.getData(), field->flowBytePixels.getData() + field->flowBytePixels.size(),
                            [](uint8_t b) { return b == 128; }));
    EXPECT_TRUE(allZero(read(field->positionFbo.getTexture())));
    EXPECT_TRUE(allZero(read(field->velocityFbo.getTexture())));
    EXPECT_EQ(blocks(field->flowCompressor).size(), 217088u);
}

// A 600 × 500 flow differs from the size the object holds. readAndPackFlow must keep the stored
// size with all zeros, and posVel3dPass must refuse it.
TEST_F(MotionFieldGL, ReadbackNeverTakesAFlowOfAnotherSize) {
    start();
    deliver();
    update();
    Image big(600, 500, 2, 3.f);
    const ofTexture other = flowtest::makeTexture(big, GL_RG16F);
    const size_t size = field->flowPixels.size();
    field->readAndPackFlow(other);
    EXPECT_EQ(field->flowPixels.size(), size);
    EXPECT_TRUE(std::all_of(field->flowPixels.getData(), field->flowPixels.getData() + size, [](float v) { return v == 0.f; }));
    EXPECT_FALSE(field->posVel3dPass(other));
}

TEST_F(MotionFieldGL, CounterSceneHandsOverOnlyTheNewestSet) {
    // In the counter scene every texel of a set's depth equals its sequence number, so set 3 reads
    // 3 everywhere, byte pair 3 and 0.
    start(Scene::Counter);
    deliver(3);  // sets 1, 2 and 3 before one update: only 3 is taken
    update();
    const Image current = read(field->depthTextures[field->currentDepth]);
    EXPECT_TRUE(std::all_of(current.v.begin(), current.v.end(), [](float v) { return v == 3.f; }));
    const std::vector<uint8_t> bytes = readBytes(field->depthBytesTexture);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], 0);
    // The set loaded at setup (zeros) is the previous frame: no depth, everything rejected.
    EXPECT_TRUE(allZero(read(field->depthTextures[field->previousDepth])));
    const Image position = read(field->positionFbo.getTexture());
    for (size_t i = 0; i < position.v.size(); i += 4) ASSERT_EQ(position.v[i + 2], 0.f);
    // Set 4 becomes current, and set 3 moves to the previous slot.
    deliver(1);
    update();
    const Image next = read(field->depthTextures[field->currentDepth]);
    EXPECT_TRUE(std::all_of(next.v.begin(), next.v.end(), [](float v) { return v == 4.f; }));
    EXPECT_EQ(read(field->depthTextures[field->previousDepth]).v, current.v);
}

// The plate slides sideways by kPlateStepPixels per set at kPlateDepthMm: its velocity in the
// world (identity rotation) is +x by step × depth / focal metres per frame pair.
TEST_F(MotionFieldGL, ThePlatesVelocityHasTheSignAndSizeOfItsSidewaysMotion) {
    startWithTwoFrames();
    const double focal = MovingScene::focalPixels(424);
    const double depth = MovingScene::kPlateDepthMm / 1000.0;
    const double expected = MovingScene::kPlateStepPixels * depth / focal;  // ≈ 0.0109 m
    // Tolerance: a flow error of 0.1 pixel on the textured plate, which the Lucas-Kanade flow
    // stays within for an exact whole-pixel shift, is 0.1 × depth / focal ≈ 5.4e-4 m; half-float
    // storage adds 1e-5.
    const double tolerance = 0.1 * depth / focal + 1e-5;

    // Pixels well inside the plate in the previous frame (set 1: centre 100 pixels left).
    const int centre = 256 + MovingScene::plateOffsetPixels(1);
    // Plate half width in pixels: half width in metres over depth, times focal.
    const double halfWidth = MovingScene::kPlateHalfWidthMm / 1000.0 / depth * focal;
    const int margin = 12;
    const Image velocity = read(field->velocityFbo.getTexture());
    std::vector<double> vx, vy, vz;
    int total = 0;
    // The sampled square is inset 12 pixels from the plate's edges, leaving out pixels whose flow
    // mixes plate and background.
    for (int y = 212 - static_cast<int>(halfWidth) + margin; y <= 212 + static_cast<int>(halfWidth) - margin; ++y) {
        for (int x = centre - static_cast<int>(halfWidth) + margin; x <= centre + static_cast<int>(halfWidth) - margin; ++x) {
            ++total;
            if (velocity.at(x, y, 0) == 0.f && velocity.at(x, y, 1) == 0.f && velocity.at(x, y, 2) == 0.f) continue;
            vx.push_back(velocity.at(x, y, 0));
            vy.push_back(velocity.at(x, y, 1));
            vz.push_back(velocity.at(x, y, 2));
        }
    }
    ASSERT_GT(total, 1000);
    // At least nine in ten sampled pixels must be kept.
    EXPECT_GT(vx.size(), static_cast<size_t>(total) * 9 / 10);
    // The median of a copy resists the few outliers left near edges.
    const auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    ASSERT_FALSE(vx.empty());
    EXPECT_NEAR(median(vx), expected, tolerance);
    EXPECT_NEAR(median(vy), 0.0, tolerance);
    EXPECT_NEAR(median(vz), 0.0, tolerance);
}

}  // namespace
