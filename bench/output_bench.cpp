// Output channels: sustained full-frame transmit calls per second to a local server (one and four
// serials on one client, the producer always a new item ahead), and one shared-texture send of a
// 512 × 424 RGBA half-float texture, readback and publication included.
#include "ofAppRunner.h"
#include "ofTexture.h"
#include "spoutlibsender.h"
#include "transmit_test_server.h"
#include "vantreltransmitclient.h"

#include "hidden_window.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr size_t kBlockBytes = 217088;
bool haveGL = false;

void BM_TransmitFullFrames(benchmark::State& state) {
    const int serialCount = static_cast<int>(state.range(0));
    transmittest::TestServer server(0, false);
    if (!server.isRunning()) {
        state.SkipWithError("no local server");
        return;
    }
    std::vector<uint8_t> depth(kBlockBytes), flow(kBlockBytes);
    for (size_t i = 0; i < kBlockBytes; ++i) {
        depth[i] = static_cast<uint8_t>(i * 7);
        flow[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    std::vector<std::string> serials;
    for (int i = 0; i < serialCount; ++i) serials.push_back("00950512" + std::to_string(1000 + i));
    Holvane::VantrelTransmit::Client client(server.target());
    const ofVec3f position(0.5f, 1.2f, -2.f), rotation(10.f, -30.f, 0.f), box(8.f, 5.f, 8.f);
    auto offerAll = [&] {
        for (const std::string& serial : serials) client.send(serial, depth, flow, position, rotation, box);
    };
    // Until the channel is ready items are dropped.
    while (server.count() == 0) {
        offerAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    size_t target = server.count();
    for (auto _ : state) {
        target += static_cast<size_t>(serialCount);
        // Keep a newer item waiting for every serial, so the worker never idles.
        while (server.count() < target) {
            offerAll();
            std::this_thread::yield();
        }
    }
    client.stop();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * serialCount);
    state.counters["calls/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * serialCount, benchmark::Counter::kIsRate);
}

void BM_SpoutSendHalfFloat512x424(benchmark::State& state) {
    if (!haveGL) {
        state.SkipWithError("no GL 4.3 core context: run under a display or xvfb-run");
        return;
    }
    constexpr int w = 512, h = 424;
    std::vector<uint16_t> halves(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < halves.size(); ++i) halves[i] = static_cast<uint16_t>(0x3C00 | (i & 0x3FF));
    ofTexture texture;
    texture.allocate(w, h, GL_RGBA16F);
    texture.loadData(halves.data(), w, h, GL_RGBA, GL_HALF_FLOAT);
    SpoutLib::Sender sender("bench-" + std::to_string(getpid()) + "-Position");
    sender.send(texture, false, 10);  // creates the shared sender
    for (auto _ : state) sender.send(texture, false, 10);
}

BENCHMARK(BM_TransmitFullFrames)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
BENCHMARK(BM_SpoutSendHalfFloat512x424)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(9);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The transmit benchmarks need no GL; the texture send is skipped without a context.
    auto window = testsupport::openHiddenGLWindow();
    haveGL = window != nullptr;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    testsupport::closeHiddenGLWindow(window);
    return 0;
}
