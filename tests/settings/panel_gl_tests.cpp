// Panels drawn in the hidden test window, driven by a scripted mouse.
#include "ofAppRunner.h"
#include "ofFileUtils.h"
#include "ofxPanel.h"
#include "settings_groups.h"
#include "test_support.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <functional>
#include <vector>

using testsupport::captureOutput;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Window size in pixels: SetUp resizes the window to it, frame() sets the viewport to it, the
// Screenshot test sizes its frame buffer and pixel array by it, and the header-drag test expects a
// clamped y of kHeight minus the header's height.
constexpr int kWidth = 800, kHeight = 700;

// Each test gets a fresh temporary data directory, a base panel at (10, 10) holding the base
// settings plus a nested "Devices" group, a sensor panel at (300, 10), and the gui's input layer;
// the mouse is scripted through ofxGui's mouse override and only takes effect when frame() draws
// the next pass.
class PanelGL : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no GL call is made without
        // a context.
        ASSERT_TRUE(testsupport::haveGLContext());
        // The previous data root is kept for TearDown; after the switch, both panels' XML files
        // are read and written inside the temporary directory.
        root = ofGetDataPathRoot();
        ofSetDataPathRoot(dir.path() + "/");
        // Every test starts from the same window size, which the header-clamping test relies on
        // through kHeight.
        glfwSetWindowSize(ofGetWindowPtr()->getGLFWWindow(), kWidth, kHeight);
        devices.setName("Devices");
        // The toggle's name "000000000001" is also the key that clickControl looks it up by.
        devices.add(device.set("000000000001", true));
        devices.setSerializable(false);
        // Base panel at (10, 10); the header-drag test expects (70, 160) after a drag of (60, 150)
        // from here.
        base.setup(baseSettings.parameters, "base-settings.xml", 10, 10);
        base.add(devices);
        // The sensor panel starts at x 300, clear of the base panel; the stacking test moves it
        // over the base panel on purpose.
        sensorPanel.setup(sensor.parameters, "K1-settings.xml", 300, 10);
        sensorPanel.setName("K1");
        // frame() calls through this pointer, so a missing input layer stops the test here instead
        // of crashing.
        layer = ofxGui::getInputLayer();
        ASSERT_NE(layer, nullptr);
        // The mouse is parked off the window and released, so no control starts hovered or
        // pressed; three frames are drawn so the panels have been drawn before rect() asks them
        // for control rectangles.
        mouse(-100, -100, false);
        for (int i = 0; i < 3; ++i) frame();
    }
    void TearDown() override {
        // The override is cleared so no later test, including the main-loop test, sees the
        // scripted mouse.
        ofxGui::clearMouseOverride();
        ofSetDataPathRoot(root);
    }

    void mouse(float x, float y, bool down) { ofxGui::setMouseOverride(x, y, down); }

    // One pass draws base first and sensorPanel last, which is the order the stacking test relies
    // on; the clear colour's red of 0.25 is read back as 64 in the Screenshot test.
    void frame() {
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.25f, 0.3f, 0.35f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        layer->beginFrame();
        base.draw();
        sensorPanel.draw();
        layer->endFrame();
    }

    // A missing key records a failure that names the key and returns a default-constructed
    // rectangle, so the test continues.
    ofxPanelRect rect(const ofxPanel& panel, const std::string& key) {
        ofxPanelRect r;
        EXPECT_TRUE(panel.getControlRect(key, r)) << key;
        return r;
    }

    // Press at one point, move to another while held, release there.
    void drag(float x0, float y0, float x1, float y1) {
        mouse(x0, y0, false);
        frame();
        mouse(x0, y0, true);
        frame();
        for (int step = 1; step <= 3; ++step) {
            mouse(x0 + (x1 - x0) * step / 3, y0 + (y1 - y0) * step / 3, true);
            frame();
        }
        mouse(x1, y1, false);
        frame();
        mouse(-100, -100, false);
        frame();
    }
    // A click is a drag of zero length, so press and release land on the same point with the same
    // frames in between.
    void click(float x, float y) { drag(x, y, x, y); }
    void clickControl(const ofxPanel& panel, const std::string& key) {
        const ofxPanelRect r = rect(panel, key);
        // The point is 8 pixels in from the control's left edge, or its middle if it is narrower
        // than 16 pixels, and centred vertically; a 190-wide control is clicked at x + 8, a
        // 10-wide one at x + 5.
        click(r.x + std::min(8.f, r.width / 2), r.y + r.height / 2);
    }

    TempDir dir;
    std::string root;
    BaseSettings baseSettings;
    SensorSettings sensor{"1"};
    ofParameter<bool> device;
    ofParameterGroup devices;
    ofxPanel base, sensorPanel;
    ofInputLayer* layer = nullptr;
};

}  // namespace

TEST_F(PanelGL, ClickOnAToggleFlipsItsParameterThroughTheSetter) {
    int calls = 0;
    // The handle `l` is kept to the end of the test, because a listener ends with its handle.
    auto l = baseSettings.clip.newListener([&](bool&) { ++calls; });
    clickControl(base, "Clip");
    EXPECT_FALSE(baseSettings.clip.get());
    EXPECT_EQ(calls, 1);
    // The second click flips Clip back to true and raises calls to 2; the device click that
    // follows must leave calls at 2, showing it notifies only its own parameter.
    clickControl(base, "Clip");
    EXPECT_TRUE(baseSettings.clip.get());
    // The "Devices" toggle in its nested group works the same way.
    clickControl(base, "000000000001");
    EXPECT_FALSE(device.get());
    EXPECT_EQ(calls, 2);
}

TEST_F(PanelGL, DragsOnSlidersSetValuesWithinTheRange) {
    const ofxPanelRect w = rect(base, "Orth. W");
    // The slider must end within the base panel, which is 200 pixels wide starting at x 10.
    EXPECT_LE(w.x + w.width, 10 + 200.f);
    // Dragging from near the left end to the middle gives a value strictly inside the range, whose
    // ends 100 and 1000 the next two drags reach.
    drag(w.x + 5, w.y + w.height / 2, w.x + w.width / 2, w.y + w.height / 2);
    EXPECT_GT(baseSettings.orthWidth.get(), 100);
    EXPECT_LT(baseSettings.orthWidth.get(), 1000);
    // Dragged past either end: the range's ends, never beyond.
    drag(w.x + w.width / 2, w.y + w.height / 2, w.x + w.width + 300, w.y + w.height / 2);
    EXPECT_EQ(baseSettings.orthWidth.get(), 1000);
    drag(w.x + w.width / 2, w.y + w.height / 2, w.x - 300, w.y + w.height / 2);
    EXPECT_EQ(baseSettings.orthWidth.get(), 100);

    const ofxPanelRect dot = rect(sensorPanel, "Cam Dot");
    drag(dot.x + dot.width / 2, dot.y + dot.height / 2, dot.x + dot.width + 100, dot.y + dot.height / 2);
    EXPECT_FLOAT_EQ(sensor.camDot.get(), 1.f);

    // One of the three sliders of an ofVec3f changes only its component.
    const ofxPanelRect y = rect(base, "Box Size.y");
    drag(y.x + y.width / 2, y.y + y.height / 2, y.x - 100, y.y + y.height / 2);
    EXPECT_EQ(baseSettings.boxSize.get(), ofVec3f(8, -1, 8));

    // A nested group's slider.
    const ofxPanelRect level = rect(sensorPanel, "Max Level");
    // Dragging 50 pixels past the right end stops at the slider's maximum of 10.
    drag(level.x + level.width / 2, level.y + level.height / 2, level.x + level.width + 50, level.y + level.height / 2);
    EXPECT_EQ(sensor.maxLevel.get(), 10);
}

TEST_F(PanelGL, OutOfRangeValuesAreShownAsTheyAre) {
    // These values are set directly and lie outside their ranges; drawing and hovering must not
    // write clamped values back.
    sensor.medianSize = 20;
    baseSettings.orthWidth = 0;
    sensor.position = ofVec3f(50, -50, 0);
    for (int i = 0; i < 3; ++i) frame();
    // Only hovering inside the Median Size control, with the button up.
    mouse(rect(sensorPanel, "Median Size").x + 5, rect(sensorPanel, "Median Size").y + 5, false);
    frame();  // hovering is no change either
    EXPECT_EQ(sensor.medianSize.get(), 20);
    EXPECT_EQ(baseSettings.orthWidth.get(), 0);
    EXPECT_EQ(sensor.position.get(), ofVec3f(50, -50, 0));
}

TEST_F(PanelGL, HeaderIconsLoadAndSaveThePanelsFile) {
    // The file holds a known element and an unknown one, Extra, so the test can check that loading
    // ignores Extra and saving keeps it.
    writeFile(dir.file("K1-settings.xml"), "<K1><Median_Size>7</Median_Size><Extra>x</Extra></K1>");
    const auto loaded = captureOutput([&] { clickControl(sensorPanel, "#load"); });
    // Loading through the icon applies 7 and prints nothing on the error stream.
    EXPECT_EQ(sensor.medianSize.get(), 7);
    EXPECT_EQ(loaded.err, "");
    sensor.medianSize = 5;
    captureOutput([&] { clickControl(base, "#save"); });
    clickControl(sensorPanel, "#save");
    const std::string text = readFile(dir.file("K1-settings.xml"));
    // The saved file keeps the root element, writes the current value 5, keeps Extra in its place
    // and adds the remaining parameters after it, with CRLF line ends and tab indentation.
    EXPECT_EQ(text.rfind("<K1>\r\n\t<Median_Size>5</Median_Size>\r\n\t<Extra>x</Extra>\r\n\t<Intensity>", 0), 0u);
    // The base panel's own save icon wrote its file too; the expected text shows that its root
    // element is UnknownName.
    EXPECT_EQ(readFile(dir.file("base-settings.xml")).rfind("<UnknownName>\r\n\t<Half_Fps>0</Half_Fps>\r\n", 0), 0u);
}

TEST_F(PanelGL, TheHeaderDragsThePanelUntilItIsPlacedAgain) {
    const ofxPanelRect header = rect(base, "#header"), clipBefore = rect(base, "Clip");
    EXPECT_LT(header.x + header.width, rect(base, "#load").x) << "the handle ends before the icons";
    // Down and to the right, still clear of the sensor panel at x 300.
    drag(header.x + 20, header.y + header.height / 2, header.x + 80, header.y + header.height / 2 + 150);
    EXPECT_EQ(base.getX(), 70.f);
    EXPECT_EQ(base.getY(), 160.f);
    // After one more frame the controls are laid out again, shifted by the same (60, 150).
    frame();
    const ofxPanelRect clipAfter = rect(base, "Clip");
    EXPECT_EQ(clipAfter.x - clipBefore.x, 60.f);
    EXPECT_EQ(clipAfter.y - clipBefore.y, 150.f);
    EXPECT_EQ(sensorPanel.getX(), 300.f) << "only the dragged panel moves";
    EXPECT_EQ(sensorPanel.getY(), 10.f);

    // The icons load and save without moving the panel.
    const auto loaded = captureOutput([&] { clickControl(base, "#load"); });
    EXPECT_NE(loaded.err.find("couldn't load"), std::string::npos);
    captureOutput([&] { clickControl(base, "#save"); });
    EXPECT_NE(readFile(dir.file("base-settings.xml")).find("<Half_Fps>"), std::string::npos);
    EXPECT_EQ(base.getX(), 70.f);
    EXPECT_EQ(base.getY(), 160.f);

    // Far past the window's edge: the whole header stays inside it.
    const ofxPanelRect moved = rect(base, "#header");
    // The target lies far left of and below the window, so x is clamped to 0 and y to kHeight
    // minus the header's height, leaving the whole header inside the 700-pixel window.
    drag(moved.x + 20, moved.y + 5, -900, kHeight + 900);
    EXPECT_EQ(base.getX(), 0.f);
    EXPECT_EQ(base.getY(), kHeight - moved.height);

    // Placed again, it stands where it is placed.
    base.setPosition(10, 10);
    frame();
    EXPECT_EQ(rect(base, "Clip").x, clipBefore.x);
    EXPECT_EQ(rect(base, "Clip").y, clipBefore.y);
}

TEST_F(PanelGL, StackingFollowsTheDrawingOrderNotTheLastClick) {
    // At x 100 the sensor panel overlaps the base panel, which spans from 10 to 10 +
    // ofxPanel::kWidth.
    sensorPanel.setPosition(100, 10);  // over the right half of the base panel, drawn after it
    for (int i = 0; i < 2; ++i) frame();
    // Clip sits left of x 100, where only the base panel lies, so that click reaches the base
    // panel.
    clickControl(base, "Clip");  // a click into the panel drawn first
    EXPECT_FALSE(baseSettings.clip.get());
    // The base values are snapshotted after that click, so the comparison at the end only covers
    // the click on the overlap.
    std::vector<std::string> baseValues;
    for (const auto& p : baseSettings.parameters) baseValues.push_back(p->toString());
    const ofxPanelRect toggle = rect(sensorPanel, "Point Cloud");
    // These two asserts place the click point inside the area both panels cover.
    ASSERT_GT(toggle.x + 8, 100.f);
    ASSERT_LT(toggle.x + 8, 10.f + ofxPanel::kWidth) << "the point lies where both panels are";
    clickControl(sensorPanel, "Point Cloud");
    EXPECT_FALSE(sensor.pointCloud.get()) << "the panel drawn last stays on top";
    std::vector<std::string> after;
    for (const auto& p : baseSettings.parameters) after.push_back(p->toString());
    // Unchanged base values show that the click on the overlap reached only the sensor panel.
    EXPECT_EQ(after, baseValues);
}

TEST_F(PanelGL, MouseGoesToPanelsAndKeysToTheApplication) {
    const ofxPanelRect r = rect(base, "Clip");
    // Each mouse state is checked only after two frames have been drawn with it.
    mouse(r.x + 2, r.y + 2, false);
    frame();
    frame();
    EXPECT_TRUE(layer->capturesMouse());
    EXPECT_FALSE(layer->capturesKeyboard());
    // At (700, 650) there is no panel, so neither mouse nor keys are captured.
    mouse(700, 650, false);
    frame();
    frame();
    EXPECT_FALSE(layer->capturesMouse());
    EXPECT_FALSE(layer->capturesKeyboard());
    // While a slider is held the panel is using the input: keys stay with it until release.
    const ofxPanelRect w = rect(base, "Orth. W");
    mouse(w.x + w.width / 2, w.y + w.height / 2, false);
    frame();
    // The press lands on the middle of the Orth. W slider and is held over two frames.
    mouse(w.x + w.width / 2, w.y + w.height / 2, true);
    frame();
    frame();
    EXPECT_TRUE(layer->capturesKeyboard());
    EXPECT_TRUE(layer->capturesMouse());
    // After the release away from the panel, keyboard capture ends.
    mouse(700, 650, false);
    frame();
    frame();
    EXPECT_FALSE(layer->capturesKeyboard());
}

TEST_F(PanelGL, DrawingRestoresTheGLStateItTouched) {
    // A caller's program, textures, buffers and pipeline state, all unlike the panels' own.
    const auto compile = [](GLenum stage, const char* source) {
        GLuint shader = glCreateShader(stage);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    };
    GLuint vs = compile(GL_VERTEX_SHADER, "#version 430 core\nvoid main() { gl_Position = vec4(0.0); }\n");
    GLuint fs = compile(GL_FRAGMENT_SHADER, "#version 430 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_TRUE(linked);
    GLuint vao = 0, buffer = 0, textures[2] = {};
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &buffer);
    glGenTextures(2, textures);
    glUseProgram(program);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    // The blend factors in effect before the test are saved so the cleanup can put them back.
    GLint blendSrc = 0, blendDst = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrc);
    glGetIntegerv(GL_BLEND_DST_RGB, &blendDst);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glEnable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    // The scissor box and viewport get values the panels would not use, and the scissor test is
    // left disabled, so each can be compared afterwards.
    glScissor(1, 2, 30, 40);
    glViewport(3, 4, 50, 60);
    // One panel pass with the caller's state in place, without frame(), which would reset the
    // viewport.
    layer->beginFrame();
    base.draw();
    sensorPanel.draw();
    layer->endFrame();
    const auto integer = [](GLenum name) {
        GLint v = 0;
        glGetIntegerv(name, &v);
        return v;
    };
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), static_cast<GLint>(program));
    EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(vao));
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer));
    // The active unit must still be 3, and unit 0 must still hold its own texture, checked after
    // switching to it.
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[1]));
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[0]));
    EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_ONE);
    EXPECT_EQ(integer(GL_BLEND_DST_RGB), GL_ZERO);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    GLint viewport[4] = {}, scissor[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[3], 60);
    EXPECT_EQ(scissor[1], 2);
    EXPECT_EQ(scissor[2], 30);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The test restores GL defaults and deletes its objects so later tests in the same context
    // start from the usual state.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBlendFunc(static_cast<GLenum>(blendSrc), static_cast<GLenum>(blendDst));
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(2, textures);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
}

// Both panels with every kind of control, saved as a picture beside the build.
TEST_F(PanelGL, Screenshot) {
    baseSettings.host = "127.0.0.1";
    sensor.medianSize = 20;  // out of range, shown as it is
    // A hidden window's back buffer may not be readable: the panels draw into a frame buffer.
    GLuint fbo = 0, colour = 0;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    for (int i = 0; i < 3; ++i) frame();
    // Four bytes per pixel: 800 × 700 × 4 = 2,240,000 bytes.
    std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    // An alignment of 1 packs rows with no padding, matching the stride of kWidth * 4 given to the
    // PNG writer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The frame buffer is unbound and deleted before the error check, so failures there are caught
    // too.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &colour);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The panel's background differs from the clear colour; outside it, the clear colour.
    const auto at = [&](int x, int yTop) { return &pixels[(static_cast<size_t>(kHeight - 1 - yTop) * kWidth + x) * 4]; };
    // (100, 40) lies inside the base panel and (700, 650) outside both panels, so their blue bytes
    // must differ.
    EXPECT_NE(at(100, 40)[2], at(700, 650)[2]);
    // The clear red of 0.25 becomes 0.25 × 255 = 63.75, stored as 64.
    EXPECT_EQ(at(700, 650)[0], 64);
    EXPECT_GT(base.getHeight(), 200.f);
    const std::string out = std::string(VANTREL_SCREENSHOT_DIR) + "/panel.png";
    // Flipping on write puts the bottom-first rows back with the top row first in the PNG.
    stbi_flip_vertically_on_write(1);
    EXPECT_NE(stbi_write_png(out.c_str(), kWidth, kHeight, 4, pixels.data(), kWidth * 4), 0);
}

namespace {

// An application whose panel is drawn by the kit's own main loop.
class PanelApp : public ofBaseApp {
public:
    BaseSettings settings;
    ofxPanel panel;
    int frames = 0;
    bool capturedKeys = true;
    void setup() override { panel.setup(settings.parameters, "base-settings.xml", 1280, 450); }
    void draw() override {
        panel.draw();
        // This is read after each draw; with no control held it should be false.
        capturedKeys = ofxGui::getInputLayer()->capturesKeyboard();
        // The fourth draw asks the loop to end, so ofRunApp returns after exactly four frames.
        if (++frames == 4) ofExit();
    }
};

}  // namespace

TEST(PanelLoop, TheMainLoopBeginsAndEndsThePanelsFrames) {
    auto app = std::make_shared<PanelApp>();
    // The test main owns the window; the loop borrows it.
    std::shared_ptr<ofAppGLFWWindow> window(ofGetWindowPtr(), [](ofAppGLFWWindow*) {});
    ofSetFrameRate(0);
    // ofRunApp returns 0 after ofExit ends the loop.
    EXPECT_EQ(ofRunApp(window, app), 0);
    EXPECT_EQ(app->frames, 4);
    EXPECT_GT(app->panel.getHeight(), 200.f);  // drawn, so the loop had begun a panels' frame
    EXPECT_FALSE(app->capturedKeys);
}
