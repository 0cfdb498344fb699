// The kit's main loop around an application: what happens to the application's GL objects when
// the loop ends, and the block copies that the application hands to its transmit clients.
#include "apptransmit.h"
#include "ofAppRunner.h"
#include "ofBufferObject.h"
#include "ofTexture.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <numeric>

namespace {

struct Teardown {
    GLuint texture = 0;
    bool contextCurrent = false;
    bool destroyed = false;
    int escapeSeen = 0;
};

// Owns a texture; its destructor notes whether the texture's context was current.
class TextureApp : public ofBaseApp {
public:
    TextureApp(Teardown& teardown, bool closeWindow, bool dropContext = false)
        : teardown_(teardown), closeWindow_(closeWindow), dropContext_(dropContext) {}
    ~TextureApp() override {
        teardown_.contextCurrent = ofIsGLContextCurrent();
        teardown_.destroyed = true;
    }
    void setup() override {
        texture_.allocate(8, 8, GL_RGBA8);
        teardown_.texture = texture_.getTextureData().textureID;
    }
    void update() override {
        if (++frames_ < 3) return;
        // Something in the frame left no context current (another window's code, a library).
        if (dropContext_) glfwMakeContextCurrent(nullptr);
        if (closeWindow_)
            glfwSetWindowShouldClose(ofGetWindowPtr()->getGLFWWindow(), GLFW_TRUE);  // as the window's close button does
        else
            ofExit(0);
    }

private:
    Teardown& teardown_;
    bool closeWindow_;
    bool dropContext_;
    int frames_ = 0;
    ofTexture texture_;
};

class KitLoop : public ::testing::TestWithParam<bool> {
protected:
    void TearDown() override {
        GLFWwindow* w = ofGetWindowPtr()->getGLFWWindow();
        glfwSetWindowShouldClose(w, GLFW_FALSE);
        ofGetWindowPtr()->makeCurrent();
    }
};

// Closing the window and ofExit both end the loop; either way the application's GL objects are
// deleted in their context, which is still there afterwards.
TEST_P(KitLoop, EndOfLoopReleasesTheApplicationWhileItsContextIsCurrent) {
    Teardown teardown;
    auto app = std::make_shared<TextureApp>(teardown, GetParam());
    std::shared_ptr<ofAppGLFWWindow> window(ofGetWindowPtr(), [](ofAppGLFWWindow*) {});
    ofRunApp(window, app);
    EXPECT_FALSE(teardown.destroyed) << "the caller still holds the application";
    ASSERT_NE(teardown.texture, 0u);
    app.reset();
    ASSERT_TRUE(teardown.destroyed);
    EXPECT_TRUE(teardown.contextCurrent);
    ASSERT_TRUE(ofIsGLContextCurrent());
    EXPECT_EQ(glIsTexture(teardown.texture), GL_FALSE) << "the texture was left behind";
}

// Whatever the frame left current, the kit makes the window's context current again before the
// application can be released.
TEST_F(KitLoop, ClosedWindowGetsItsContextBackForTheRelease) {
    Teardown teardown;
    auto app = std::make_shared<TextureApp>(teardown, true, true);
    std::shared_ptr<ofAppGLFWWindow> window(ofGetWindowPtr(), [](ofAppGLFWWindow*) {});
    ofRunApp(window, app);
    app.reset();
    ASSERT_TRUE(teardown.destroyed);
    EXPECT_TRUE(teardown.contextCurrent);
    ASSERT_TRUE(ofIsGLContextCurrent());
    EXPECT_EQ(glIsTexture(teardown.texture), GL_FALSE) << "the texture was left behind";
}

INSTANTIATE_TEST_SUITE_P(WindowClosedOrExit, KitLoop, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WindowClosed" : "Exit"; });

// Records the viewport that draw starts with, after the window has been made smaller.
class ResizeApp : public ofBaseApp {
public:
    void update() override {
        if (frames_++ == 0) glfwSetWindowSize(ofGetWindowPtr()->getGLFWWindow(), 300, 200);
        if (ofGetWidth() == 300 && ofGetHeight() == 200) ++resizedFrames_;
        if (resizedFrames_ >= 2 || frames_ > 200) ofExit(0);
    }
    void draw() override { glGetIntegerv(GL_VIEWPORT, viewport.data()); }
    std::array<GLint, 4> viewport{};

private:
    int frames_ = 0;
    int resizedFrames_ = 0;
};

// Draw works in the window's screen coordinates: after a resize its viewport is the whole window
// as it is now, not the size the window was made with.
TEST(KitLoopDraw, StartsOnTheWholeWindowAfterAResize) {
    ofAppGLFWWindow* w = ofGetWindowPtr();
    const int width = w->getWidth(), height = w->getHeight();
    auto app = std::make_shared<ResizeApp>();
    std::shared_ptr<ofAppGLFWWindow> window(w, [](ofAppGLFWWindow*) {});
    ofRunApp(window, app);
    const bool resized = w->getWidth() == 300 && w->getHeight() == 200;
    glfwSetWindowSize(w->getGLFWWindow(), width, height);
    for (int i = 0; i < 100 && (w->getWidth() != width || w->getHeight() != height); ++i) glfwPollEvents();
    glViewport(0, 0, width, height);
    ASSERT_TRUE(resized) << "the display kept the window's size";
    EXPECT_EQ(app->viewport, (std::array<GLint, 4>{0, 0, 300, 200}));
}

TEST(BlockCopy, CopiesTheWholeBuffer) {
    std::vector<uint8_t> bytes(100, 0u);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    ofBufferObject buffer;
    buffer.allocate(bytes.size(), bytes.data(), GL_STREAM_READ);
    std::vector<uint8_t> copy{1, 2, 3};
    EXPECT_TRUE(copyBlockBuffer(buffer, copy));
    EXPECT_EQ(copy, bytes);
}

TEST(BlockCopy, UnallocatedBufferGivesNoBytes) {
    ofBufferObject buffer;
    std::vector<uint8_t> copy{1, 2, 3};
    EXPECT_FALSE(copyBlockBuffer(buffer, copy));
    EXPECT_TRUE(copy.empty());
}

// A mapping that yields no pointer (here: the buffer is mapped already) copies nothing: the
// vector stays empty rather than holding the buffer's size in zeros, or reading through null.
TEST(BlockCopy, FailedMappingLeavesTheVectorEmpty) {
    std::vector<uint8_t> bytes(64, 7u);
    ofBufferObject buffer;
    buffer.allocate(bytes.size(), bytes.data(), GL_STREAM_READ);
    ASSERT_NE(buffer.map(GL_READ_ONLY), nullptr);
    std::vector<uint8_t> copy;
    EXPECT_FALSE(copyBlockBuffer(buffer, copy));
    EXPECT_TRUE(copy.empty());
    buffer.unmap();
    while (glGetError() != GL_NO_ERROR) {
    }
    EXPECT_TRUE(copyBlockBuffer(buffer, copy));
    EXPECT_EQ(copy, bytes);
}

}  // namespace
