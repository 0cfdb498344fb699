// Test main of the GL test executables: one hidden window with a GL 4.3 core context for all tests.
#include "hidden_window.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    auto window = testsupport::openHiddenGLWindow();
    if (!window) return 1;
    const int result = RUN_ALL_TESTS();
    testsupport::closeHiddenGLWindow(window);
    return result;
}
