#pragma once
// Window, GL context and main loop of the kit (GLFW with GLEW).
#include "ofConstants.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct GLFWwindow;

struct ofKeyEventArgs {
    int key = 0;
};

// Mouse buttons as the kit reports them (to the application's hooks and to ofEvents()).
enum { OF_MOUSE_BUTTON_LEFT = 0, OF_MOUSE_BUTTON_MIDDLE = 1, OF_MOUSE_BUTTON_RIGHT = 2 };

struct ofMouseEventArgs {
    float x = 0, y = 0;
    int button = 0;
    float scrollX = 0, scrollY = 0;  // wheel steps (positive y: away from the user)
};

// Files dropped onto the window, and messages sent between parts of an application.
struct ofDragInfo {
    std::vector<std::string> files;
    float x = 0, y = 0;
};

struct ofMessage {
    std::string message;
};

// The application: the main loop calls setup once, then update and draw every frame.
class ofBaseApp {
public:
    virtual ~ofBaseApp() = default;
    virtual void setup() {}
    virtual void update() {}
    virtual void draw() {}
    virtual void exit() {}
    virtual void keyPressed(int) {}
    virtual void keyReleased(int) {}
    virtual void mouseMoved(int, int) {}
    virtual void mouseDragged(int, int, int) {}
    virtual void mousePressed(int, int, int) {}
    virtual void mouseReleased(int, int, int) {}
    virtual void windowResized(int, int) {}
    virtual void dragEvent(ofDragInfo) {}
    virtual void gotMessage(ofMessage) {}
};

class ofGLFWWindowSettings {
public:
    void setGLVersion(int major, int minor) {
        glVersionMajor = major;
        glVersionMinor = minor;
    }
    void setSize(int w, int h) {
        width = w;
        height = h;
    }
    int glVersionMajor = 3;
    int glVersionMinor = 2;
    int width = 1024;
    int height = 768;
    ofWindowMode windowMode = OF_WINDOW;
    bool resizable = true;
    bool doubleBuffering = true;
    int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8;
    int depthBits = 24;
    int stencilBits = 0;
    int numSamples = 4;
    bool visible = true;
    std::string title;
};

// Something drawn over the application every frame that may take mouse and key input
// (the panels). The window asks it before handing input to the application.
class ofInputLayer {
public:
    virtual ~ofInputLayer() = default;
    virtual void beginFrame() = 0;
    virtual void endFrame() = 0;
    virtual bool capturesKeyboard() const = 0;
    virtual bool capturesMouse() const = 0;
};

class ofAppGLFWWindow {
public:
    explicit ofAppGLFWWindow(const ofGLFWWindowSettings& settings);
    ~ofAppGLFWWindow();
    ofAppGLFWWindow(const ofAppGLFWWindow&) = delete;
    ofAppGLFWWindow& operator=(const ofAppGLFWWindow&) = delete;

    bool isValid() const { return window_ != nullptr; }
    GLFWwindow* getGLFWWindow() const { return window_; }
    int getWidth() const;
    int getHeight() const;
    void setWindowTitle(const std::string& title);
    void makeCurrent();

private:
    GLFWwindow* window_ = nullptr;
};

// Creates the window and its context, makes it current and initialises GLEW.
// Returns null (after logging why) when no context of the asked version can be made.
std::shared_ptr<ofAppGLFWWindow> ofCreateWindow(const ofGLFWWindowSettings& settings);
// Runs the application in the window: setup at once, then the loop until the window closes
// or ofExit is called. Returns the exit code.
int ofRunApp(std::shared_ptr<ofAppGLFWWindow> window, std::shared_ptr<ofBaseApp> app);
int ofRunApp(ofBaseApp* app);
// The window made last (null before).
ofAppGLFWWindow* ofGetWindowPtr();

void ofExit(int status = 0);
void ofSetEscapeQuitsApp(bool quits);
void ofSetFrameRate(int targetRate);
float ofGetFrameRate();
float ofGetTargetFrameRate();
uint64_t ofGetFrameNum();
float ofGetElapsedTimef();
uint64_t ofGetElapsedTimeMillis();
void ofSetWindowTitle(const std::string& title);
void ofSetVerticalSync(bool sync);
int ofGetWidth();
int ofGetHeight();
void ofSetInputLayer(ofInputLayer* layer);

// Rectangle textures: the kit's textures and frame buffers use GL_TEXTURE_2D when off.
void ofDisableArbTex();
void ofEnableArbTex();
bool ofGetUsingArbTex();

// Turns a GLFW mouse button into the kit's (left 0, middle 1, right 2; others as they are).
int ofMouseButtonFromGLFW(int glfwButton);
// Turns a GLFW key code with its modifiers into the kit's key code (0 when the key has none).
int ofKeyFromGLFW(int glfwKey, int mods);
