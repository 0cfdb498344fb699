#pragma once
// One motion-field object on a virtual sensor that delivers nothing, with every input of its
// drawing under the test's control: the optical flow's two frames, its flow texture and the
// position and velocity outputs.
#include "kinectopticalflow.h"
#include "ofEasyCam.h"

#include <array>
#include <functional>
#include <memory>

namespace drawtest {

constexpr int kW = KinectOpticalFlow::kWidth;
constexpr int kH = KinectOpticalFlow::kHeight;

using Vec4 = std::array<float, 4>;

struct Field {
    std::unique_ptr<KinectOpticalFlow> flow;
    ofTexture position;  // GL_RGBA16F as the motion field's outputs
    ofTexture velocity;

    // A set-up object whose optical flow has run on two frames (previous, then current) of the
    // given infrared values, with its outputs pointing at `position` and `velocity` (all zero).
    static std::unique_ptr<Field> make(const std::function<float(int, int)>& previousIr,
                                       const std::function<float(int, int)>& currentIr);
    // The infrared frames again (the flow's frame buffers hold them).
    void setFrames(const std::function<float(int, int)>& previousIr, const std::function<float(int, int)>& currentIr);
    void setFlow(const std::function<std::array<float, 2>(int, int)>& f);
    void setPositions(const std::function<Vec4(int, int)>& f);
    void setVelocities(const std::function<Vec4(int, int)>& f);
};

// The infrared texture the capture gives: one float channel shown in red, green and blue.
ofTexture makeInfrared(const std::function<float(int, int)>& f);
void loadRGBA(ofTexture& t, const std::function<Vec4(int, int)>& f);

// Kit pixel (origin top-left of the view, y down) of a world point seen by the camera at
// distance 6 on the preset axis, looking at the origin, through a 60 degree vertical field over
// a w x h view. Written from the camera's geometry, not from the kit's matrices.
std::array<float, 2> presetPixel(char axis, const std::array<float, 3>& world, float w, float h);

// Primitives that the geometry stage emits while `body` runs.
GLuint primitivesGenerated(const std::function<void()>& body);

}  // namespace drawtest
