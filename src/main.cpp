#include "ofApp.h"
#include "ofAppRunner.h"

#include <memory>

int main() {
    keepHeapBetweenFrames();
    ofGLFWWindowSettings settings;
    settings.setSize(1792, 848);
    settings.setGLVersion(4, 3);
    auto window = ofCreateWindow(settings);
    // No display, no GL 4.3 context or no GL entry points: the kit has said which.
    if (!window) return 1;
    std::shared_ptr<ofApp> app(new ofApp);
    ofRunApp(window, app);
    // The application goes first, while the window keeps its GL context.
    app.reset();
    window.reset();
    return 0;
}
