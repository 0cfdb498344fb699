#pragma once
// Common includes and enumerations of the application kit.
#include <GL/glew.h>

#include <cstdint>
#include <string>

enum ofLogLevel {
    OF_LOG_VERBOSE = 0,
    OF_LOG_NOTICE,
    OF_LOG_WARNING,
    OF_LOG_ERROR,
    OF_LOG_FATAL_ERROR,
    OF_LOG_SILENT
};

enum ofWindowMode { OF_WINDOW = 0, OF_FULLSCREEN = 1 };

// Keys as the kit reports them to the application (printable keys are their character code).
enum {
    OF_KEY_ESC = 27,
    OF_KEY_RETURN = 13,
    OF_KEY_BACKSPACE = 8,
    OF_KEY_DEL = 127,
    OF_KEY_MODIFIER = 0x0100,
    OF_KEY_F1 = (1 | OF_KEY_MODIFIER),
    OF_KEY_F2 = (2 | OF_KEY_MODIFIER),
    OF_KEY_F3 = (3 | OF_KEY_MODIFIER),
    OF_KEY_F4 = (4 | OF_KEY_MODIFIER),
    OF_KEY_F5 = (5 | OF_KEY_MODIFIER),
    OF_KEY_F6 = (6 | OF_KEY_MODIFIER),
    OF_KEY_F7 = (7 | OF_KEY_MODIFIER),
    OF_KEY_F8 = (8 | OF_KEY_MODIFIER),
    OF_KEY_F9 = (9 | OF_KEY_MODIFIER),
    OF_KEY_F10 = (10 | OF_KEY_MODIFIER),
    OF_KEY_F11 = (11 | OF_KEY_MODIFIER),
    OF_KEY_F12 = (12 | OF_KEY_MODIFIER),
    OF_KEY_LEFT = (100 | OF_KEY_MODIFIER),
    OF_KEY_UP = (101 | OF_KEY_MODIFIER),
    OF_KEY_RIGHT = (102 | OF_KEY_MODIFIER),
    OF_KEY_DOWN = (103 | OF_KEY_MODIFIER),
};

// True when a GL context is current on this thread; GL wrappers delete nothing otherwise.
bool ofIsGLContextCurrent();
