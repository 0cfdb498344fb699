#include "ofApp.h"

#include "appviews.h"
#include "apptransmit.h"
#include "libfreenect2/libfreenect2.hpp"
#include "ofGraphics.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <sstream>
#include <exception>
#include <thread>

namespace {

const char* const kBaseSettingsFile = "base-settings.xml";
constexpr float kSensorPanelsX = 1280.f;
constexpr float kBasePanelX = 1280.f;
constexpr float kBasePanelY = 450.f;
constexpr uint32_t kDxgiR16G16B16A16Float = 10;

std::string titleFor(float frameRate) {
    std::ostringstream title;
    title << "Vantrel: " << std::fixed << std::setprecision(1) << frameRate;
    return title.str();
}

// "Orth. W" and "Orth. H" come unclamped from the settings file; the top view uses the nearest
// size within their range, so 0 makes no frame buffer error every frame and 100000 no huge one.
int clampToRange(const ofParameter<int>& size) {
    return std::max(size.getMin(), std::min(size.getMax(), size.get()));
}

}  // namespace

void keepHeapBetweenFrames() {
    // Free space at the top of the heap is returned only beyond this; the program's peak use stays
    // far below, so nothing it once used is returned and grown again.
    constexpr int kTrimThreshold = 1 << 30;
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

ofApp::ofApp() {
    halfFps = false;
    useSpout = false;
    useGrpc = false;
    host = std::string("127.0.0.1");
    port = std::string("50051");
    boxSize = ofVec3f(8, 5, 8);
    clip = true;
    topView = false;
    topPointSize = 5;
    orthWidth = 320;
    orthHeight = 320;
}

ofApp::~ofApp() {
    // Each client's stop waits for the call it has in flight, up to its deadline. Stopped one
    // after the other, a target that never answers would cost one deadline per sensor; stopped
    // together, one. The members then go in reverse order, each client already stopped.
    std::vector<std::thread> stoppers;
    for (auto& device : devices) {
        if (!device.client) continue;
        try {
            stoppers.emplace_back([client = device.client] { client->stop(); });
        } catch (const std::exception&) {
            device.client->stop();  // no thread to be had: this one waits in turn
        }
    }
    for (auto& stopper : stoppers) stopper.join();
}

void ofApp::setup() {
    ofSetVerticalSync(false);
    ofDisableArbTex();

    // The sensors are counted once; one connected later waits for the next start.
    int count = 0;
    {
        libfreenect2::Freenect2 context;
        count = context.enumerateDevices();
    }
    for (int i = 0; i < count; ++i) {
        devices.push_back(DeviceEntry{});
        devices.back().flow = std::make_shared<KinectOpticalFlow>(i);
    }

    halfFps.set("Half Fps", halfFps.get());
    useSpout.set("Spout", useSpout.get());
    useGrpc.set("Grpc", useGrpc.get());
    host.set("Host", std::string("127.0.0.1"));
    port.set("Port", std::string("50051"));
    boxSize.set("Box Size", boxSize.get(), ofVec3f(-1, -1, -1), ofVec3f(15, 15, 15));
    clip.set("Clip", clip.get());
    topView.set("Top View", topView.get());
    topPointSize.set("Top Point Size", topPointSize.get(), 1, 20);
    orthWidth.set("Orth. W", orthWidth.get(), 100, 1000);
    orthHeight.set("Orth. H", orthHeight.get(), 100, 1000);
    parameters.add(halfFps);
    parameters.add(useSpout);
    parameters.add(useGrpc);
    parameters.add(host);
    parameters.add(port);
    parameters.add(boxSize);
    parameters.add(clip);
    parameters.add(topView);
    parameters.add(topPointSize);
    parameters.add(orthWidth);
    parameters.add(orthHeight);

    panel.setup(parameters, kBaseSettingsFile, kBasePanelX, kBasePanelY);
    panel.loadFromFile(kBaseSettingsFile);

    for (auto& device : devices) device.flow->setup();

    // Added after the load and never stored: every sensor starts shown.
    ofParameterGroup deviceToggles("Devices");
    for (auto& device : devices) {
        device.enabled.set(device.flow->getSerial(), true);
        deviceToggles.add(device.enabled);
    }
    deviceToggles.setSerializable(false);
    panel.add(deviceToggles);

    setupView(viewFbo, cam);
}

void ofApp::update() {
    ofSetWindowTitle(titleFor(ofGetFrameRate()));
    ofSetFrameRate(halfFps ? 15 : 30);

    // A refused target is said again when "Grpc" is next turned on.
    if (!useGrpc) transmitTargetRefused = false;

    float panelX = kSensorPanelsX;
    for (auto& device : devices) {
        KinectOpticalFlow& flow = *device.flow;
        flow.update(holdFlowInput);

        // Placed every frame, shown or not; a hidden sensor's panel takes no room in the row.
        flow.gui.setPosition(panelX, 0);
        // The pipeline's 3D pass has run: these act from its next update on.
        flow.clip = clip;
        flow.boxSize = boxSize;
        if (device.enabled) panelX += flow.gui.getWidth();

        if (useSpout) {
            if (!device.positionSender || !device.velocitySender) {
                device.positionSender = std::make_shared<SpoutLib::Sender>(flow.getSerial() + "-Position");
                device.velocitySender = std::make_shared<SpoutLib::Sender>(flow.getSerial() + "-Velocity");
            }
            device.positionSender->send(flow.positionFbo.getTexture(), false, kDxgiR16G16B16A16Float);
            device.velocitySender->send(flow.velocityFbo.getTexture(), false, kDxgiR16G16B16A16Float);
        } else {
            device.positionSender.reset();
            device.velocitySender.reset();
        }

        if (useGrpc) {
            // The target is fixed here: a later "Host" or "Port" counts from the next client on.
            if (!device.client) device.client = makeTransmitClient();
            if (device.client) {
                copyBlockBuffer(flow.depthCompressor.getBuffer(), depthBlocks);
                copyBlockBuffer(flow.flowCompressor.getBuffer(), flowBlocks);
                device.client->send(flow.getSerial(), depthBlocks, flowBlocks, flow.position, flow.rotation,
                                    flow.boxSize);
            }
        } else if (device.client) {
            device.client->stop();
            device.client.reset();
        }
    }

    renderView();
    renderTopView();
}

std::shared_ptr<Holvane::VantrelTransmit::Client> ofApp::makeTransmitClient() {
    const std::optional<std::string> target = transmitTarget(host, port);
    if (!target) {
        // Said once, not every frame; tried again each frame, so a loaded "Host" that names a
        // host gets its client.
        if (!transmitTargetRefused) {
            std::printf("[Grpc] no client: \"Host\" and \"Port\" are %zu bytes, longer than any target (%zu)\n",
                        host.get().size() + 1 + port.get().size(), kMaxTransmitTargetLength);
            std::fflush(stdout);
        }
        transmitTargetRefused = true;
        return nullptr;
    }
    transmitTargetRefused = false;
    return std::make_shared<Holvane::VantrelTransmit::Client>(*target);
}

void ofApp::renderView() {
    ::renderView(viewFbo, cam, boxSize, [this] {
        for (auto& device : devices) device.flow->draw3d();
    });
}

void ofApp::renderTopView() {
    ::renderTopView(topView, topFbo, topOrthoMatrix, topViewMatrix, topSender, boxSize, clampToRange(orthWidth),
                    clampToRange(orthHeight), topPointSize, [this] {
                        for (auto& device : devices) device.flow->draw3d();
                    });
}

void ofApp::draw() {
    ofClear(0, 0);
    for (auto& device : devices) {
        if (device.enabled) device.flow->draw();
    }
    viewFbo.draw(0, 0);
    if (topView && topFbo.isAllocated()) topFbo.draw(0, 0);
    panel.draw();
}

void ofApp::keyPressed(int key) {
    switch (key) {
        case ' ':
            holdFlowInput = !holdFlowInput;
            break;
        case 'l':
        case 'L':
            panel.loadFromFile(kBaseSettingsFile);
            for (auto& device : devices) device.flow->gui.loadFromFile(device.flow->settingsFile);
            break;
        case 's':
        case 'S':
            panel.saveToFile(kBaseSettingsFile);
            for (auto& device : devices) device.flow->gui.saveToFile(device.flow->settingsFile);
            break;
        case 'x':
        case 'X':
            applyCameraPreset(cam, 'x');
            break;
        case 'y':
        case 'Y':
            applyCameraPreset(cam, 'y');
            break;
        case 'z':
        case 'Z':
            applyCameraPreset(cam, 'z');
            break;
        case OF_KEY_F5:
            for (auto& device : devices) device.flow->loadShaders();
            break;
        default:
            break;
    }
}

void ofApp::dragEvent(ofDragInfo) {}

void ofApp::gotMessage(ofMessage) {}
