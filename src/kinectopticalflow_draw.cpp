// KinectOpticalFlow's previews (infrared frames and flow colour map, then the panel) and its
// 3D drawing (point cloud and velocity arrows in world coordinates).
#include "kinectopticalflow.h"

#include "ofGraphics.h"

namespace {

// What the programs declare.
// intensity.frag, optical_flow_viewer.frag
constexpr int kTexUnit = 0;
// p3d.vert
constexpr int kPointColorTexUnit = 0;
constexpr int kPointPos3dTexUnit = 1;
// arrow.geom
constexpr int kArrowPos3dTexUnit = 0;
constexpr int kArrowVel3dTexUnit = 1;

// Screen column of the previews.
constexpr float kPreviewX = 1024.f;
constexpr float kPreviewWidth = 256.f;
constexpr float kPreviewHeight = 212.f;

// Raw infrared (up to 65535) times "Intensity" / 65535.
float intensityGain(float intensity) { return intensity * (1.f / 65535.f); }

}  // namespace

void KinectOpticalFlow::draw() {
    if (!opticalFlow.initialized) return;
    ofDisableAlphaBlending();

    intensityShader.begin();
    intensityShader.setUniform1f("intensity", intensityGain(intensity.get()));
    const ofTexture& newest = opticalFlow.frames[opticalFlow.current].getTexture();
    const ofTexture& before = opticalFlow.frames[opticalFlow.previous].getTexture();
    intensityShader.setUniformTexture("tex", newest, kTexUnit);
    newest.draw(kPreviewX, 0.f, kPreviewWidth, kPreviewHeight);
    intensityShader.setUniformTexture("tex", before, kTexUnit);
    before.draw(kPreviewX, kPreviewHeight, kPreviewWidth, kPreviewHeight);
    intensityShader.end();

    if (velocityMap.get()) {
        ofSetColor(255);
        const ofTexture& flow = opticalFlow.getFlowTexture();
        flowViewerShader.begin();
        flowViewerShader.setUniformTexture("tex", flow, kTexUnit);
        flow.draw(kPreviewX, 2.f * kPreviewHeight, flow.getWidth() * 0.5f, flow.getHeight() * 0.5f);
        flowViewerShader.end();
    }
    // The previews leave the draw colour white, also when the flow map is off.
    ofSetColor(255);

    gui.draw();
}

void KinectOpticalFlow::draw3d() {
    if (!opticalFlow.initialized || positionOutput == nullptr || velocityOutput == nullptr) return;
    ofFill();
    ofEnableDepthTest();

    const int points = kWidth * kHeight;
    if (pointCloud.get()) {
        pointCloudShader.begin();
        pointCloudShader.setUniform1f("intensity", intensityGain(intensity.get()));
        pointCloudShader.setUniformTexture("tex", opticalFlow.frames[opticalFlow.current].getTexture(),
                                           kPointColorTexUnit);
        pointCloudShader.setUniformTexture("pos3d_tex", *positionOutput, kPointPos3dTexUnit);
        cloudVbo.draw(GL_POINTS, 0, points);
        pointCloudShader.end();
    }

    // The arrows are never hidden by a point cloud drawn before them.
    glClear(GL_DEPTH_BUFFER_BIT);

    if (velocityArrow.get()) {
        arrowShader.begin();
        arrowShader.setUniformTexture("pos3d_tex", *positionOutput, kArrowPos3dTexUnit);
        arrowShader.setUniformTexture("vel3d_tex", *velocityOutput, kArrowVel3dTexUnit);
        arrowVbo.draw(GL_POINTS, 0, points);
        arrowShader.end();
    }

    ofDisableDepthTest();
}
