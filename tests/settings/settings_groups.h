/*
 * Two structs, each owning its ofParameter members and one ofParameterGroup. Their constructors
 * add the members in a fixed order, and that order is the order of elements in a saved file.
 * Because an ofParameter copied into a group shares its value, a test assigns through a member and
 * the panel writes the new value. BaseSettings leaves its group unnamed, so the root element is
 * "UnknownName". SensorSettings names its group by the serial and nests the flow group as its last
 * entry.
 */
#pragma once
// The program's two kinds of settings groups, built here with their names, defaults, ranges
// and order, so the files the kit writes for them can be checked byte for byte.
#include "ofParameterGroup.h"

#include <string>

struct BaseSettings {
    ofParameter<bool> halfFps, useSpout, useGrpc;
    ofParameter<std::string> host, port;
    ofParameter<ofVec3f> boxSize;
    ofParameter<bool> clip, topView;
    ofParameter<int> topPointSize, orthWidth, orthHeight;
    ofParameterGroup parameters;  // never named

    BaseSettings() {
        parameters.add(halfFps.set("Half Fps", false));
        parameters.add(useSpout.set("Spout", false));
        parameters.add(useGrpc.set("Grpc", false));
        parameters.add(host.set("Host", "127.0.0.1"));
        parameters.add(port.set("Port", "50051"));
        parameters.add(boxSize.set("Box Size", ofVec3f(8, 5, 8), ofVec3f(-1, -1, -1), ofVec3f(15, 15, 15)));
        parameters.add(clip.set("Clip", true));
        parameters.add(topView.set("Top View", false));
        parameters.add(topPointSize.set("Top Point Size", 5, 1, 20));
        parameters.add(orthWidth.set("Orth. W", 320, 100, 1000));
        parameters.add(orthHeight.set("Orth. H", 320, 100, 1000));
    }
};

struct SensorSettings {
    ofParameter<float> intensity;
    ofParameter<bool> pointCloud, velocityArrow, velocityMap, updateOnNewFrame;
    ofParameter<float> camDot, depthDiffThreshold;
    ofParameter<bool> useMedian;
    ofParameter<int> medianSize;
    ofParameter<ofVec3f> position, rotation;
    ofParameter<int> maxLevel, iterations, halfWindow;
    ofParameterGroup flow;
    ofParameterGroup parameters;

    explicit SensorSettings(const std::string& serial) {
        flow.setName("ofxOpticalFlow");
        flow.add(maxLevel.set("Max Level", 5, 1, 10));
        flow.add(iterations.set("Iterations", 5, 1, 20));
        flow.add(halfWindow.set("Half Window", 4, 2, 7));

        parameters.setName(serial);
        parameters.add(intensity.set("Intensity", 100.f, 0.f, 256.f));
        parameters.add(pointCloud.set("Point Cloud", true));
        parameters.add(velocityArrow.set("Velocity Arrow", false));
        parameters.add(velocityMap.set("Velocity Map", true));
        parameters.add(updateOnNewFrame.set("Update on New Frame", false));
        parameters.add(camDot.set("Cam Dot", 0.9f, 0.f, 1.f));
        parameters.add(depthDiffThreshold.set("Depth Diff. Th.", 0.1f, 0.f, 0.5f));
        parameters.add(useMedian.set("Use Median", true));
        parameters.add(medianSize.set("Median Size", 3, 1, 9));
        parameters.add(position.set("Position", ofVec3f(0, 0, 0), ofVec3f(-10), ofVec3f(10)));
        parameters.add(rotation.set("Rotation", ofVec3f(0, 0, 0), ofVec3f(-180), ofVec3f(180)));
        parameters.add(flow);
    }
};
