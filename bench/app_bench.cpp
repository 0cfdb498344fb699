// One frame of the application: every sensor's pipeline, both shared textures and the transmit
// item of each sensor (to a local service), the 3D view and the top view with its shared texture,
// then the window's drawing with previews and panels, finished on the GPU; beside it the same
// sensors' optical-flow updates alone, and the main thread's minor page faults per frame.
#include "latest_server.h"
#include "libfreenect2/virtual_bus.h"
#include "ofApp.h"
#include "ofFileUtils.h"
#include "test_support.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include <memory>
#include <string>

namespace {

struct Running {
    std::unique_ptr<testsupport::TempDir> data;
    std::unique_ptr<apptest::LatestServer> server;
    std::unique_ptr<ofApp> app;
};

// An application set up with `sensors` virtual sensors and both outputs on, a few frames run.
Running start(int sensors) {
    keepHeapBetweenFrames();  // as the program's start does
    Running r;
    r.data = std::make_unique<testsupport::TempDir>();
    ofSetDataPathRoot(r.data->path() + "/");
    std::string bus;
    for (int i = 0; i < sensors; ++i) bus += (i ? ",00000000004" : "00000000004") + std::to_string(i);
    libfreenect2::VirtualBus::instance().configure(bus);
    r.server = std::make_unique<apptest::LatestServer>();
    r.app = std::make_unique<ofApp>();
    testsupport::captureOutput([&] {
        r.app->setup();
        r.app->port = std::to_string(r.server->port());
        r.app->useSpout = true;
        r.app->useGrpc = true;
        r.app->topView = true;
        for (int i = 0; i < 5; ++i) {
            r.app->update();
            r.app->draw();
        }
    });
    return r;
}

// Minor page faults of the calling thread so far.
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

void stop(Running& r) {
    r.app.reset();
    r.server.reset();
    libfreenect2::VirtualBus::instance().clear();
}

// Each iteration times one frame (the benchmark's time) and then, apart, the flow passes of all
// its sensors (the counter "flow_ms", per iteration): interleaved, so that both see the same load
// of the machine and their ratio is the share of the flow passes in a frame. "minor_faults" counts
// the main thread's minor page faults in the frame: a heap that is given back to the system and
// grown again within every frame shows there.
void BM_AppFrame(benchmark::State& state) {
    Running r = start(static_cast<int>(state.range(0)));
    ofInputLayer* panels = ofxGui::getInputLayer();
    using clock = std::chrono::steady_clock;
    double flowSeconds = 0;
    long faults = 0;
    for (auto _ : state) {
        const long faultsBefore = minorFaults();
        const auto frameStart = clock::now();
        r.app->update();
        if (panels) panels->beginFrame();
        r.app->draw();
        if (panels) panels->endFrame();
        glFinish();
        const auto flowStart = clock::now();
        faults += minorFaults() - faultsBefore;
        for (auto& device : r.app->devices) device.flow->opticalFlow.update(device.flow->kinect->irTexture);
        glFinish();
        const auto flowEnd = clock::now();
        state.SetIterationTime(std::chrono::duration<double>(flowStart - frameStart).count());
        flowSeconds += std::chrono::duration<double>(flowEnd - flowStart).count();
    }
    state.counters["flow_ms"] = benchmark::Counter(flowSeconds * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["minor_faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
    state.counters["sensors"] = static_cast<double>(state.range(0));
    stop(r);
}

BENCHMARK(BM_AppFrame)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
