#pragma once
// Dense optical flow between the last two input frames: pyramidal, iterative Lucas-Kanade in
// compute shaders (shaders/*.comp beside this header, with built-in copies as fall-back).
//
// getFlowTexture() holds, per input texel (x, y), the displacement (dx, dy) in input pixels at
// which the neighbourhood of (x, y) in the previous frame is found in the current frame:
// dx grows with the column index, dy with the row index of the input.
#include "ofFbo.h"
#include "ofParameter.h"
#include "ofParameterGroup.h"
#include "ofShader.h"
#include "ofTexture.h"

#include <memory>
#include <vector>

class ofxOpticalFlow {
public:
    // One pyramid level; every texture has the level's size and nearest filtering.
    struct Slice {
        ofTexture gray[2];     // GL_R16F, one per frame slot
        ofTexture encoded[2];  // GL_RGBA16F, diagonal-neighbour differences of gray
        ofTexture ix;          // GL_RGBA16F, x gradient of encoded[previous]
        ofTexture iy;          // GL_RGBA16F, y gradient of encoded[previous]
        ofTexture flow;        // GL_RG16F, flow of this level in its own pixels
    };

    ofxOpticalFlow();
    ofxOpticalFlow(const ofxOpticalFlow&) = delete;
    ofxOpticalFlow& operator=(const ofxOpticalFlow&) = delete;

    // Builds the five programs (again on a reload); the next compute rebuilds both pyramids.
    void loadShaders();
    // Takes `input` as the newest frame and computes the flow from the frame before to it.
    // Leaves alpha blending off and the draw colour white.
    void update(const ofTexture& input);
    // Computes the flow again for the frames already held, with the current parameters.
    void compute();
    // Level 0's flow; an empty texture while no level exists.
    const ofTexture& getFlowTexture() const;

    // The passes that compute() is made of, each dispatched over its level (bench and tests
    // time or run them one by one). Levels and slots must exist.
    void grayPass(int slot);
    void downsamplePass(int level, int slot);
    void encodePass(int level, int slot);
    void gradientPass(int level);
    void flowPass(int level);

    // Number of levels that Max Level asks for: none below 1, at most the top of its range.
    int levelCount() const;

    bool needsPreviousPyramid = false;
    int workGroupSize = 32;  // equals WORK_GROUP_SIZE of the programs
    std::vector<std::shared_ptr<Slice>> slices;
    ofFbo frames[2];
    int current = 0;
    int previous = 1;
    bool needsReallocate = false;
    ofShader opticalFlowShader;
    ofShader grayShader;
    ofShader downsampleShader;
    ofShader encodeShader;
    ofShader ixiyShader;
    ofParameter<int> maxLevel;
    ofParameter<int> iterations;
    ofParameter<int> halfWindow;
    ofParameterGroup parameters;
    bool initialized = false;

private:
    void allocateFrames(const ofTexture& input);
    void allocateSlices();
    void buildPyramid(int slot);
    void dispatch(const ofShader& shader, float w, float h) const;
    void onMaxLevelChanged(int& value);

    // Last, so that it unsubscribes before any other member goes.
    ofEventListener maxLevelListener;
};
