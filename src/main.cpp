#include "ofApp.h"
#include "ofAppRunner.h"

int main() {
    ofGLFWWindowSettings settings;
    settings.setSize(1792, 848);
    settings.setGLVersion(4, 3);
    auto window = ofCreateWindow(settings);
    if (!window) return 1;
    ofRunApp(window, std::make_shared<ofApp>());
    return 0;
}
