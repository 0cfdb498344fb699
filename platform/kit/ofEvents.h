#pragma once
// The kit's input events for components that follow the mouse themselves (the easy camera).
// The window notifies them from its event handling, before the application's own handlers,
// and only for input that no input layer (a panel) takes.
#include "ofAppRunner.h"
#include "ofParameter.h"

struct ofCoreEvents {
    ofEvent<ofMouseEventArgs> mousePressed;
    ofEvent<ofMouseEventArgs> mouseDragged;   // once per held button
    ofEvent<ofMouseEventArgs> mouseReleased;
    ofEvent<ofMouseEventArgs> mouseScrolled;  // scrollX, scrollY set; x, y the cursor
};

ofCoreEvents& ofEvents();
