/*
 * Runs a kit application in a single GLFW window with an OpenGL context loaded through GLEW. A
 * file-local LoopState, reached through state(), is shared by the window, the GLFW input callbacks
 * and the main loop. The callbacks turn GLFW input into kit key and mouse codes and pass mouse
 * events to ofEvents() and the application's hooks unless the input layer captures them; Escape
 * sets exitRequested. ofCreateWindow comes first: it initialises GLFW once, makes the context
 * current and records the window. ofRunApp then calls setup, loops over update, draw, frame-rate
 * wait, swap and event polling, and calls exit with the context current.
 */
#include "ofAppRunner.h"

#include "ofEvents.h"
#include "ofGraphics.h"
#include "ofLog.h"

#include <GLFW/glfw3.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// window is the window in use and is not owned. ownedWindow keeps the last window from
// ofCreateWindow alive so that ofRunApp(ofBaseApp*) can find it. exitRequested is set by ofExit or
// Escape and cleared when a run starts. measuredRate is a smoothed frames-per-second figure.
struct LoopState {
    ofAppGLFWWindow* window = nullptr;
    std::shared_ptr<ofAppGLFWWindow> ownedWindow;
    ofBaseApp* app = nullptr;
    ofInputLayer* inputLayer = nullptr;
    bool escapeQuits = true;
    bool exitRequested = false;
    int exitStatus = 0;
    float targetRate = 60.f;
    // Start of the current frame period: the loop's wait ends one period after it.
    std::chrono::steady_clock::time_point frameStart = std::chrono::steady_clock::now();
    float measuredRate = 0.f;
    uint64_t frameNum = 0;
    bool arbTex = true;
    bool glfwReady = false;
};

// A function-local static built on first use, so the callbacks and free functions all share one
// loop state.
LoopState& state() {
    static LoopState s;
    return s;
}

// Set during static initialisation; both elapsed-time functions count from it.
const auto startTime = std::chrono::steady_clock::now();

// Keys with no kit code are dropped. While the input layer captures the keyboard the application
// sees no key at all, so Escape does not quit either.
void onKey(GLFWwindow*, int key, int, int action, int mods) {
    LoopState& s = state();
    const int ofKey = ofKeyFromGLFW(key, mods);
    if (ofKey == 0 || !s.app) return;
    if (s.inputLayer && s.inputLayer->capturesKeyboard()) return;
    if (action == GLFW_PRESS || action == GLFW_REPEAT) {
        s.app->keyPressed(ofKey);
        // The kit's own Escape handler comes after the application's.
        if (ofKey == OF_KEY_ESC && s.escapeQuits && s.app) s.exitRequested = true;
    } else if (action == GLFW_RELEASE) {
        s.app->keyReleased(ofKey);
    }
}

ofMouseEventArgs mouseArgs(double x, double y, int button) {
    ofMouseEventArgs args;
    args.x = static_cast<float>(x);
    args.y = static_cast<float>(y);
    args.button = ofMouseButtonFromGLFW(button);
    return args;
}

// Presses go nowhere while the input layer captures the mouse. A release always reaches ofEvents()
// but reaches the application's hook only when the mouse is not captured. Positions are window
// coordinates from GLFW, truncated to int for the hooks.
void onMouseButton(GLFWwindow* w, int button, int action, int) {
    LoopState& s = state();
    double x = 0, y = 0;
    glfwGetCursorPos(w, &x, &y);
    ofMouseEventArgs args = mouseArgs(x, y, button);
    // A release always reaches the components, so a drag begun outside a panel never sticks.
    if (action != GLFW_PRESS) ofEvents().mouseReleased.notify(args);
    if (s.inputLayer && s.inputLayer->capturesMouse()) return;
    if (action == GLFW_PRESS) ofEvents().mousePressed.notify(args);
    if (!s.app) return;
    if (action == GLFW_PRESS)
        s.app->mousePressed(static_cast<int>(x), static_cast<int>(y), args.button);
    else
        s.app->mouseReleased(static_cast<int>(x), static_cast<int>(y), args.button);
}

// Sends one drag event per held button, so holding left and right gives two per move. mouseMoved
// goes to the application only when no button is held.
void onCursor(GLFWwindow* w, double x, double y) {
    LoopState& s = state();
    if (s.inputLayer && s.inputLayer->capturesMouse()) return;
    bool dragging = false;
    for (int b = GLFW_MOUSE_BUTTON_1; b <= GLFW_MOUSE_BUTTON_LAST; ++b) {
        if (glfwGetMouseButton(w, b) == GLFW_PRESS) {
            ofMouseEventArgs args = mouseArgs(x, y, b);
            ofEvents().mouseDragged.notify(args);
            if (s.app) s.app->mouseDragged(static_cast<int>(x), static_cast<int>(y), args.button);
            dragging = true;
        }
    }
    if (!dragging && s.app) s.app->mouseMoved(static_cast<int>(x), static_cast<int>(y));
}

// The wheel goes only to ofEvents(), because ofBaseApp has no scroll hook. The button field is 0
// here.
void onScroll(GLFWwindow* w, double dx, double dy) {
    LoopState& s = state();
    if (s.inputLayer && s.inputLayer->capturesMouse()) return;
    double x = 0, y = 0;
    glfwGetCursorPos(w, &x, &y);
    ofMouseEventArgs args = mouseArgs(x, y, 0);
    args.scrollX = static_cast<float>(dx);
    args.scrollY = static_cast<float>(dy);
    ofEvents().mouseScrolled.notify(args);
}

// Receives the framebuffer size in pixels, which can differ from the window size that was asked
// for.
void onResize(GLFWwindow*, int w, int h) {
    if (state().app) state().app->windowResized(w, h);
}

// GLFW's own reason for a failure, beside the kit's message.
void onGLFWError(int code, const char* description) {
    ofLogError("ofAppGLFWWindow") << "GLFW error " << code << ": " << (description ? description : "");
}

}  // namespace

ofCoreEvents& ofEvents() {
    static ofCoreEvents events;
    return events;
}

// glfwReady is checked first, so this returns false without calling GLFW before it has been
// initialised.
bool ofIsGLContextCurrent() { return state().glfwReady && glfwGetCurrentContext() != nullptr; }

int ofMouseButtonFromGLFW(int glfwButton) {
    switch (glfwButton) {
        case GLFW_MOUSE_BUTTON_LEFT: return OF_MOUSE_BUTTON_LEFT;
        case GLFW_MOUSE_BUTTON_MIDDLE: return OF_MOUSE_BUTTON_MIDDLE;
        case GLFW_MOUSE_BUTTON_RIGHT: return OF_MOUSE_BUTTON_RIGHT;
        default: return glfwButton;
    }
}

// Letters follow the shift modifier: GLFW_KEY_C gives 'c', or 'C' with shift held, while digits
// ignore shift. Function keys count up from OF_KEY_F1, so F3 gives 0x101 + 2 = 0x103, which is
// OF_KEY_F3.
int ofKeyFromGLFW(int key, int mods) {
    const bool shift = (mods & GLFW_MOD_SHIFT) != 0;
    if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) return (shift ? 'A' : 'a') + (key - GLFW_KEY_A);
    if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) return '0' + (key - GLFW_KEY_0);
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12) return OF_KEY_F1 + (key - GLFW_KEY_F1);
    switch (key) {
        case GLFW_KEY_SPACE: return ' ';
        case GLFW_KEY_ESCAPE: return OF_KEY_ESC;
        case GLFW_KEY_ENTER: return OF_KEY_RETURN;
        case GLFW_KEY_BACKSPACE: return OF_KEY_BACKSPACE;
        case GLFW_KEY_DELETE: return OF_KEY_DEL;
        case GLFW_KEY_LEFT: return OF_KEY_LEFT;
        case GLFW_KEY_RIGHT: return OF_KEY_RIGHT;
        case GLFW_KEY_UP: return OF_KEY_UP;
        case GLFW_KEY_DOWN: return OF_KEY_DOWN;
        default: return 0;
    }
}

// GLFW is initialised once per process. Its error callback is set before glfwInit, so init
// failures are logged too. Any failure leaves window_ null, which isValid reports.
ofAppGLFWWindow::ofAppGLFWWindow(const ofGLFWWindowSettings& settings) {
    LoopState& s = state();
    if (!s.glfwReady) {
        glfwSetErrorCallback(onGLFWError);
        if (!glfwInit()) {
            ofLogError("ofAppGLFWWindow") << "couldn't init GLFW";
            return;
        }
        s.glfwReady = true;
    }
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, settings.glVersionMajor);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, settings.glVersionMinor);
    // A request for 3.2 or later asks for a forward-compatible core profile; 3.1 and below get
    // GLFW's default profile.
    if (settings.glVersionMajor > 3 || (settings.glVersionMajor == 3 && settings.glVersionMinor >= 2)) {
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GL_TRUE);
    }
    glfwWindowHint(GLFW_RESIZABLE, settings.resizable ? GL_TRUE : GL_FALSE);
    glfwWindowHint(GLFW_DOUBLEBUFFER, settings.doubleBuffering ? GL_TRUE : GL_FALSE);
    glfwWindowHint(GLFW_RED_BITS, settings.redBits);
    glfwWindowHint(GLFW_GREEN_BITS, settings.greenBits);
    glfwWindowHint(GLFW_BLUE_BITS, settings.blueBits);
    glfwWindowHint(GLFW_ALPHA_BITS, settings.alphaBits);
    glfwWindowHint(GLFW_DEPTH_BITS, settings.depthBits);
    glfwWindowHint(GLFW_STENCIL_BITS, settings.stencilBits);
    glfwWindowHint(GLFW_SAMPLES, settings.numSamples);
    glfwWindowHint(GLFW_VISIBLE, settings.visible ? GL_TRUE : GL_FALSE);
    window_ = glfwCreateWindow(settings.width, settings.height, settings.title.c_str(), nullptr, nullptr);
    if (!window_) {
        ofLogError("ofAppGLFWWindow") << "couldn't create GLFW window with GL " << settings.glVersionMajor << "."
                                      << settings.glVersionMinor;
        return;
    }
    // GLEW needs a current context to load entry points, so the context is made current before
    // glewInit.
    glfwMakeContextCurrent(window_);
    glewExperimental = GL_TRUE;
    const GLenum err = glewInit();
    // GLEW probes with a call that core profiles reject; clear that error.
    while (glGetError() != GL_NO_ERROR) {
    }
    // GLEW_ERROR_NO_GLX_DISPLAY: a context that GLX does not know (EGL); its entry points load all the same.
    if (err != GLEW_OK && err != GLEW_ERROR_NO_GLX_DISPLAY) {
        ofLogError("ofAppGLFWWindow") << "couldn't init GLEW: " << reinterpret_cast<const char*>(glewGetErrorString(err));
        glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(window_);
        window_ = nullptr;
        return;
    }
    // The callbacks are set only after GLEW succeeds, so input never arrives for a window whose
    // setup failed.
    glfwSetKeyCallback(window_, onKey);
    glfwSetMouseButtonCallback(window_, onMouseButton);
    glfwSetCursorPosCallback(window_, onCursor);
    glfwSetScrollCallback(window_, onScroll);
    glfwSetFramebufferSizeCallback(window_, onResize);
    glViewport(0, 0, settings.width, settings.height);
}

// Releases the context first when it is current, and clears the global window pointer if it points
// here.
ofAppGLFWWindow::~ofAppGLFWWindow() {
    if (window_) {
        if (glfwGetCurrentContext() == window_) glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(window_);
    }
    if (state().window == this) state().window = nullptr;
}

// Returns 0 when there is no window; getHeight does the same.
int ofAppGLFWWindow::getWidth() const {
    int w = 0, h = 0;
    if (window_) glfwGetFramebufferSize(window_, &w, &h);
    return w;
}

int ofAppGLFWWindow::getHeight() const {
    int w = 0, h = 0;
    if (window_) glfwGetFramebufferSize(window_, &w, &h);
    return h;
}

void ofAppGLFWWindow::setWindowTitle(const std::string& title) {
    if (window_) glfwSetWindowTitle(window_, title.c_str());
}

void ofAppGLFWWindow::makeCurrent() {
    if (window_) glfwMakeContextCurrent(window_);
}

// A window that failed setup is dropped and null is returned. Otherwise the window becomes both
// the global window and the one ofRunApp(ofBaseApp*) will use.
std::shared_ptr<ofAppGLFWWindow> ofCreateWindow(const ofGLFWWindowSettings& settings) {
    auto window = std::make_shared<ofAppGLFWWindow>(settings);
    if (!window->isValid()) return nullptr;
    state().window = window.get();
    state().ownedWindow = window;
    return window;
}

ofAppGLFWWindow* ofGetWindowPtr() { return state().window; }

// Returns 1 without calling setup when the window is null or failed, or the application is null.
// The loop runs on this thread, and the window's context is made current before setup.
int ofRunApp(std::shared_ptr<ofAppGLFWWindow> window, std::shared_ptr<ofBaseApp> app) {
    LoopState& s = state();
    if (!window || !window->isValid() || !app) return 1;
    s.window = window.get();
    s.app = app.get();
    s.exitRequested = false;
    GLFWwindow* w = window->getGLFWWindow();
    window->makeCurrent();

    app->setup();
    using clock = std::chrono::steady_clock;
    auto lastFrame = clock::now();
    while (!s.exitRequested && !glfwWindowShouldClose(w)) {
        // The frame period starts before update, so update and draw both count inside it.
        s.frameStart = clock::now();
        app->update();
        if (s.inputLayer) s.inputLayer->beginFrame();
        // The draw event works in the window's screen coordinates, at the size it has now.
        ofViewport(0, 0, window->getWidth(), window->getHeight());
        app->draw();
        if (s.inputLayer) s.inputLayer->endFrame();
        // The frame-rate wait falls after drawing and before the swap; ofSetFrameRate restarts it.
        if (s.targetRate > 0.f) {
            const auto frameLength = std::chrono::duration<double>(1.0 / s.targetRate);
            // At a target of 60 the loop sleeps until 16.7 ms after frameStart, and sleep_until
            // returns at once if the frame took longer. A target of 0 or below runs without
            // waiting.
            std::this_thread::sleep_until(s.frameStart + std::chrono::duration_cast<clock::duration>(frameLength));
        }
        glfwSwapBuffers(w);
        glfwPollEvents();
        const auto now = clock::now();
        const double dt = std::chrono::duration<double>(now - lastFrame).count();
        lastFrame = now;
        if (dt > 0.0) {
            const float rate = static_cast<float>(1.0 / dt);
            // Exponential average: the first frame sets the rate directly, and after that each new
            // sample weighs 10%. At 60, a single 30 fps frame gives 0.9 × 60 + 0.1 × 30 = 57.
            s.measuredRate = s.frameNum == 0 ? rate : 0.9f * s.measuredRate + 0.1f * rate;
        }
        ++s.frameNum;
    }
    // A closed window is only hidden: it and its context live until the last handle to it goes,
    // which the application's owner releases after the application, so the application's GL
    // objects are released while their context is current.
    if (glfwWindowShouldClose(w)) glfwHideWindow(w);
    window->makeCurrent();
    app->exit();
    // The application and input layer are forgotten before the pointer is released, so a later run
    // has no input layer until ofSetInputLayer is called again.
    s.app = nullptr;
    s.inputLayer = nullptr;
    app.reset();
    return s.exitStatus;
}

// Takes ownership of app, which is deleted when the run returns. If no window from ofCreateWindow
// exists, the app is still deleted and the result is 1.
int ofRunApp(ofBaseApp* app) {
    std::shared_ptr<ofBaseApp> owned(app);
    return ofRunApp(state().ownedWindow, std::move(owned));
}

// Only flags the request. The loop checks it at the top of the next iteration, so the current
// frame still finishes, waits and swaps.
void ofExit(int status) {
    state().exitStatus = status;
    state().exitRequested = true;
}

void ofSetEscapeQuitsApp(bool quits) { state().escapeQuits = quits; }
// Restarting frameStart makes the new rate apply from now rather than from the start of the
// current frame. A value of 0 turns the wait off.
void ofSetFrameRate(int targetRate) {
    state().targetRate = static_cast<float>(targetRate);
    state().frameStart = std::chrono::steady_clock::now();
}
float ofGetFrameRate() { return state().measuredRate; }
float ofGetTargetFrameRate() { return state().targetRate; }
uint64_t ofGetFrameNum() { return state().frameNum; }

float ofGetElapsedTimef() {
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - startTime).count();
}

uint64_t ofGetElapsedTimeMillis() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startTime).count());
}

void ofSetWindowTitle(const std::string& title) {
    if (state().window) state().window->setWindowTitle(title);
}

void ofSetVerticalSync(bool sync) {
    // Applies to the context current on this thread, and does nothing when no context is current.
    if (ofIsGLContextCurrent()) glfwSwapInterval(sync ? 1 : 0);
}

int ofGetWidth() { return state().window ? state().window->getWidth() : 0; }
int ofGetHeight() { return state().window ? state().window->getHeight() : 0; }
void ofSetInputLayer(ofInputLayer* layer) { state().inputLayer = layer; }

void ofDisableArbTex() { state().arbTex = false; }
void ofEnableArbTex() { state().arbTex = true; }
bool ofGetUsingArbTex() { return state().arbTex; }
