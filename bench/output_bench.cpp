// Output channels: sustained full-frame transmit calls per second to a local server in its own
// process (one and four serials on one client, the producer always one new item ahead), against
// the reference of a bare loop of blocking SendData calls with the same payload on a stub of its
// own; and one shared-texture send of a 512 × 424 RGBA half-float texture, readback and publication included.
//
// The two transmit arms run interleaved (random order of repetitions) unless told otherwise, and
// the client's median calls per second are printed as a ratio of the bare loop's at the end.
#include "ofAppRunner.h"
#include "ofTexture.h"
#include "spoutlibsender.h"
#include "transmit_server_spawn.h"
#include "vantreltransmitclient.h"

#include "hidden_window.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <grpcpp/grpcpp.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace {

constexpr size_t kBlockBytes = 217088;
bool haveGL = false;

// One item's payload, the same for both arms.
struct Payload {
    std::vector<uint8_t> depth = std::vector<uint8_t>(kBlockBytes);
    std::vector<uint8_t> flow = std::vector<uint8_t>(kBlockBytes);
    ofVec3f position{0.5f, 1.2f, -2.f}, rotation{10.f, -30.f, 0.f}, box{8.f, 5.f, 8.f};
    std::vector<std::string> serials;
    explicit Payload(int serialCount) {
        for (size_t i = 0; i < kBlockBytes; ++i) {
            depth[i] = static_cast<uint8_t>(i * 7);
            flow[i] = static_cast<uint8_t>(i * 13 + 1);
        }
        for (int i = 0; i < serialCount; ++i) serials.push_back("00950512" + std::to_string(1000 + i));
    }
};

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Calls per second, and the process's minor page faults per call (the server's included: it runs
// in this process) from the `faults` counted over the timed loop.
void countCalls(benchmark::State& state, int serialCount, long faults) {
    const double calls = static_cast<double>(state.iterations()) * serialCount;
    state.SetItemsProcessed(static_cast<int64_t>(calls));
    state.counters["calls/s"] = benchmark::Counter(calls, benchmark::Counter::kIsRate);
    state.counters["faults/call"] = calls > 0 ? static_cast<double>(faults) / calls : 0.0;
}

// The server runs in a process of its own, as the service does, so that this process's figures
// (time, page faults) are the caller's alone.
struct ServerForBench {
    const int port = transmittest::freeLoopbackPort();
    transmittest::ServerProcess process{port};
    bool start(benchmark::State& state) {
        if (port != 0 && process.start()) return true;
        state.SkipWithError("no server process");
        return false;
    }
    std::string target() const { return "127.0.0.1:" + std::to_string(port); }
};

// The reference: what gRPC alone reaches with this payload, one blocking call after another on
// requests built once.
void BM_TransmitBareLoop(benchmark::State& state) {
    using namespace Holvane::VantrelTransmit;
    const int serialCount = static_cast<int>(state.range(0));
    ServerForBench server;
    if (!server.start(state)) return;
    const Payload payload(serialCount);
    auto channel = grpc::CreateChannel(server.target(), grpc::InsecureChannelCredentials());
    auto stub = Resource::NewStub(channel);
    if (!channel->WaitForConnected(std::chrono::system_clock::now() + std::chrono::seconds(10))) {
        state.SkipWithError("channel not ready");
        return;
    }
    std::vector<DataRequest> requests(payload.serials.size());
    for (size_t i = 0; i < requests.size(); ++i) {
        DataRequest& r = requests[i];
        r.set_name(payload.serials[i]);
        r.set_depthhighdata(payload.depth.data(), payload.depth.size());
        r.set_velocitydata(payload.flow.data(), payload.flow.size());
        r.set_positionx(payload.position.x);
        r.set_positiony(payload.position.y);
        r.set_positionz(payload.position.z);
        r.set_rotationx(payload.rotation.x);
        r.set_rotationy(payload.rotation.y);
        r.set_clipsizex(payload.box.x);
        r.set_clipsizey(payload.box.y);
        r.set_clipsizez(payload.box.z);
    }
    DataReply reply;
    auto callAll = [&] {
        for (const DataRequest& request : requests) {
            grpc::ClientContext context;
            context.set_deadline(std::chrono::system_clock::now() + Client::kCallDeadline);
            if (!stub->SendData(&context, request, &reply).ok()) return false;
        }
        return true;
    };
    for (int round = 0; round < 8; ++round) callAll();  // as the client's warm-up below
    const long faults = minorFaults();
    for (auto _ : state) {
        if (!callAll()) {
            state.SkipWithError("call failed");
            return;
        }
    }
    countCalls(state, serialCount, minorFaults() - faults);
}

void BM_TransmitFullFrames(benchmark::State& state) {
    const int serialCount = static_cast<int>(state.range(0));
    ServerForBench server;
    if (!server.start(state)) return;
    const Payload payload(serialCount);
    const auto& [depth, flow, position, rotation, box, serials] = payload;
    Holvane::VantrelTransmit::Client client(server.target());
    // Hands a new item over for every serial whose last one the worker has taken; returns how many.
    auto refill = [&] {
        size_t n = 0;
        for (const std::string& serial : serials) {
            if (client.hasWaiting(serial)) continue;
            client.send(serial, depth, flow, position, rotation, box);
            ++n;
        }
        return n;
    };
    // Until the channel is ready items are dropped; the server tells of its first call.
    bool connected = false;
    for (int i = 0; i < 2000 && !connected; ++i) {
        refill();
        connected = server.process.waitFor("call", std::chrono::milliseconds(5));
    }
    if (!connected) {
        state.SkipWithError("no call reached the server");
        return;
    }
    // From here every refill stands for one item the worker took and sent: one new item always
    // waits for each serial, so the worker never idles, and each item sent is copied once on this
    // side, as in the application.
    refill();
    size_t taken = 0;
    // A few rounds first, so that every entry of every slot and the request's fields have been
    // filled once and their first-touch page faults fall outside the count.
    while (taken < 8 * serials.size()) {
        taken += refill();
        std::this_thread::yield();
    }
    const long faults = minorFaults();
    for (auto _ : state) {
        const size_t goal = taken + static_cast<size_t>(serialCount);
        while (taken < goal) {
            taken += refill();
            std::this_thread::yield();
        }
    }
    const long loopFaults = minorFaults() - faults;
    client.stop();
    countCalls(state, serialCount, loopFaults);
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

BENCHMARK(BM_TransmitBareLoop)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(15);
BENCHMARK(BM_TransmitFullFrames)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(15);
BENCHMARK(BM_SpoutSendHalfFloat512x424)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(9);

// Prints as usual and keeps the median calls per second of each transmit arm, by serial count.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name != "median") continue;
            const auto calls = run.counters.find("calls/s");
            if (calls == run.counters.end()) continue;
            const std::string name = run.run_name.function_name;
            const std::string args = run.run_name.args;
            if (name == "BM_TransmitBareLoop") bare[args] = calls->second.value;
            if (name == "BM_TransmitFullFrames") client[args] = calls->second.value;
        }
    }
    void printRatios() const {
        for (const auto& [args, bareRate] : bare) {
            const auto found = client.find(args);
            if (found == client.end() || bareRate <= 0) continue;
            std::printf("transmit, %s serial(s): client %.1f calls/s, bare loop %.1f calls/s (medians), ratio %.3f\n",
                        args.c_str(), found->second, bareRate, found->second / bareRate);
        }
    }

private:
    std::map<std::string, double> bare, client;
};

}  // namespace

int main(int argc, char** argv) {
    // Interleaved repetitions by default, so that the two transmit arms share the machine's ups and downs.
    std::vector<char*> args(argv, argv + argc);
    bool interleavingGiven = false;
    for (int i = 1; i < argc; ++i)
        interleavingGiven |= std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!interleavingGiven) args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    // The transmit benchmarks need no GL; the texture send is skipped without a context.
    auto window = testsupport::openHiddenGLWindow();
    haveGL = window != nullptr;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    testsupport::closeHiddenGLWindow(window);
    return 0;
}
