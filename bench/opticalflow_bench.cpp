// Time of one ofxOpticalFlow::update of a 512 × 424 infrared-like frame with the default
// parameters (Max Level 5, Iterations 5, Half Window 4).
//
// BM_Update: the whole update, waited for with glFinish; its GPU time from a timer query is
// the counter "gpu_ms".
// BM_Passes: the same work issued pass by pass in the order update runs it, each pass timed on
// its own (PassTimer); counters "gpu_<pass>_ms" and "wall_<pass>_ms" give each kind of pass in
// milliseconds per update, downsample, encode and gradient summed over their levels, the flow
// per level.
#include "ofAppRunner.h"
#include "ofGraphics.h"
#include "ofxopticalflow.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 424;

// Smooth texture in the infrared's range, moved by (sx, sy).
ofTexture infraredLike(double sx, double sy) {
    ofFloatPixels px;
    px.allocate(kWidth, kHeight, 1);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double u = x - sx, v = y - sy;
            const double s = std::sin(u / 9.0 + 0.3) * std::cos(v / 13.0) + 0.6 * std::sin((u + v) / 5.5) +
                             0.4 * std::cos((u - 2.0 * v) / 7.0);
            px.at(x, y) = static_cast<float>(3000.0 + 1400.0 * s);
        }
    ofTexture t;
    t.allocate(px);
    return t;
}

// Per pass: a GL_TIME_ELAPSED query, and the wall time from a finished queue to the pass's
// finished work (software drivers such as llvmpipe run compute work outside the query's
// clock, so there only the wall time is meaningful). Queries are read once per iteration.
class PassTimer {
public:
    explicit PassTimer(size_t count) : ids_(count) { glGenQueries(static_cast<GLsizei>(count), ids_.data()); }
    ~PassTimer() { glDeleteQueries(static_cast<GLsizei>(ids_.size()), ids_.data()); }
    PassTimer(const PassTimer&) = delete;
    PassTimer& operator=(const PassTimer&) = delete;

    template <class F>
    void time(const std::string& kind, F&& pass) {
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        glBeginQuery(GL_TIME_ELAPSED, ids_[used_]);
        pass();
        glFinish();
        glEndQuery(GL_TIME_ELAPSED);
        wallMs_[kind] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        kinds_.push_back(kind);
        ++used_;
    }
    // Adds the finished queries' times per kind (milliseconds) and starts over.
    void collect() {
        for (size_t i = 0; i < used_; ++i) {
            GLuint64 ns = 0;
            glGetQueryObjectui64v(ids_[i], GL_QUERY_RESULT, &ns);
            gpuMs_[kinds_[i]] += static_cast<double>(ns) * 1e-6;
        }
        used_ = 0;
        kinds_.clear();
    }
    const std::map<std::string, double>& gpuMs() const { return gpuMs_; }
    const std::map<std::string, double>& wallMs() const { return wallMs_; }

private:
    std::vector<GLuint> ids_;
    std::vector<std::string> kinds_;
    size_t used_ = 0;
    std::map<std::string, double> gpuMs_, wallMs_;
};

void barrier() { glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT); }

void BM_Update(benchmark::State& state) {
    const ofTexture a = infraredLike(0, 0), b = infraredLike(2.5, -1.5);
    ofxOpticalFlow flow;
    flow.loadShaders();
    flow.update(a);
    flow.update(b);  // frames and levels allocated, both pyramids built
    glFinish();
    GLuint query = 0;
    glGenQueries(1, &query);
    double gpuMs = 0;
    bool even = false;
    for (auto _ : state) {
        glBeginQuery(GL_TIME_ELAPSED, query);
        flow.update(even ? b : a);
        glEndQuery(GL_TIME_ELAPSED);
        glFinish();
        GLuint64 ns = 0;
        glGetQueryObjectui64v(query, GL_QUERY_RESULT, &ns);
        gpuMs += static_cast<double>(ns) * 1e-6;
        even = !even;
    }
    glDeleteQueries(1, &query);
    state.counters["gpu_ms"] = benchmark::Counter(gpuMs, benchmark::Counter::kAvgIterations);
}

void BM_Passes(benchmark::State& state) {
    const ofTexture a = infraredLike(0, 0), b = infraredLike(2.5, -1.5);
    ofxOpticalFlow flow;
    flow.loadShaders();
    flow.update(a);
    flow.update(b);
    glFinish();
    const int levels = static_cast<int>(flow.slices.size());
    PassTimer timer(static_cast<size_t>(1 + 1 + 3 * levels + levels));
    bool even = false;
    for (auto _ : state) {
        // What update does in steady state: swap, draw into the slot, the current pyramid,
        // the gradients of the previous one, the flow from the coarsest level down.
        std::swap(flow.current, flow.previous);
        const ofTexture& input = even ? b : a;
        timer.time("draw", [&] {
            ofFbo& slot = flow.frames[flow.current];
            slot.begin();
            ofDisableAlphaBlending();
            ofSetColor(255);
            input.draw(0, 0);
            slot.end();
        });
        timer.time("gray", [&] {
            flow.grayPass(flow.current);
            barrier();
        });
        for (int j = 1; j < levels; ++j)
            timer.time("downsample", [&] {
                flow.downsamplePass(j, flow.current);
                barrier();
            });
        for (int j = 0; j < levels; ++j)
            timer.time("encode", [&] { flow.encodePass(j, flow.current); });
        barrier();
        for (int i = 0; i < levels; ++i) timer.time("gradient", [&] { flow.gradientPass(i); });
        barrier();
        for (int i = levels - 1; i >= 0; --i)
            timer.time("flow_level" + std::to_string(i), [&] {
                flow.flowPass(i);
                barrier();
            });
        glFinish();
        timer.collect();
        even = !even;
    }
    auto report = [&](const std::map<std::string, double>& times, const std::string& prefix) {
        double sum = 0;
        for (const auto& [kind, ms] : times) {
            state.counters[prefix + kind + "_ms"] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
            sum += ms;
        }
        state.counters[prefix + "sum_ms"] = benchmark::Counter(sum, benchmark::Counter::kAvgIterations);
    };
    report(timer.gpuMs(), "gpu_");
    report(timer.wallMs(), "wall_");
}

BENCHMARK(BM_Update)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->Iterations(4);
BENCHMARK(BM_Passes)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->Iterations(4);

}  // namespace
