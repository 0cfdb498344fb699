#pragma once
// One sensor's motion field: its capture wrapper, the optical flow on its infrared image, the 3D
// position and velocity per depth pixel in the world frame (shaders/pos_vel_3d.comp, optionally
// filtered by shaders/median.comp), the byte-packed depth and flow compressed to BC5 blocks for
// transmission, and the sensor's own parameters, panel and settings file.
//
// Main thread only, with the GL context current from construction on.
#include "ofFbo.h"
#include "ofMatrix4x4.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"
#include "ofPixels.h"
#include "ofShader.h"
#include "ofTexture.h"
#include "ofVbo.h"
#include "ofVec3f.h"
#include "ofxLibFreenect2.h"
#include "ofxPanel.h"
#include "ofxopticalflow.h"
#include "texturecompressor.h"

#include <cstdint>
#include <memory>
#include <string>

// What the 3D pass takes besides its images.
struct PosVel3dUniforms {
    ofMatrix4x4 modelMatrix;           // sensor to world
    ofVec3f boxSize{8.f, 5.f, 8.f};    // metres: x and z centred on 0, y from 0 up
    bool clip = true;
    float camDot = 0.9f;               // cosine of the smallest angle between motion and ray
    float depthDiffThreshold = 0.1f;   // metres
};

// The 3D pass over groupsX × groupsY work groups: flow (GL_RG16F, read as an image), previous
// and current depth (R32F, sampled), written into velocity and position (GL_RGBA16F). Ends with
// the barrier that image loads, texture fetches and readbacks of its results need.
void dispatchPosVel3d(const ofShader& shader, const PosVel3dUniforms& uniforms, const ofTexture& flow,
                      const ofTexture& previousDepth, const ofTexture& currentDepth, const ofTexture& velocity,
                      const ofTexture& position, unsigned groupsX, unsigned groupsY);
// The median pass with the window the pass can hold (see medianWindowForPass); ends with the
// barrier that texture fetches and readbacks of its results need.
void dispatchMedian(const ofShader& shader, int medianSize, const ofTexture& velocity, const ofTexture& velocityMedian,
                    const ofTexture& position, const ofTexture& positionMedian, unsigned groupsX, unsigned groupsY);

// Sensor-to-world transform of a pose: rotation about the world X, then Y, then Z axis by the
// angles in degrees, then the translation (metres).
ofMatrix4x4 makeModelMatrix(const ofVec3f& rotationDegrees, const ofVec3f& positionMetres);
// "Median Size" as the update writes it back: v / 2 × 2 + 1, the division toward zero.
int oddMedianSize(int value);
// The window the median pass receives: its arrays hold nine entries per row and nine rows.
int medianWindowForPass(int medianSize);
// One flow component as a byte: the integer part of v + 128, held to 0 to 255; not a number
// packs as 0.
uint8_t packFlowByte(float v);

class KinectOpticalFlow {
public:
    static constexpr int kWidth = 512;
    static constexpr int kHeight = 424;
    // Fixed dispatch of the 3D and median passes: 32 × 32 work groups over 512 × 424.
    static constexpr unsigned kGroupsX = 16;
    static constexpr unsigned kGroupsY = 14;

    // The sensor at `deviceIndex` of the driver library's enumeration; builds both compressors.
    explicit KinectOpticalFlow(int deviceIndex);
    KinectOpticalFlow(const KinectOpticalFlow&) = delete;
    KinectOpticalFlow& operator=(const KinectOpticalFlow&) = delete;

    // Once, after construction: programs, capture wrapper, buffers, parameters and panel.
    void setup();
    // Prints "load shader" and (re)builds the optical flow's programs and this object's seven.
    void loadShaders();
    // One application frame; holdFlowInput recomputes the flow on the frame pair already held.
    void update(bool holdFlowInput);
    // Previews and the 3D drawing (kinectopticalflow_draw.cpp).
    void draw();
    void draw3d();
    std::string getSerial() const;

    // The steps of update, one per pass (the benchmark times them one by one).
    // Depth ping-pong from the wrapper's front depth pixels; false when they are not allocated.
    bool loadDepthFrame();
    void depthSplitPass();
    void compressDepth();
    // Reads the flow into flowPixels and packs it into flowBytePixels; a flow texture of another
    // size than flowPixels is not read, and flowPixels then holds no motion.
    void readAndPackFlow(const ofTexture& flow);
    void compressFlow();
    // False (and nothing run) while no flow of the motion field's size exists.
    bool posVel3dPass(const ofTexture& flow);
    void medianPass();
    void copyOutputs();
    // True when `flow` can feed the 3D pass: allocated and of the result textures' size.
    bool hasUsableFlow(const ofTexture& flow) const;

    TextureCompressorGPU depthCompressor;
    TextureCompressorGPU flowCompressor;
    bool clip = true;
    ofVec3f boxSize{8.f, 5.f, 8.f};
    std::string serial;
    std::string settingsFile;
    ofShader depthToHighLowShader;
    ofShader flowViewerShader;
    ofShader arrowShader;
    ofxOpticalFlow opticalFlow;
    ofxPanel gui;
    ofVbo arrowVbo;
    ofVbo cloudVbo;
    ofParameter<float> intensity;
    ofParameter<bool> velocityArrow;
    ofParameter<bool> pointCloud;
    ofParameter<bool> velocityMap;
    ofParameter<bool> updateOnNewFrame;
    ofParameter<float> camDot;
    ofParameter<float> depthDiffThreshold;
    ofParameter<int> medianSize;
    ofParameter<bool> useMedian;
    ofParameter<ofVec3f> position;
    ofParameter<ofVec3f> rotation;
    ofMatrix4x4 modelMatrix;
    ofParameterGroup parameters;
    std::shared_ptr<ofxLibFreenect2> kinect;
    ofTexture depthTextures[2];
    int currentDepth = 0;
    int previousDepth = 1;
    ofShader pointCloudShader;
    ofTexture velocityTexture;
    ofTexture velocityMedianTexture;
    ofTexture* velocityOutput = nullptr;
    ofTexture positionTexture;
    ofTexture positionMedianTexture;
    ofTexture* positionOutput = nullptr;
    ofShader posVel3dShader;
    ofShader medianShader;
    ofShader intensityShader;
    ofFbo positionFbo;
    ofFbo velocityFbo;
    ofTexture depthBytesTexture;
    ofPixels flowBytePixels;
    ofTexture flowBytesTexture;
    ofFloatPixels flowPixels;

private:
    // The wrapper's newest frame as the main thread holds it: the one place that reads it.
    const ofFloatPixels& frontDepthPixels() const;
    const ofTexture& captureDepthTexture() const;
    const ofTexture& captureIrTexture() const;
};
