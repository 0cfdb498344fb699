/*
 * Computes dense optical flow on the GPU between two frame slots whose roles swap on each update.
 * update copies the input into the current slot's frame buffer. compute then sizes one Slice per
 * pyramid level, builds the gray, downsampled and encoded pyramid of the current slot, takes
 * gradients of the previous slot's pyramid, and solves the flow from the coarsest level to the
 * finest. Each slot's pyramid stays in its Slice textures, so the previous one is rebuilt only
 * when needsPreviousPyramid is set, after a shader load or a Max Level change. A memory barrier
 * follows every pass whose output the next pass reads as an image.
 */
#include "ofxopticalflow.h"

#include "ofGraphics.h"
#include "shaderloader.h"

#include <algorithm>

namespace {

// Image units, as the programs declare them.
// gray.comp, downsample.comp, encode.comp: src_img 0, out_img 1.
constexpr GLuint kSrcImg = 0;
constexpr GLuint kOutImg = 1;
// IxIy.comp: src_img 0, Ix_img 1, Iy_img 2.
constexpr GLuint kIxImg = 1;
constexpr GLuint kIyImg = 2;
// optical_flow.comp.
constexpr GLuint kVelImg = 0;
constexpr GLuint kI1Img = 1;
constexpr GLuint kI2Img = 2;
constexpr GLuint kIx1Img = 3;
constexpr GLuint kIy1Img = 4;
constexpr GLuint kFlowOutImg = 5;

// Makes image stores of the dispatches so far visible to image loads in later dispatches; without
// it a pass may read texels its predecessor has not yet written.
void imageBarrier() { glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT); }

// After the last flow pass: the flow texture's readers outside this object load it as an image,
// sample it (previews) or read it back (the byte-packed flow), and the writer orders all three.
void resultBarrier() {
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);
}

void allocateLevelTexture(ofTexture& texture, int w, int h, GLint format) {
    texture.allocate(w, h, format);
    texture.setTextureMinMagFilter(GL_NEAREST, GL_NEAREST);
}

}  // namespace

ofxOpticalFlow::ofxOpticalFlow() {
    parameters.setName("ofxOpticalFlow");
    maxLevel.set("Max Level", 5, 1, 10);
    parameters.add(maxLevel);
    iterations.set("Iterations", 5, 1, 20);
    parameters.add(iterations);
    halfWindow.set("Half Window", 4, 2, 7);
    parameters.add(halfWindow);
    // The handle ends the subscription with this object: the parameter's value is shared with
    // whatever group or panel holds it, and may outlive it.
    maxLevelListener = maxLevel.newListener([this](int& value) { onMaxLevelChanged(value); }, 200);
}

void ofxOpticalFlow::loadShaders() {
    loadComputeShader(opticalFlowShader, OFXOPTICALFLOW_HEADER_PATH, "shaders/optical_flow.comp");
    loadComputeShader(grayShader, OFXOPTICALFLOW_HEADER_PATH, "shaders/gray.comp");
    loadComputeShader(downsampleShader, OFXOPTICALFLOW_HEADER_PATH, "shaders/downsample.comp");
    loadComputeShader(encodeShader, OFXOPTICALFLOW_HEADER_PATH, "shaders/encode.comp");
    loadComputeShader(ixiyShader, OFXOPTICALFLOW_HEADER_PATH, "shaders/IxIy.comp");
    // On the first load no previous pyramid exists, and after a reload the held one came from the
    // old programs.
    needsPreviousPyramid = true;
}

void ofxOpticalFlow::update(const ofTexture& input) {
    // The slot written last frame becomes the previous one. Starting from current 0 and previous
    // 1, the first update writes slot 1 and the second writes slot 0.
    std::swap(current, previous);
    initialized = true;
    allocateFrames(input);

    ofFbo& slot = frames[current];
    slot.begin();
    // Blending off, so the input's alpha is copied rather than mixed with the slot's old contents;
    // white, so the draw does not tint the input.
    ofDisableAlphaBlending();
    ofSetColor(255);
    input.draw(0, 0);
    slot.end();

    compute();
}

void ofxOpticalFlow::compute() {
    // The slots are allocated only by update, so compute before the first update does nothing.
    if (!frames[current].isAllocated()) return;
    allocateSlices();
    // Max Level below 1: no level, nothing to compute.
    if (slices.empty()) return;

    if (needsPreviousPyramid) {
        needsPreviousPyramid = false;
        buildPyramid(previous);
    }
    buildPyramid(current);

    const int levels = static_cast<int>(slices.size());
    // The gradient passes of all levels write separate textures and read only the encoded pyramid,
    // so one barrier after all of them suffices.
    for (int i = 0; i < levels; ++i) gradientPass(i);
    imageBarrier();

    // Each finer level reads the flow of the level above as its starting guess, so every level
    // needs a barrier before the next one is solved.
    for (int i = levels - 1; i > 0; --i) {
        flowPass(i);
        imageBarrier();
    }
    flowPass(0);
    resultBarrier();
}

const ofTexture& ofxOpticalFlow::getFlowTexture() const {
    if (slices.empty()) {
        // An unallocated texture that lives for the whole program, so the returned reference stays
        // valid.
        static ofTexture empty;
        return empty;
    }
    return slices.front()->flow;
}

// For example, with the range top at 10, a value of 15 gives 10 levels and -3 gives 0. The lower
// bound is 0 rather than the range's minimum, so a Max Level of 0 or below yields no slices.
int ofxOpticalFlow::levelCount() const {
    // Values outside the range come only from a hand-edited settings file: none below 1, and
    // no more than the range allows, so a huge value cannot exhaust memory.
    return std::clamp(maxLevel.get(), 0, std::max(0, maxLevel.getMax()));
}

void ofxOpticalFlow::dispatch(const ofShader& shader, float w, float h) const {
    const float groupSize = static_cast<float>(workGroupSize);
    // Rounds up to whole groups. A width of 424 gives (424 + 31) / 32 = 14.2, which truncates to
    // 14 groups covering 448 columns; a width of 512 gives exactly 16.
    const GLuint x = static_cast<GLuint>(static_cast<int>((w + groupSize - 1.f) / groupSize));
    const GLuint y = static_cast<GLuint>(static_cast<int>((h + groupSize - 1.f) / groupSize));
    shader.dispatchCompute(x, y, 1);
}

void ofxOpticalFlow::grayPass(int slot) {
    const ofTexture& frame = frames[slot].getTexture();
    ofTexture& gray = slices[0]->gray[slot];
    grayShader.begin();
    frame.bindAsImage(kSrcImg, GL_READ_ONLY, 0, GL_FALSE, 0);
    gray.bindAsImage(kOutImg, GL_WRITE_ONLY, 0, GL_FALSE, 0);
    // Level 0's gray texture has the frame's size, so this covers every output texel.
    dispatch(grayShader, frame.getWidth(), frame.getHeight());
    grayShader.end();
}

void ofxOpticalFlow::downsamplePass(int level, int slot) {
    // level must be at least 1; its source is the next finer level of the same slot.
    const ofTexture& finer = slices[static_cast<size_t>(level - 1)]->gray[slot];
    ofTexture& coarser = slices[static_cast<size_t>(level)]->gray[slot];
    downsampleShader.begin();
    finer.bindAsImage(kSrcImg, GL_READ_ONLY, 0, GL_FALSE, 0);
    coarser.bindAsImage(kOutImg, GL_WRITE_ONLY, 0, GL_FALSE, 0);
    dispatch(downsampleShader, coarser.getWidth(), coarser.getHeight());
    downsampleShader.end();
}

void ofxOpticalFlow::encodePass(int level, int slot) {
    Slice& s = *slices[static_cast<size_t>(level)];
    encodeShader.begin();
    s.gray[slot].bindAsImage(kSrcImg, GL_READ_ONLY, 0, GL_FALSE, 0);
    s.encoded[slot].bindAsImage(kOutImg, GL_WRITE_ONLY, 0, GL_FALSE, 0);
    dispatch(encodeShader, s.encoded[slot].getWidth(), s.encoded[slot].getHeight());
    encodeShader.end();
}

void ofxOpticalFlow::gradientPass(int level) {
    Slice& s = *slices[static_cast<size_t>(level)];
    ixiyShader.begin();
    // Gradients come only from the previous frame, which the flow pass binds as I1 beside these
    // gradients.
    s.encoded[previous].bindAsImage(kSrcImg, GL_READ_ONLY, 0, GL_FALSE, 0);
    s.ix.bindAsImage(kIxImg, GL_WRITE_ONLY, 0, GL_FALSE, 0);
    s.iy.bindAsImage(kIyImg, GL_WRITE_ONLY, 0, GL_FALSE, 0);
    dispatch(ixiyShader, s.ix.getWidth(), s.ix.getHeight());
    ixiyShader.end();
}

void ofxOpticalFlow::flowPass(int level) {
    Slice& s = *slices[static_cast<size_t>(level)];
    // The coarsest level has no coarser flow to start from.
    const bool coarsest = level == static_cast<int>(slices.size()) - 1;
    opticalFlowShader.begin();
    if (coarsest) {
        // vel_img keeps its last binding: the program does not read it without a guess.
        opticalFlowShader.setUniform1i("has_vel", 0);
    } else {
        slices[static_cast<size_t>(level + 1)]->flow.bindAsImage(kVelImg, GL_READ_ONLY, 0, GL_FALSE, 0);
        opticalFlowShader.setUniform1i("has_vel", 1);
    }
    s.encoded[previous].bindAsImage(kI1Img, GL_READ_ONLY, 0, GL_FALSE, 0);
    s.encoded[current].bindAsImage(kI2Img, GL_READ_ONLY, 0, GL_FALSE, 0);
    s.ix.bindAsImage(kIx1Img, GL_READ_ONLY, 0, GL_FALSE, 0);
    s.iy.bindAsImage(kIy1Img, GL_READ_ONLY, 0, GL_FALSE, 0);
    s.flow.bindAsImage(kFlowOutImg, GL_WRITE_ONLY, 0, GL_FALSE, 0);
    // Values outside the ranges (hand-edited settings) are held to them: a huge count or
    // window would stall the GPU, a negative window would make the length limit undefined.
    opticalFlowShader.setUniform1i("nIterations", std::clamp(iterations.get(), iterations.getMin(), iterations.getMax()));
    opticalFlowShader.setUniform1i("hw", std::clamp(halfWindow.get(), halfWindow.getMin(), halfWindow.getMax()));
    dispatch(opticalFlowShader, s.flow.getWidth(), s.flow.getHeight());
    opticalFlowShader.end();
}

void ofxOpticalFlow::buildPyramid(int slot) {
    // Each downsample reads the level that the step before wrote, hence a barrier per step. The
    // encode passes touch only their own level and share one barrier at the end.
    grayPass(slot);
    imageBarrier();
    const int levels = static_cast<int>(slices.size());
    for (int j = 1; j < levels; ++j) {
        downsamplePass(j, slot);
        imageBarrier();
    }
    for (int j = 0; j < levels; ++j) encodePass(j, slot);
    imageBarrier();
}

void ofxOpticalFlow::allocateFrames(const ofTexture& input) {
    const ofFbo& slot = frames[current];
    // Both slots are always allocated together, so checking the current one covers both.
    if (slot.isAllocated() && slot.getWidth() == input.getWidth() && slot.getHeight() == input.getHeight()) return;
    ofFbo::Settings settings;
    settings.width = static_cast<int>(input.getWidth());
    settings.height = static_cast<int>(input.getHeight());
    settings.colorFormats = {GL_RGBA16F};
    settings.textureTarget = GL_TEXTURE_2D;
    settings.minFilter = GL_LINEAR;
    settings.maxFilter = GL_LINEAR;
    settings.wrapModeHorizontal = GL_CLAMP_TO_EDGE;
    settings.wrapModeVertical = GL_CLAMP_TO_EDGE;
    settings.useDepth = false;
    settings.useStencil = false;
    settings.numSamples = 0;
    // A change of input size reallocates both slots, so the previous slot no longer holds the last
    // input.
    frames[previous].allocate(settings);
    frames[current].allocate(settings);
}

void ofxOpticalFlow::allocateSlices() {
    const ofTexture& frame = frames[current].getTexture();
    // Rebuilt on a Max Level change or when level 0 no longer matches the frame size; otherwise
    // the textures, and the pyramids in them, are kept.
    if (!slices.empty() && !needsReallocate && slices.front()->flow.getWidth() == frame.getWidth() &&
        slices.front()->flow.getHeight() == frame.getHeight())
        return;
    needsReallocate = false;
    slices.clear();
    int w = static_cast<int>(frame.getWidth());
    int h = static_cast<int>(frame.getHeight());
    const int levels = levelCount();
    for (int i = 0; i < levels; ++i) {
        auto slice = std::make_shared<Slice>();
        for (int s = 0; s < 2; ++s) {
            allocateLevelTexture(slice->gray[s], w, h, GL_R16F);
            allocateLevelTexture(slice->encoded[s], w, h, GL_RGBA16F);
        }
        allocateLevelTexture(slice->ix, w, h, GL_RGBA16F);
        allocateLevelTexture(slice->iy, w, h, GL_RGBA16F);
        allocateLevelTexture(slice->flow, w, h, GL_RG16F);
        slices.push_back(std::move(slice));
        // Halves the size with rounding up. With 5 levels, 512 × 424 becomes 256 × 212, 128 × 106,
        // 64 × 53, and then 32 × 27.
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
}

void ofxOpticalFlow::onMaxLevelChanged(int&) {
    // The level count is read at the next allocateSlices. Both slots' pyramids are lost with the
    // old slices, so the previous one must be rebuilt as well.
    needsReallocate = true;
    needsPreviousPyramid = true;
}
