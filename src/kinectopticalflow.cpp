/*
 * Runs one depth camera's motion pipeline on the GPU. The constructor only looks up the device
 * serial; setup then loads the shaders, opens the device and allocates every texture, vertex
 * buffer, frame buffer and GUI parameter, so it must run before update. Each update builds the
 * model matrix and may feed the camera's IR image to the optical flow. It then loads depth into a
 * two-slot previous/current pair, splits and compresses the depth, and packs the flow into bytes
 * and compresses it. Last it turns flow and depth into 3D velocity and position, optionally
 * median-filters them, and copies the chosen results into frame buffers. Every compute pass ends
 * with a memory barrier, so the next pass, the copies and the readbacks see its image stores.
 */
#include "kinectopticalflow.h"

#include "ofGLStateGuards.h"
#include "ofGraphics.h"
#include "shaderloader.h"

#include <libfreenect2/libfreenect2.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// What the programs declare.
// pos_vel_3d.comp
constexpr GLuint kVel2dImg = 0;
constexpr GLuint kVel3dImg = 1;
constexpr GLuint kPos3dImg = 2;
constexpr int kPreDepthTexUnit = 0;
constexpr int kDepthTexUnit = 1;
// median.comp
constexpr GLuint kSrcImg = 0;
constexpr GLuint kDstImg = 1;
constexpr GLuint kSrcImg2 = 2;
constexpr GLuint kDstImg2 = 3;
// medianWindowForPass clamps the win_size uniform to this value, while the Median Size parameter
// itself may hold any number.
constexpr int kMaxMedianWindow = 9;  // MAX_WIN_SIZE
// depth_to_high_low_freenect.comp
constexpr GLuint kDepthImg = 0;
constexpr GLuint kDepthLowHighImg = 1;

// What readers of a pass's image stores need before they look: image loads of a later pass,
// texture fetches (the copies, the drawing, the compressor) and readbacks.
constexpr GLbitfield kStoredImageReaders =
    GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT;

// The colour is set to white so the drawn texture is not tinted, and blending is off so alpha does
// not mix with the buffer's old contents; blending stays disabled after the return. The texture is
// stretched to the whole buffer.
void copyInto(ofFbo& fbo, const ofTexture& texture) {
    fbo.begin();
    ofSetColor(255);
    ofDisableAlphaBlending();
    texture.draw(0, 0, fbo.getWidth(), fbo.getHeight());
    fbo.end();
}

// The pixel centres of the depth image, row by row, with `coords` floats each (x, y[, 0]).
std::vector<float> pixelCentres(int coords) {
    // One push per coordinate, so the size ends at exactly kWidth * kHeight * coords; any coords
    // other than 3 gives two floats per pixel.
    std::vector<float> v;
    v.reserve(static_cast<size_t>(KinectOpticalFlow::kWidth * KinectOpticalFlow::kHeight * coords));
    for (int y = 0; y < KinectOpticalFlow::kHeight; ++y) {
        for (int x = 0; x < KinectOpticalFlow::kWidth; ++x) {
            v.push_back(static_cast<float>(x) + 0.5f);
            v.push_back(static_cast<float>(y) + 0.5f);
            if (coords == 3) v.push_back(0.f);
        }
    }
    return v;
}

}  // namespace

// Flow is read as an image and velocity and position are written as images. The two depth frames
// are sampled as textures on units 0 and 1. The caller chooses the group counts.
void dispatchPosVel3d(const ofShader& shader, const PosVel3dUniforms& uniforms, const ofTexture& flow,
                      const ofTexture& previousDepth, const ofTexture& currentDepth, const ofTexture& velocity,
                      const ofTexture& position, unsigned groupsX, unsigned groupsY) {
    shader.begin();
    shader.setUniformMatrix4f("model_mat", uniforms.modelMatrix);
    shader.setUniform3f("box_size", uniforms.boxSize.x, uniforms.boxSize.y, uniforms.boxSize.z);
    shader.setUniform1i("clip", uniforms.clip ? 1 : 0);
    shader.setUniform1f("scale", 1.f);
    shader.setUniform1f("cam_dot_threshold", uniforms.camDot);
    shader.setUniform1f("depth_diff_threshold", uniforms.depthDiffThreshold);
    flow.bindAsImage(kVel2dImg, GL_READ_ONLY, 0, GL_FALSE, 0);
    velocity.bindAsImage(kVel3dImg, GL_WRITE_ONLY, 0, GL_FALSE, 0);
    position.bindAsImage(kPos3dImg, GL_WRITE_ONLY, 0, GL_FALSE, 0);
    shader.setUniformTexture("pre_depth_tex", previousDepth, kPreDepthTexUnit);
    shader.setUniformTexture("depth_tex", currentDepth, kDepthTexUnit);
    shader.dispatchCompute(groupsX, groupsY, 1);
    shader.end();
    // Issued after end, so the median pass's image loads, copyInto's texture fetches and any
    // readback all see the stores.
    glMemoryBarrier(kStoredImageReaders);
}

void dispatchMedian(const ofShader& shader, int medianSize, const ofTexture& velocity, const ofTexture& velocityMedian,
                    const ofTexture& position, const ofTexture& positionMedian, unsigned groupsX, unsigned groupsY) {
    shader.begin();
    // Clamped to 1..9 here, so an out-of-range setting still dispatches a window the program
    // accepts.
    shader.setUniform1i("win_size", medianWindowForPass(medianSize));
    velocity.bindAsImage(kSrcImg, GL_READ_ONLY, 0, GL_FALSE, 0);
    velocityMedian.bindAsImage(kDstImg, GL_WRITE_ONLY, 0, GL_FALSE, 0);
    position.bindAsImage(kSrcImg2, GL_READ_ONLY, 0, GL_FALSE, 0);
    positionMedian.bindAsImage(kDstImg2, GL_WRITE_ONLY, 0, GL_FALSE, 0);
    shader.dispatchCompute(groupsX, groupsY, 1);
    shader.end();
    glMemoryBarrier(kStoredImageReaders);
}

ofMatrix4x4 makeModelMatrix(const ofVec3f& rotationDegrees, const ofVec3f& positionMetres) {
    ofMatrix4x4 m;
    m.makeIdentityMatrix();
    // Degrees about x, y and z are combined into one quaternion, which is applied before the
    // translation.
    m.rotate(ofQuaternion(rotationDegrees.x, ofVec3f(1, 0, 0), rotationDegrees.y, ofVec3f(0, 1, 0),
                          rotationDegrees.z, ofVec3f(0, 0, 1)));
    m.translate(positionMetres);
    return m;
}

// Even values round up to the next odd value and odd values stay: 4 gives 5, 3 gives 3, 0 gives 1.
// Division truncates toward zero, so -3 gives -1.
int oddMedianSize(int value) { return value / 2 * 2 + 1; }

int medianWindowForPass(int medianSize) { return std::clamp(medianSize, 1, kMaxMedianWindow); }

uint8_t packFlowByte(float v) {
    const float shifted = v + 128.f;
    // Compared before any conversion: not a number and everything below 0 give 0.
    if (!(shifted >= 0.f)) return 0;
    if (shifted >= 255.f) return 255;
    return static_cast<uint8_t>(static_cast<int>(shifted));
}

// The parameters get their plain values here; setup registers them with names and ranges, and the
// settings file may then replace them.
KinectOpticalFlow::KinectOpticalFlow(int deviceIndex) {
    // The parameters' defaults; setup names them and gives their ranges.
    intensity = 100.f;
    pointCloud = true;
    velocityArrow = false;
    velocityMap = true;
    updateOnNewFrame = false;
    camDot = 0.9f;
    depthDiffThreshold = 0.1f;
    useMedian = true;
    medianSize = 3;
    position = ofVec3f(0, 0, 0);
    rotation = ofVec3f(0, 0, 0);

    // A context that lives only for this lookup; the device itself is opened in setup.
    libfreenect2::Freenect2 context(nullptr);
    serial = context.getDeviceSerialNumber(deviceIndex);
    settingsFile = serial + "-settings.xml";
}

std::string KinectOpticalFlow::getSerial() const { return serial; }

// Shaders are loaded before the device and buffers are created. The vertex buffers hold fixed
// pixel centres, and the shaders place each point from the textures.
void KinectOpticalFlow::setup() {
    loadShaders();
    kinect = std::make_shared<ofxLibFreenect2>(serial, 3);

    const std::vector<float> arrowPoints = pixelCentres(2);
    arrowVbo.setVertexData(arrowPoints.data(), 2, kWidth * kHeight, GL_STATIC_DRAW);
    const std::vector<float> cloudPoints = pixelCentres(3);
    cloudVbo.setVertexData(cloudPoints.data(), 3, kWidth * kHeight, GL_STATIC_DRAW);

    velocityTexture.allocate(kWidth, kHeight, GL_RGBA16F);
    velocityMedianTexture.allocate(kWidth, kHeight, GL_RGBA16F);
    positionTexture.allocate(kWidth, kHeight, GL_RGBA16F);
    positionMedianTexture.allocate(kWidth, kHeight, GL_RGBA16F);

    // Shaped after the device's current depth pixels; loadDepthFrame allocates again lazily if a
    // slot is still empty.
    for (ofTexture& depth : depthTextures) depth.allocate(frontDepthPixels());

    parameters.setName(serial);
    // Each parameter takes its current value as its default, so the constructor's values become
    // the starting point.
    parameters.add(intensity.set("Intensity", intensity.get(), 0.f, 256.f));
    parameters.add(pointCloud.set("Point Cloud", pointCloud.get()));
    parameters.add(velocityArrow.set("Velocity Arrow", velocityArrow.get()));
    parameters.add(velocityMap.set("Velocity Map", velocityMap.get()));
    parameters.add(updateOnNewFrame.set("Update on New Frame", updateOnNewFrame.get()));
    parameters.add(camDot.set("Cam Dot", camDot.get(), 0.f, 1.f));
    parameters.add(depthDiffThreshold.set("Depth Diff. Th.", depthDiffThreshold.get(), 0.f, 0.5f));
    parameters.add(useMedian.set("Use Median", useMedian.get()));
    parameters.add(medianSize.set("Median Size", medianSize.get(), 1, 9));
    parameters.add(position.set("Position", position.get(), ofVec3f(-10), ofVec3f(10)));
    parameters.add(rotation.set("Rotation", rotation.get(), ofVec3f(-180), ofVec3f(180)));
    parameters.add(opticalFlow.parameters);

    gui.setup(parameters, settingsFile, 1280, 0);
    gui.setName("K" + serial);
    // Loaded after setup, so saved values replace the defaults above.
    gui.loadFromFile(settingsFile);

    ofFbo::Settings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.colorFormats = {GL_RGBA16F};
    settings.useDepth = false;
    settings.useStencil = false;
    settings.minFilter = GL_NEAREST;
    settings.maxFilter = GL_NEAREST;
    // Nearest filtering and no samples keep readers of these buffers from mixing neighbouring
    // pixels' positions or velocities.
    settings.numSamples = 0;
    velocityFbo.allocate(settings);
    positionFbo.allocate(settings);
}

void KinectOpticalFlow::loadShaders() {
    std::fputs("load shader\n", stdout);
    std::fflush(stdout);
    opticalFlow.loadShaders();
    const std::string header = KINECTOPTICALFLOW_HEADER_PATH;
    loadShader(flowViewerShader, header, "shaders/pass.vert", "shaders/optical_flow_viewer.frag", "");
    loadShader(arrowShader, header, "shaders/arrow.vert", "shaders/arrow.frag", "shaders/arrow.geom");
    loadShader(pointCloudShader, header, "shaders/p3d.vert", "shaders/p3d.frag", "");
    loadComputeShader(posVel3dShader, header, "shaders/pos_vel_3d.comp");
    loadComputeShader(medianShader, header, "shaders/median.comp");
    loadShader(intensityShader, header, "shaders/intensity.vert", "shaders/intensity.frag", "");
    loadComputeShader(depthToHighLowShader, header, "shaders/depth_to_high_low_freenect.comp");
}

// Dereferences kinect, so it is valid only after setup.
const ofFloatPixels& KinectOpticalFlow::frontDepthPixels() const { return kinect->getDepthPixels(); }

const ofTexture& KinectOpticalFlow::captureDepthTexture() const { return kinect->depthTexture; }

const ofTexture& KinectOpticalFlow::captureIrTexture() const { return kinect->irTexture; }

void KinectOpticalFlow::update(bool holdFlowInput) {
    modelMatrix = makeModelMatrix(rotation.get(), position.get());
    // Written back every frame, so the GUI and the median pass always see an odd size.
    medianSize = oddMedianSize(medianSize.get());

    kinect->update();
    // With Update on New Frame off, the flow and depth stages run on every call.
    if (!updateOnNewFrame.get() || kinect->isFrameNew()) {
        if (holdFlowInput) {
            // The flow is recomputed on its held input. Depth is not reloaded and nothing is
            // compressed, so the previous/current depth pair stays as it was.
            opticalFlow.compute();
        } else {
            opticalFlow.update(captureIrTexture());
            loadDepthFrame();
            // Sized from the capture texture on first use, not from kWidth × kHeight.
            if (!depthBytesTexture.isAllocated()) {
                depthBytesTexture.allocate(static_cast<int>(captureDepthTexture().getWidth()),
                                           static_cast<int>(captureDepthTexture().getHeight()), GL_RG8);
            }
            depthSplitPass();
            compressDepth();
            if (!flowBytePixels.isAllocated()) flowBytePixels.allocate(kWidth, kHeight, 2);
            if (!flowPixels.isAllocated()) flowPixels.allocate(kWidth, kHeight, 2);
            readAndPackFlow(opticalFlow.getFlowTexture());
            if (!flowBytesTexture.isAllocated()) {
                flowBytesTexture.allocate(static_cast<int>(flowBytePixels.getWidth()),
                                          static_cast<int>(flowBytePixels.getHeight()), GL_RG8);
            }
            flowBytesTexture.loadData(flowBytePixels);
            compressFlow();
        }
    }

    // Chosen before the passes, so copyOutputs copies the filtered results only when the median
    // pass runs.
    if (useMedian.get()) {
        positionOutput = &positionMedianTexture;
        velocityOutput = &velocityMedianTexture;
    } else {
        positionOutput = &positionTexture;
        velocityOutput = &velocityTexture;
    }
    // Until a flow exists (or while Max Level keeps it from existing) nothing is computed: the
    // results and frame buffers keep what they hold, zeros before the first flow.
    if (!posVel3dPass(opticalFlow.getFlowTexture())) return;
    if (useMedian.get()) medianPass();
    copyOutputs();
}

bool KinectOpticalFlow::loadDepthFrame() {
    const ofFloatPixels& pixels = frontDepthPixels();
    if (!pixels.isAllocated()) return false;
    // The swap happens only when pixels exist, so the older slot is overwritten and the one just
    // read becomes the previous frame.
    std::swap(currentDepth, previousDepth);
    ofTexture& depth = depthTextures[currentDepth];
    if (!depth.isAllocated()) depth.allocate(pixels);
    depth.loadData(pixels);
    return true;
}

void KinectOpticalFlow::depthSplitPass() {
    const ofTexture& depth = captureDepthTexture();
    depthToHighLowShader.begin();
    depth.bindAsImage(kDepthImg, GL_READ_ONLY, 0, GL_FALSE, 0);
    depthBytesTexture.bindAsImage(kDepthLowHighImg, GL_WRITE_ONLY, 0, GL_FALSE, 0);
    // Rounds width / 32 up in floats: 512 gives 543 * 0.03125 = 16.97 and then 16, and 513 gives
    // 17.
    const auto groupsX = static_cast<GLuint>(static_cast<int>((depth.getWidth() + 31.f) * 0.03125f));
    const auto groupsY = static_cast<GLuint>(static_cast<int>((depth.getHeight() + 31.f) * 0.03125f));
    depthToHighLowShader.dispatchCompute(groupsX, groupsY, 1);
    depthToHighLowShader.end();
    glMemoryBarrier(kStoredImageReaders);
}

void KinectOpticalFlow::compressDepth() { depthCompressor.compress(depthBytesTexture); }

void KinectOpticalFlow::compressFlow() { flowCompressor.compress(flowBytesTexture); }

void KinectOpticalFlow::readAndPackFlow(const ofTexture& flow) {
    const ofTextureData& data = flow.getTextureData();
    // Reads back only an RG16F flow of exactly flowPixels' size, so glGetTexImage cannot write
    // past the client buffer.
    const bool readable = flow.isAllocated() && data.glInternalFormat == GL_RG16F &&
                          flow.getWidth() == static_cast<float>(flowPixels.getWidth()) &&
                          flow.getHeight() == static_cast<float>(flowPixels.getHeight()) &&
                          flowPixels.getNumChannels() == 2;
    if (readable) {
        // The flow may have been written by image stores; the readback must see them.
        glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
        // Into client memory with tight rows; the caller's pack state and binding come back.
        ofScopedPixelStore pack(ofPixelTransfer::Pack, flowPixels.getWidth() * 2 * sizeof(float),
                                ofPixelSource::ClientMemory);
        ofScopedTextureBinding bind(data.textureTarget, data.textureID);
        glGetTexImage(data.textureTarget, 0, GL_RG, GL_FLOAT, flowPixels.getData());
    } else {
        // No flow of this size: no motion, rather than the last frame's or undefined bytes.
        flowPixels.set(0.f);
    }
    // The smaller of the two counts, so a shape mismatch between the float and byte images cannot
    // overrun either one.
    const size_t count = std::min(flowPixels.size(), flowBytePixels.size());
    const float* in = flowPixels.getData();
    uint8_t* out = flowBytePixels.getData();
    for (size_t i = 0; i < count; ++i) out[i] = packFlowByte(in[i]);
}

// Compares the flow against the result textures' size, kWidth × kHeight, since the position and
// velocity pass reads it pixel for pixel.
bool KinectOpticalFlow::hasUsableFlow(const ofTexture& flow) const {
    return flow.isAllocated() && flow.getWidth() == velocityTexture.getWidth() &&
           flow.getHeight() == velocityTexture.getHeight();
}

bool KinectOpticalFlow::posVel3dPass(const ofTexture& flow) {
    if (!hasUsableFlow(flow)) return false;
    PosVel3dUniforms uniforms;
    uniforms.modelMatrix = modelMatrix;
    uniforms.boxSize = boxSize;
    uniforms.clip = clip;
    uniforms.camDot = camDot.get();
    uniforms.depthDiffThreshold = depthDiffThreshold.get();
    // Passes the older and newer depth slots in that order, matching the program's pre_depth_tex
    // and depth_tex.
    dispatchPosVel3d(posVel3dShader, uniforms, flow, depthTextures[previousDepth], depthTextures[currentDepth],
                     velocityTexture, positionTexture, kGroupsX, kGroupsY);
    return true;
}

// Passes the raw parameter; dispatchMedian clamps it to the window the program accepts.
void KinectOpticalFlow::medianPass() {
    dispatchMedian(medianShader, medianSize.get(), velocityTexture, velocityMedianTexture, positionTexture,
                   positionMedianTexture, kGroupsX, kGroupsY);
}

// Goes through the pointers update chose, so the raw or median results land in the same two frame
// buffers.
void KinectOpticalFlow::copyOutputs() {
    copyInto(positionFbo, *positionOutput);
    copyInto(velocityFbo, *velocityOutput);
}
