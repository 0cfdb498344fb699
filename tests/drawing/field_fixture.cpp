/*
 * Puts every drawing input of one KinectOpticalFlow under test control. makeInfrared and loadRGBA
 * turn per-pixel functions into kW x kH textures. Field::make points the virtual bus at a sensor
 * without frames, sets the object up, runs its optical flow on two frames and points its outputs
 * at the Field's own position and velocity textures; the setters then overwrite those inputs
 * between draws. presetPixel projects a world point by hand for comparison with drawn pixels, and
 * primitivesGenerated counts primitives with a GL query.
 */
#include "field_fixture.h"

#include "ofGraphics.h"

#include <libfreenect2/virtual_bus.h>

#include <cmath>
#include <vector>

namespace drawtest {

ofTexture makeInfrared(const std::function<float(int, int)>& f) {
    ofFloatPixels px;
    px.allocate(kW, kH, 1);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) px.at(x, y) = f(x, y);
    ofTexture t;
    t.allocate(px);
    return t;
}

void loadRGBA(ofTexture& t, const std::function<Vec4(int, int)>& f) {
    std::vector<float> v(static_cast<size_t>(kW * kH * 4));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Vec4 c = f(x, y);
            for (int k = 0; k < 4; ++k) v[static_cast<size_t>((y * kW + x) * 4 + k)] = c[k];
        }
    // Allocates only on first use, as GL_RGBA16F; later calls reuse the texture and its format.
    if (!t.isAllocated()) t.allocate(kW, kH, GL_RGBA16F);
    t.loadData(v.data(), kW, kH, GL_RGBA);
}

std::unique_ptr<Field> Field::make(const std::function<float(int, int)>& previousIr,
                                   const std::function<float(int, int)>& currentIr) {
    // A sensor that never delivers: the object's own update plays no part here.
    libfreenect2::VirtualBus::instance().configure("000000000001:no-frames");
    auto field = std::make_unique<Field>();
    field->flow = std::make_unique<KinectOpticalFlow>(0);
    field->flow->setup();
    field->setFrames(previousIr, currentIr);
    const auto zero = [](int, int) { return Vec4{0, 0, 0, 1}; };
    field->setPositions(zero);
    field->setVelocities(zero);
    // The flow keeps plain pointers to this Field's textures, so they stay valid only while the
    // returned Field lives.
    field->flow->positionOutput = &field->position;
    field->flow->velocityOutput = &field->velocity;
    return field;
}

void Field::setFrames(const std::function<float(int, int)>& previousIr,
                      const std::function<float(int, int)>& currentIr) {
    // Each call passes a new texture; the first call supplies the previous frame, the second the
    // current one.
    flow->opticalFlow.update(makeInfrared(previousIr));
    flow->opticalFlow.update(makeInfrared(currentIr));
}

void Field::setFlow(const std::function<std::array<float, 2>(int, int)>& f) {
    std::vector<float> v(static_cast<size_t>(kW * kH * 2));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::array<float, 2> d = f(x, y);
            v[static_cast<size_t>((y * kW + x) * 2)] = d[0];
            v[static_cast<size_t>((y * kW + x) * 2 + 1)] = d[1];
        }
    // Writes straight into the flow's own texture, replacing the flow it computed; two floats (dx,
    // dy) per pixel, row-major.
    ofTexture& t = const_cast<ofTexture&>(flow->opticalFlow.getFlowTexture());
    t.loadData(v.data(), kW, kH, GL_RG);
}

void Field::setPositions(const std::function<Vec4(int, int)>& f) { loadRGBA(position, f); }
void Field::setVelocities(const std::function<Vec4(int, int)>& f) { loadRGBA(velocity, f); }

std::array<float, 2> presetPixel(char axis, const std::array<float, 3>& p, float w, float h) {
    // Camera axes in the world: right, up, and the eye's position on the preset axis.
    float right, up, depth;
    switch (axis) {
        case 'x': right = -p[2]; up = p[1]; depth = 6.f - p[0]; break;
        case 'y': right = p[0]; up = -p[2]; depth = 6.f - p[1]; break;
        default: right = p[0]; up = p[1]; depth = 6.f - p[2]; break;
    }
    // f = 1 / tan(30 degrees) for the 60 degree vertical field; x is further divided by the aspect
    // w / h. Example for 'z' at 1024 x 848: world (0, 0, 0) gives right 0, up 0, depth 6, so both
    // NDC values are 0 and the pixel is (512, 424). Pixel y is flipped by (1 - ndcY) because kit
    // rows grow downward.
    const float f = 1.f / std::tan(float(M_PI) / 6.f);
    const float ndcX = f / (w / h) * right / depth, ndcY = f * up / depth;
    return {(ndcX + 1.f) * 0.5f * w, (1.f - ndcY) * 0.5f * h};
}

GLuint primitivesGenerated(const std::function<void()>& body) {
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    body();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint n = 0;
    // GL_QUERY_RESULT waits until the count is available, so the result covers everything body
    // issued.
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &n);
    glDeleteQueries(1, &query);
    return n;
}

}  // namespace drawtest
