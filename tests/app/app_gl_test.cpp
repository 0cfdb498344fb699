// The application object in the test's own process and GL context, frame by frame: its sensor
// records and panels, the outputs made and released as the base parameters change, the keys.
#include "SpoutReceiver.h"
#include "latest_server.h"
#include "libfreenect2/virtual_bus.h"
#include "ofApp.h"
#include "ofFileUtils.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

using apptest::LatestServer;
using namespace std::chrono_literals;

const std::string kFirst = "000000000031", kSecond = "000000000032";

bool senderExists(const std::string& name) {
    SpoutReceiver receiver;
    return receiver.open(name);
}

// One application with two sensors for the whole suite: set-up compiles every program of each
// sensor, which is what costs on a software renderer.
class App : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new testsupport::TempDir;
        ofSetDataPathRoot(dir->path() + "/");
        // A stored "Devices" element is not read: every sensor still starts shown.
        testsupport::writeFile(dir->file("base-settings.xml"),
                               "<UnknownName><Devices><K" + kFirst + ">0</K" + kFirst + "></Devices></UnknownName>");
        libfreenect2::VirtualBus::instance().configure(kFirst + "," + kSecond);
        app = new ofApp;
        testsupport::captureOutput([] { app->setup(); });
        // Nothing here looks at the drawing or at the flow: the lightest pipeline on a software
        // renderer keeps each frame short.
        for (auto& device : app->devices) {
            device.flow->pointCloud = false;
            device.flow->velocityMap = false;
            device.flow->opticalFlow.maxLevel = 1;
            device.flow->opticalFlow.iterations = 1;
        }
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
        libfreenect2::VirtualBus::instance().clear();
        delete dir;
    }
    void TearDown() override {
        app->useSpout = false;
        app->useGrpc = false;
        app->topView = false;
        frames(1);
    }

    static void frames(int n) {
        for (int i = 0; i < n; ++i) {
            app->update();
            app->draw();
        }
    }

    static testsupport::TempDir* dir;
    static ofApp* app;
};

testsupport::TempDir* App::dir = nullptr;
ofApp* App::app = nullptr;

TEST_F(App, OneRecordPerSensorInEnumerationOrderWithItsToggleInDevices) {
    ASSERT_EQ(app->devices.size(), 2u);
    EXPECT_EQ(app->devices[0].flow->getSerial(), kFirst);
    EXPECT_EQ(app->devices[1].flow->getSerial(), kSecond);
    ofParameterGroup& base = app->panel.getParameters();
    ASSERT_EQ(base.size(), 12u);
    EXPECT_EQ(base.getName(), "");
    const char* names[] = {"Half Fps", "Spout", "Grpc",          "Host",    "Port",    "Box Size",
                           "Clip",     "Top View", "Top Point Size", "Orth. W", "Orth. H"};
    for (size_t i = 0; i < 11; ++i) EXPECT_EQ(base[i].getName(), names[i]);
    ofParameterGroup* devices = base.getGroupPtr("Devices");
    ASSERT_NE(devices, nullptr);
    EXPECT_FALSE(devices->isSerializable());
    ASSERT_EQ(devices->size(), 2u);
    EXPECT_EQ((*devices)[0].getName(), kFirst);
    EXPECT_EQ((*devices)[1].getName(), kSecond);
    EXPECT_TRUE((*devices)[0].isReferenceTo(app->devices[0].enabled));
    EXPECT_TRUE(app->devices[0].enabled.get()) << "the stored Devices element was applied";
    EXPECT_TRUE(app->devices[1].enabled.get());
}

// The sensor panels stand side by side from x 1280; a hidden sensor's panel gives up its place.
TEST_F(App, SensorPanelsFollowTheShownSensors) {
    frames(1);
    EXPECT_EQ(app->devices[0].flow->gui.getX(), 1280.f);
    EXPECT_EQ(app->devices[1].flow->gui.getX(), 1280.f + ofxPanel::kWidth);
    app->devices[0].enabled = false;
    frames(1);
    EXPECT_EQ(app->devices[0].flow->gui.getX(), 1280.f);
    EXPECT_EQ(app->devices[1].flow->gui.getX(), 1280.f);
    app->devices[0].enabled = true;
}

// "Clip" and "Box Size" reach every sensor after its update.
TEST_F(App, ClipAndBoxSizeAreCopiedIntoEverySensor) {
    app->boxSize = ofVec3f(2, 3, 4);
    app->clip = false;
    frames(1);
    for (auto& device : app->devices) {
        EXPECT_EQ(device.flow->boxSize, ofVec3f(2, 3, 4));
        EXPECT_FALSE(device.flow->clip);
    }
    app->boxSize = ofVec3f(8, 5, 8);
    app->clip = true;
    frames(1);
}

// "Spout" on makes both senders of every sensor, off releases them, on again makes new ones.
TEST_F(App, SpoutOffAndOnReleasesAndRemakesTheSenders) {
    app->useSpout = true;
    testsupport::captureOutput([] { frames(1); });
    for (auto& device : app->devices) {
        ASSERT_TRUE(device.positionSender && device.velocitySender);
        EXPECT_TRUE(senderExists(device.flow->getSerial() + "-Position"));
        EXPECT_TRUE(senderExists(device.flow->getSerial() + "-Velocity"));
    }
    std::weak_ptr<SpoutLib::Sender> first = app->devices[0].positionSender;
    app->useSpout = false;
    frames(1);
    for (auto& device : app->devices) {
        EXPECT_FALSE(device.positionSender || device.velocitySender);
        EXPECT_FALSE(senderExists(device.flow->getSerial() + "-Position"));
        EXPECT_FALSE(senderExists(device.flow->getSerial() + "-Velocity"));
    }
    EXPECT_TRUE(first.expired()) << "the record let go of its sender";
    app->useSpout = true;
    testsupport::captureOutput([] { frames(1); });
    EXPECT_TRUE(senderExists(kFirst + "-Position"));
    EXPECT_TRUE(senderExists(kSecond + "-Velocity"));
}

// The top view's sender exists while "Top View" is on; its buffer, once made, is kept. A size
// below the range (0 from a file) makes the smallest top view, with no message every frame.
TEST_F(App, TopViewOffAndOnReleasesAndRemakesItsSender) {
    app->topView = true;
    testsupport::captureOutput([] { frames(1); });
    ASSERT_TRUE(app->topSender);
    EXPECT_TRUE(senderExists("VantrelTopView"));
    EXPECT_EQ(app->topFbo.getWidth(), 320.f);
    app->topView = false;
    frames(1);
    EXPECT_FALSE(app->topSender);
    EXPECT_FALSE(senderExists("VantrelTopView"));
    EXPECT_TRUE(app->topFbo.isAllocated());
    app->topView = true;
    app->orthWidth = 0;
    testsupport::captureOutput([] { frames(1); });
    const auto output = testsupport::captureOutput([] { frames(3); });
    EXPECT_EQ(output.out + output.err, "");
    EXPECT_EQ(app->topFbo.getWidth(), 100.f);
    EXPECT_EQ(app->orthWidth.get(), 0) << "the parameter keeps what was loaded";
    EXPECT_TRUE(senderExists("VantrelTopView"));
    app->orthWidth = 320;
}

// A client's target is fixed when it is made: a new "Port" counts only after "Grpc" off and on.
TEST_F(App, HostAndPortReachTheTransmitOnlyThroughGrpcOffAndOn) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "under the thread sanitizer a full-size call outlasts the client's deadline";
#endif
    LatestServer before, after;
    ASSERT_TRUE(before.isRunning() && after.isRunning());
    app->port = std::to_string(before.port());
    app->useGrpc = true;
    const auto framesUntil = [](const std::function<bool()>& done) {
        return testsupport::eventually(
            [&] {
                frames(1);
                return done();
            },
            30s);
    };
    ASSERT_TRUE(framesUntil([&] { return before.count(kFirst) > 0 && before.count(kSecond) > 0; }));
    auto client = app->devices[0].client;
    ASSERT_TRUE(client);
    app->port = std::to_string(after.port());
    const size_t sent = before.count(kFirst);
    ASSERT_TRUE(framesUntil([&] { return before.count(kFirst) > sent + 2; }));
    EXPECT_EQ(after.count(kFirst), 0u);
    EXPECT_EQ(app->devices[0].client, client);

    app->useGrpc = false;
    frames(1);
    EXPECT_FALSE(app->devices[0].client || app->devices[1].client);
    EXPECT_EQ(client.use_count(), 1);
    client.reset();
    app->useGrpc = true;
    ASSERT_TRUE(framesUntil([&] { return after.count(kFirst) > 0 && after.count(kSecond) > 0; }));
    app->port = std::string("50051");
}

TEST_F(App, KeysWorkInEitherCase) {
    const bool hold = app->holdFlowInput;
    app->keyPressed(' ');
    EXPECT_NE(app->holdFlowInput, hold);
    app->keyPressed(' ');
    EXPECT_EQ(app->holdFlowInput, hold);

    for (const char key : {'s', 'S'}) {
        for (const char* file : {"base-settings.xml", "000000000031-settings.xml", "000000000032-settings.xml"})
            ofFile::removeFile(file);
        testsupport::captureOutput([&] { app->keyPressed(key); });
        for (const char* file : {"base-settings.xml", "000000000031-settings.xml", "000000000032-settings.xml"})
            EXPECT_TRUE(ofFile::doesFileExist(file)) << key << " " << file;
    }
    // The toggles are never stored: the "Devices" element read at set-up comes back as it was
    // (an element the panel does not know), not with the toggles' values.
    const std::string saved = testsupport::readFile(dir->file("base-settings.xml"));
    EXPECT_NE(saved.find("<K" + kFirst + ">0</K" + kFirst + ">"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("<K" + kSecond + ">"), std::string::npos) << saved;
    for (const char key : {'l', 'L'}) {
        testsupport::writeFile(dir->file("base-settings.xml"), "<UnknownName><Half_Fps>1</Half_Fps></UnknownName>");
        testsupport::writeFile(dir->file("000000000032-settings.xml"),
                               "<K000000000032><Intensity>7</Intensity></K000000000032>");
        app->keyPressed(key);
        EXPECT_TRUE(app->halfFps.get()) << key;
        EXPECT_EQ(app->devices[1].flow->intensity.get(), 7.f) << key;
        app->halfFps = false;
        app->devices[1].flow->intensity = 100.f;
    }

    const auto reload = testsupport::captureOutput([] { app->keyPressed(OF_KEY_F5); });
    size_t lines = 0;
    for (size_t at = reload.out.find("load shader\n"); at != std::string::npos; at = reload.out.find("load shader\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << reload.out;
}

// x, y and z put the camera at distance 6 on that axis, looking at the origin.
TEST_F(App, CameraPresetsInEitherCase) {
    struct Preset {
        char key;
        ofVec3f position;
        ofVec3f up;
    };
    const Preset presets[] = {{'x', {6, 0, 0}, {0, 1, 0}}, {'Y', {0, 6, 0}, {0, 0, -1}}, {'z', {0, 0, 6}, {0, 1, 0}},
                              {'X', {6, 0, 0}, {0, 1, 0}}, {'y', {0, 6, 0}, {0, 0, -1}}, {'Z', {0, 0, 6}, {0, 1, 0}}};
    for (const auto& preset : presets) {
        app->keyPressed(preset.key);
        const ofVec3f position = app->cam.getPosition(), look = app->cam.getLookAtDir(), up = app->cam.getUpDir();
        EXPECT_NEAR(position.distance(preset.position), 0.f, 1e-4f) << preset.key;
        EXPECT_NEAR(app->cam.getDistance(), 6.f, 1e-4f) << preset.key;
        EXPECT_NEAR(look.distance(-preset.position / 6.f), 0.f, 1e-4f) << preset.key;
        EXPECT_NEAR(up.distance(preset.up), 0.f, 1e-4f) << preset.key;
    }
}

// No sensor: no record, an empty "Devices" group, and a 3D view with the axes and the box.
TEST(AppWithoutSensors, ShowsTheAxesAndTheBoxAndAnEmptyDevicesGroup) {
    testsupport::TempDir dir;
    ofSetDataPathRoot(dir.path() + "/");
    libfreenect2::VirtualBus::instance().configure("none");
    ofApp app;
    testsupport::captureOutput([&] { app.setup(); });
    for (int i = 0; i < 2; ++i) {
        app.update();
        app.draw();
    }
    EXPECT_TRUE(app.devices.empty());
    ofParameterGroup* devices = app.panel.getParameters().getGroupPtr("Devices");
    ASSERT_NE(devices, nullptr);
    EXPECT_TRUE(devices->empty());

    // Pixels of the 3D view: red, green and blue lines, grey lines, and everything lit.
    struct Counts {
        size_t red = 0, green = 0, blue = 0, grey = 0, lit = 0, all = 0;
    };
    const auto count = [&] {
        ofFloatPixels pixels;
        Counts c;
        if (!app.viewFbo.readToPixels(pixels)) return c;
        const size_t channels = pixels.getNumChannels();
        c.all = pixels.getWidth() * pixels.getHeight();
        for (size_t i = 0; i < c.all; ++i) {
            const float* p = pixels.getData() + i * channels;
            const float r = p[0], g = p[1], b = p[2];
            c.lit += r + g + b > 0.3f;
            c.red += r > 0.5f && g < 0.2f && b < 0.2f;
            c.green += g > 0.5f && r < 0.2f && b < 0.2f;
            c.blue += b > 0.5f && r < 0.2f && g < 0.2f;
            c.grey += r > 0.3f && std::fabs(r - g) < 0.1f && std::fabs(r - b) < 0.1f;
        }
        return c;
    };
    // From (0, 0, 6): the green y axis and the box's outline (whose front edge hides the x axis).
    const Counts front = count();
    ASSERT_EQ(front.all, 1024u * 848u);
    EXPECT_GT(front.green, 50u);
    EXPECT_GT(front.grey, 500u);
    EXPECT_LT(front.lit, front.all / 20) << "more than lines in the view";
    // From above: the red x and the blue z axis.
    app.keyPressed('y');
    app.update();
    const Counts top = count();
    EXPECT_GT(top.red, 50u);
    EXPECT_GT(top.blue, 50u);
    EXPECT_GT(top.grey, 500u);
    ofSetDataPathRoot(ofFilePath::getCurrentExeDir() + "data/");
}

}  // namespace
