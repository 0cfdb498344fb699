// Time of one KinectOpticalFlow::update on one virtual sensor showing the moving scene, with the
// default parameters (Max Level 5, Iterations 5, Half Window 4, Use Median on, Median Size 3),
// every update taking a new frame set. The sensor is raised 1.5 m so the scene lies in the box.
//
// BM_Update: the whole update, waited for with glFinish (wall time).
// BM_Passes: the same steps issued one by one in the order update runs them, each finished with
// glFinish and timed on the wall clock (llvmpipe runs compute work outside GL timer queries);
// counters "<step>_ms" per update, and "cpu_outside_ms" for the host work between the passes
// (pose, odd median size, gate and output choice); "median_per_pos_vel_3d" is the median's time
// over the 3D pass's in the same repetition, as both read the same texels.
// BM_MedianWindow/<size>: the median pass alone at each odd window size on the last frame, its
// time being the benchmark's; the 3D pass runs before each and is timed beside it
// ("pos_vel_3d_ms", "median_per_pos_vel_3d").
// Handing the next frame set over (the virtual sensor's thread) is outside every timing.
#include "kinectopticalflow.h"

#include <libfreenect2/logger.h>
#include <libfreenect2/virtual_bus.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

const std::string kSerial = "500000000001";

class Sensor {
public:
    Sensor() {
        bus_.clear();
        libfreenect2::setGlobalLogger(nullptr);
        libfreenect2::VirtualSensor s;
        s.serial = kSerial;
        s.framesPerSecond = 0.0;
        bus_.plug(s);
        field = std::make_unique<KinectOpticalFlow>(0);
        field->setup();
        field->position = ofVec3f(0, 1.5f, 0);
        for (int i = 0; i < 2; ++i) {
            deliver();
            field->update(false);
        }
        glFinish();
    }
    ~Sensor() {
        field.reset();
        bus_.clear();
    }
    // Waits until the capture thread has handed the next set over.
    void deliver() {
        const uint64_t target = field->kinect->getNumFramesHandedOver() + 1;
        bus_.trigger(kSerial);
        while (field->kinect->getNumFramesHandedOver() < target) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::unique_ptr<KinectOpticalFlow> field;

private:
    libfreenect2::VirtualBus& bus_ = libfreenect2::VirtualBus::instance();
};

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_Update(benchmark::State& state) {
    Sensor sensor;
    for (auto _ : state) {
        state.PauseTiming();
        sensor.deliver();
        glFinish();
        state.ResumeTiming();
        sensor.field->update(false);
        glFinish();
    }
}

void BM_Passes(benchmark::State& state) {
    Sensor sensor;
    KinectOpticalFlow& f = *sensor.field;
    std::map<std::string, double> ms;
    const auto step = [&](const char* name, auto&& work) {
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        work();
        glFinish();
        ms[name] += msSince(start);
    };
    for (auto _ : state) {
        state.PauseTiming();
        sensor.deliver();
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        f.modelMatrix = makeModelMatrix(f.rotation.get(), f.position.get());
        f.medianSize = oddMedianSize(f.medianSize.get());
        double outside = msSince(start);
        step("capture_upload", [&] { f.kinect->update(); });
        step("flow", [&] { f.opticalFlow.update(f.kinect->irTexture); });
        step("depth_pingpong", [&] { f.loadDepthFrame(); });
        step("depth_split", [&] { f.depthSplitPass(); });
        step("depth_compress", [&] { f.compressDepth(); });
        step("flow_readback_pack", [&] { f.readAndPackFlow(f.opticalFlow.getFlowTexture()); });
        step("flow_upload_compress", [&] {
            f.flowBytesTexture.loadData(f.flowBytePixels);
            f.compressFlow();
        });
        start = std::chrono::steady_clock::now();
        f.positionOutput = &f.positionMedianTexture;
        f.velocityOutput = &f.velocityMedianTexture;
        outside += msSince(start);
        step("pos_vel_3d", [&] { f.posVel3dPass(f.opticalFlow.getFlowTexture()); });
        step("median", [&] { f.medianPass(); });
        step("copies", [&] { f.copyOutputs(); });
        ms["cpu_outside"] += outside;
    }
    double sum = 0;
    for (const auto& [name, total] : ms) {
        state.counters[name + "_ms"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
        sum += total;
    }
    state.counters["sum_ms"] = benchmark::Counter(sum, benchmark::Counter::kAvgIterations);
    state.counters["median_per_pos_vel_3d"] = ms["median"] / ms["pos_vel_3d"];
}

void BM_MedianWindow(benchmark::State& state) {
    Sensor sensor;
    KinectOpticalFlow& f = *sensor.field;
    f.medianSize = static_cast<int>(state.range(0));
    double median = 0, pass3d = 0;
    for (auto _ : state) {
        glFinish();
        auto start = std::chrono::steady_clock::now();
        f.posVel3dPass(f.opticalFlow.getFlowTexture());
        glFinish();
        pass3d += msSince(start);
        start = std::chrono::steady_clock::now();
        f.medianPass();
        glFinish();
        const double ms = msSince(start);
        median += ms;
        state.SetIterationTime(ms / 1000);
    }
    state.counters["pos_vel_3d_ms"] = benchmark::Counter(pass3d, benchmark::Counter::kAvgIterations);
    state.counters["median_per_pos_vel_3d"] = median / pass3d;
}

BENCHMARK(BM_Update)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->Iterations(4);
BENCHMARK(BM_Passes)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->Iterations(4);
BENCHMARK(BM_MedianWindow)->DenseRange(1, 9, 2)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(9)->Iterations(4);

}  // namespace
