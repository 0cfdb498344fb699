// Test main of the GL test executables: one hidden window with a GL 4.3 core context for all tests.
#include "ofAppRunner.h"
#include "ofLog.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ofGLFWWindowSettings settings;
    settings.setGLVersion(4, 3);
    settings.setSize(256, 256);
    settings.visible = false;
    settings.numSamples = 0;
    auto window = ofCreateWindow(settings);
    if (!window) {
        std::fprintf(stderr, "no GL 4.3 core context: run under a display or xvfb-run\n");
        return 1;
    }
    ofDisableArbTex();
    const int result = RUN_ALL_TESTS();
    window.reset();
    ofDestroyWindow();
    return result;
}
