#pragma once
// A hidden window with a GL 4.3 core context for test and benchmark programs.
#include "ofAppRunner.h"

#include <memory>

namespace testsupport {

// Makes the window current with the kit's rectangle textures off; null (after a message on
// standard error) when no such context can be made, for example without a display.
std::shared_ptr<ofAppGLFWWindow> openHiddenGLWindow();
// Releases the caller's handle; the kit closes the window at exit.
void closeHiddenGLWindow(std::shared_ptr<ofAppGLFWWindow>& window);

}  // namespace testsupport
