// The 3D view (1024 × 848, multisampled, through the camera) and the top view (320 × 320, sent)
// with one and two sensors, each drawing its 217,088 points and arrows. Every iteration ends
// with glFinish, so the time is the GPU's too.
#include "appviews.h"
#include "field_fixture.h"
#include "ofGraphics.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using drawtest::Field;
using drawtest::kH;
using drawtest::kW;
using drawtest::Vec4;

// Sensors with every pixel valid: a tilted wall before the camera, all moving. Released at
// exit before the statics that their capture threads still log through.
std::vector<std::unique_ptr<Field>>* all = nullptr;

std::vector<std::unique_ptr<Field>>& sensors() {
    if (all) return *all;
    all = new std::vector<std::unique_ptr<Field>>();
    while (all->size() < 2) {
        const float shift = static_cast<float>(all->size());
        auto f = Field::make([](int x, int y) { return float(40 * x + y); }, [](int x, int y) { return float(40 * x + y + 7); });
        f->setPositions([shift](int x, int y) {
            return Vec4{(x - 256) / 128.f + shift, 0.2f + (423 - y) / 106.f, -1.f - x / 512.f, 1};
        });
        f->setVelocities([](int x, int y) { return Vec4{0.01f * (x % 7), 0.005f * (y % 5), 0.002f, 1}; });
        f->flow->velocityArrow = true;
        f->flow->pointCloud = true;
        all->push_back(std::move(f));
    }
    std::atexit([] {
        delete all;
        all = nullptr;
    });
    return *all;
}

void drawSensors(int count) {
    for (int i = 0; i < count; ++i) sensors()[static_cast<size_t>(i)]->flow->draw3d();
}

void BM_View3d(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    sensors();
    ofFbo viewFbo;
    ofEasyCam cam;
    setupView(viewFbo, cam);
    // Once before timing: the driver builds its program variants at the first draw.
    renderView(viewFbo, cam, {8, 5, 8}, [count] { drawSensors(count); });
    glFinish();
    for (auto _ : state) {
        renderView(viewFbo, cam, {8, 5, 8}, [count] { drawSensors(count); });
        glFinish();
    }
    state.counters["samples"] = static_cast<double>(viewFbo.getSettings().numSamples);
}

void BM_TopView(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    sensors();
    ofFbo topFbo;
    ofMatrix4x4 ortho, view;
    std::shared_ptr<SpoutLib::Sender> sender;
    renderTopView(true, topFbo, ortho, view, sender, {8, 5, 8}, 320, 320, 5, [count] { drawSensors(count); });
    glFinish();
    for (auto _ : state) {
        renderTopView(true, topFbo, ortho, view, sender, {8, 5, 8}, 320, 320, 5, [count] { drawSensors(count); });
        glFinish();
    }
}

BENCHMARK(BM_View3d)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TopView)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
