#include "hidden_window.h"

#include <cstdio>

namespace testsupport {

std::shared_ptr<ofAppGLFWWindow> openHiddenGLWindow() {
    ofGLFWWindowSettings settings;
    settings.setGLVersion(4, 3);
    settings.setSize(256, 256);
    settings.visible = false;
    settings.numSamples = 0;
    auto window = ofCreateWindow(settings);
    if (!window) {
        std::fprintf(stderr, "no GL 4.3 core context: run under a display or xvfb-run\n");
        return nullptr;
    }
    ofDisableArbTex();
    return window;
}

void closeHiddenGLWindow(std::shared_ptr<ofAppGLFWWindow>& window) {
    // The window goes with the kit at exit. GLFW is not terminated: closing the X display unloads
    // Mesa's driver, which leaves two small allocations behind that the leak checker can no longer
    // attribute, so every GL test would fail under the address sanitizer.
    window.reset();
}

}  // namespace testsupport
