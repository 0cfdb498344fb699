// The capture wrapper's textures: zero before the first set, the newest set uploaded by update,
// unchanged by an update without a new set.
#include "ofxLibFreenect2.h"

#include "test_support.h"

#include <libfreenect2/logger.h>
#include <libfreenect2/virtual_bus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using libfreenect2::Scene;
using libfreenect2::VirtualBus;
using libfreenect2::VirtualSensor;

namespace {

// The serial the sensor is plugged under and the wrapper is opened with; the test only needs the
// two to match.
const std::string kSerial = "300000000001";

using testsupport::eventually;


// Reads a texture back into float pixels and flattens them, so a whole texture can be compared
// against the vectors that expected() fills; both textures are single-channel, which the channel
// check confirms.
std::vector<float> readBack(const ofTexture& texture) {
    ofFloatPixels pixels;
    EXPECT_TRUE(texture.readToPixels(pixels));
    EXPECT_EQ(pixels.getNumChannels(), 1u);
    return std::vector<float>(pixels.getData(), pixels.getData() + pixels.size());
}

// The moving scene as the sensor renders it with the wrapper's depth range.
void expected(uint32_t sequence, std::vector<float>& ir, std::vector<float>& depth) {
    // Both vectors are resized and zeroed before rendering, so one pair of vectors can be reused
    // from set to set, as the upload test does for set 4.
    ir.assign(512 * 424, 0.0f);
    depth.assign(512 * 424, 0.0f);
    libfreenect2::SceneRenderer renderer(Scene::Moving);
    // The range 500 to 20000 is the wrapper's MinDepth of 0.5 and MaxDepth of 20 multiplied by
    // 1000.
    renderer.render(sequence, 512, 424, ir.data(), depth.data(), 500.0f, 20000.0f);
}

class WrapperGL : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test here reads textures back, so without a GL context the whole fixture stops at
        // this point.
        ASSERT_TRUE(testsupport::haveGLContext());
        bus.clear();
        // Clears the library's global logger so that each wrapper built here installs its own.
        libfreenect2::setGlobalLogger(nullptr);
        VirtualSensor s;
        s.serial = kSerial;
        s.scene = Scene::Moving;
        // With a rate of zero, the tests drive every set through bus.trigger, one set per call.
        s.framesPerSecond = 0.0;
        ASSERT_TRUE(bus.plug(s));
        // captureOutput keeps the wrapper's opening notices out of the test output; the wrapper
        // uses pipeline type 3.
        testsupport::captureOutput([&] { kinect = std::make_unique<ofxLibFreenect2>(kSerial, 3); });
    }
    void TearDown() override {
        // The wrapper is destroyed first, so its thread stops and its device closes while the
        // sensor is still on the bus.
        kinect.reset();
        bus.clear();
    }
    // Passes sets first..last through the hand-over slot.
    void handOverUpTo(uint32_t first, uint32_t last) {
        for (uint32_t s = first; s <= last; ++s) {
            ASSERT_TRUE(bus.trigger(kSerial));
            // The loop waits for the hand-over count to reach s before triggering again, so every
            // set passes through the slot before the next one replaces it. With sets 1 to 3 handed
            // over, the count reads 3 when triggering set 4.
            ASSERT_TRUE(eventually([&] { return kinect->getNumFramesHandedOver() == s; })) << s;
        }
    }
    VirtualBus& bus = VirtualBus::instance();
    std::unique_ptr<ofxLibFreenect2> kinect;
};

}  // namespace

TEST_F(WrapperGL, TexturesAreFloatRedTexturesOfTheFrameSizeAndStartAtZero) {
    // Depth and infrared must both be allocated before the first update, at the 512 × 424 frame
    // size, as 32-bit float red textures, and filled with zeros.
    for (const ofTexture* texture : {&kinect->depthTexture, &kinect->irTexture}) {
        ASSERT_TRUE(texture->isAllocated());
        EXPECT_EQ(texture->getWidth(), 512.0f);
        EXPECT_EQ(texture->getHeight(), 424.0f);
        EXPECT_EQ(texture->getTextureData().glInternalFormat, GL_R32F);
        EXPECT_EQ(texture->getTextureData().textureTarget, static_cast<GLenum>(GL_TEXTURE_2D));
        EXPECT_EQ(readBack(*texture), std::vector<float>(512 * 424, 0.0f));
    }
    // The infrared texture shows its one channel in red, green and blue.
    GLint green = 0, blue = 0;
    // The swizzle state belongs to the bound texture, so the infrared texture is bound while it is
    // read, and binding 0 afterwards leaves no texture bound.
    glBindTexture(GL_TEXTURE_2D, kinect->irTexture.getTextureData().textureID);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, &green);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, &blue);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(green, GL_RED);
    EXPECT_EQ(blue, GL_RED);

    // An update before any set arrives reports nothing new and leaves the textures at zero.
    kinect->update();
    EXPECT_FALSE(kinect->isFrameNew());
    EXPECT_EQ(readBack(kinect->depthTexture), std::vector<float>(512 * 424, 0.0f));
}

TEST_F(WrapperGL, UpdateUploadsTheNewestSetAndLeavesTexturesAloneWithoutOne) {
    handOverUpTo(1, 1);
    kinect->update();
    ASSERT_TRUE(kinect->isFrameNew());
    std::vector<float> ir, depth;
    expected(1, ir, depth);
    EXPECT_EQ(readBack(kinect->depthTexture), depth);
    EXPECT_EQ(readBack(kinect->irTexture), ir);

    // An update with no new set leaves the textures holding set 1.
    kinect->update();
    EXPECT_FALSE(kinect->isFrameNew());
    EXPECT_EQ(readBack(kinect->depthTexture), depth);
    EXPECT_EQ(readBack(kinect->irTexture), ir);

    // Sets 2 to 4 arrive between two updates: only set 4 reaches the textures.
    handOverUpTo(2, 4);
    kinect->update();
    ASSERT_TRUE(kinect->isFrameNew());
    // expected() re-zeroes and re-renders into the same vectors, this time for set 4.
    expected(4, ir, depth);
    EXPECT_EQ(readBack(kinect->depthTexture), depth);
    EXPECT_EQ(readBack(kinect->irTexture), ir);
}
