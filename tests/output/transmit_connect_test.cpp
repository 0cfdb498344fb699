// The transmit client bringing its channel up by itself, against a server in another process
// (a server in the test's own process would carry the connection with its polling threads).
// Items come at the application's rhythm; the first call must reach the server soon after the
// server listens, whether it was up before the client or came up about a second later.
//
// gRPC makes its first reconnect attempt 1 s after the first one (which fails, nothing listens yet),
// give or take its 20 % jitter, and its next about 1.6 s later; a server that began to listen just
// after the first attempt would wait for the next one. So the late server starts 700 ms after the
// client, ahead of the earliest first attempt, and its bound runs from the latest one (1.2 s).
#include "test_support.h"
#include "transmit_server_spawn.h"
#include "vantreltransmitclient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Far above the tens of milliseconds a connection takes on loopback, far below the seconds the
// library's background poller would take to complete it.
constexpr milliseconds kFirstCallBound{500};
// The latest moment of the library's first reconnect attempt after the client's first one.
constexpr milliseconds kLatestFirstReconnect{1200};
constexpr milliseconds kFramePeriod{33};

// Hands the client one item per frame, as the application does, until it ends. Small blocks: what
// is measured is the connection, not the transfer.
class Feeder {
public:
    explicit Feeder(Holvane::VantrelTransmit::Client& client)
        : thread_([this, &client] {
              const std::vector<uint8_t> depth(1024, 0x11), flow(1024, 0x22);
              for (auto next = Clock::now(); running_; next += kFramePeriod) {
                  client.send("s", depth, flow, {1, 2, 3}, {0, 90, 0}, {8, 5, 8});
                  std::this_thread::sleep_until(next + kFramePeriod);
              }
          }) {}
    ~Feeder() {
        running_ = false;
        thread_.join();
    }

private:
    std::atomic<bool> running_{true};
    std::thread thread_;
};

long long millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<milliseconds>(to - from).count();
}

TEST(TransmitConnect, FirstCallSoonAfterTheServerListens) {
    struct Case {
        const char* what;
        const char* key;                 // of the measured time in the test's record
        milliseconds serverAfterClient;  // 0: the server is up before the client is made
        milliseconds bound;              // from the moment the server listens
    };
    const Case cases[] = {
        {"server up before the client", "before", milliseconds(0), kFirstCallBound},
        {"server started about 1 s after the client", "after", milliseconds(700),
         kLatestFirstReconnect - milliseconds(700) + kFirstCallBound}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int port = transmittest::freeLoopbackPort();
        ASSERT_NE(port, 0);
        transmittest::ServerProcess server(port);
        ASSERT_TRUE(server.waitFor("ready"));
        if (c.serverAfterClient.count() == 0) {
            ASSERT_TRUE(server.command("start"));
            ASSERT_TRUE(server.waitFor("up"));
        }
        bool called = false;
        Clock::time_point listening, firstCall;
        const auto output = testsupport::captureOutput([&] {
            Holvane::VantrelTransmit::Client client("127.0.0.1:" + std::to_string(port));
            listening = Clock::now();
            Feeder feeder(client);
            if (c.serverAfterClient.count() > 0) {
                std::this_thread::sleep_until(listening + c.serverAfterClient);
                listening = Clock::now();  // the server listens only after this
                if (!server.command("start") || !server.waitFor("up")) return;
            }
            called = server.waitFor("call", milliseconds(20000));
            firstCall = Clock::now();
        });
        ASSERT_TRUE(called) << output.out;
        RecordProperty(std::string("first_call_ms_server_") + c.key, millisecondsBetween(listening, firstCall));
#ifndef TRANSMIT_CONNECT_UNTIMED
        EXPECT_LT(millisecondsBetween(listening, firstCall), c.bound.count())
            << "first call " << millisecondsBetween(listening, firstCall) << " ms after the server could listen";
#endif
        // Items dropped while the channel was not ready leave no trace.
        EXPECT_EQ(output.out.find("[Grpc]"), std::string::npos) << output.out;
    }
}

}  // namespace
