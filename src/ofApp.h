#pragma once
// The application object. Its sensors, outputs, views and panels are added as they are built.
#include "ofAppRunner.h"

class ofApp : public ofBaseApp {
public:
    void setup() override;
    void update() override;
    void draw() override;
};
