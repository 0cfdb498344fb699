#include "ofApp.h"

void ofApp::setup() {
    ofSetVerticalSync(false);
    ofDisableArbTex();
    ofSetFrameRate(30);
}

void ofApp::update() {}

void ofApp::draw() {
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
