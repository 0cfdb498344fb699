#pragma once
// The application: one record per sensor found at start, the base panel and its settings file,
// the 3D view with its camera, the top view and its shared texture.
#include "ofAppRunner.h"
#include "ofEasyCam.h"
#include "ofFbo.h"
#include "ofMatrix4x4.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"
#include "ofxPanel.h"

#include "kinectopticalflow.h"
#include "spoutlibsender.h"
#include "vantreltransmitclient.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Keeps freed memory in the process heap instead of giving it back to the system: the GL driver
// allocates and frees tens of megabytes inside every frame's point-cloud draws, and a heap trimmed
// and grown again each frame costs thousands of page faults per frame. Called once at start.
void keepHeapBetweenFrames();

// One sensor's components. Copies of `enabled` share one value, so a moved record keeps its toggle.
struct DeviceEntry {
    ofParameter<bool> enabled{std::string(), false};
    std::shared_ptr<KinectOpticalFlow> flow;
    std::shared_ptr<SpoutLib::Sender> positionSender;
    std::shared_ptr<SpoutLib::Sender> velocitySender;
    std::shared_ptr<Holvane::VantrelTransmit::Client> client;
};

class ofApp : public ofBaseApp {
public:
    // Gives the base parameters their values; no GL work (that is setup's).
    ofApp();
    ~ofApp() override;
    void setup() override;
    void update() override;
    void draw() override;
    void keyPressed(int key) override;
    void dragEvent(ofDragInfo dragInfo) override;
    void gotMessage(ofMessage msg) override;

    // The two off-screen views, rendered at the end of every update.
    void renderView();      // 3D view into viewFbo
    void renderTopView();   // with "Top View" on: top view into topFbo and its sender; else releases the sender

    bool holdFlowInput = false;
    ofxPanel panel;
    ofParameter<bool> halfFps;
    ofParameter<bool> useSpout;
    ofParameter<bool> useGrpc;
    ofParameter<std::string> host;
    ofParameter<std::string> port;
    ofParameter<ofVec3f> boxSize;
    ofParameter<bool> clip;
    ofParameter<bool> topView;
    ofParameter<int> topPointSize;
    ofParameter<int> orthWidth;
    ofParameter<int> orthHeight;
    ofParameterGroup parameters;
    std::vector<DeviceEntry> devices;
    ofFbo topFbo;
    ofFbo viewFbo;
    ofEasyCam cam;
    ofMatrix4x4 topOrthoMatrix;
    ofMatrix4x4 topViewMatrix;
    std::shared_ptr<SpoutLib::Sender> topSender;

private:
    // A client for the target of "Host" and "Port"; none, said once, for a target too long to name a host.
    std::shared_ptr<Holvane::VantrelTransmit::Client> makeTransmitClient();

    bool transmitTargetRefused = false;
    // The block copies handed to the transmit clients, reused from frame to frame.
    std::vector<uint8_t> depthBlocks;
    std::vector<uint8_t> flowBlocks;
};
