// The transmit client bringing its channel up by itself, against a server in another process
// (a server in the test's own process would carry the connection with its polling threads).
// Items come at the application's rhythm; the first call must reach the server soon after the
// server listens, whether it was up before the client or came up about a second later.
//
// The late server starts 900 ms after the client: gRPC makes its first reconnect attempt 1 s after
// the first one (which fails, nothing listens yet) and its next about 1.6 s later, so a server that
// began to listen only just after the 1 s attempt would wait for that next one. Started ahead of
// it, the server sees the attempt and the first call that follows it.
#include "test_support.h"
#include "vantreltransmitclient.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Far above the tens of milliseconds a connection takes on loopback, far below the seconds the
// library's background poller would take to complete it.
constexpr milliseconds kFirstCallBound{500};
constexpr milliseconds kFramePeriod{33};

int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

// The server process, talked to by lines over two pipes.
class ServerProcess {
public:
    explicit ServerProcess(int port) {
        int in[2], out[2];
        if (pipe(in) != 0) return;
        if (pipe(out) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string path = TRANSMIT_SERVER_PROCESS, portText = std::to_string(port);
        char* argv[] = {&path[0], &portText[0], nullptr};
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        toServer_ = in[1];
        fromServer_ = out[0];
    }
    ~ServerProcess() {
        if (toServer_ >= 0) close(toServer_);  // end of input: the server ends
        if (pid_ > 0) {
            const auto end = Clock::now() + std::chrono::seconds(10);
            while (waitpid(pid_, nullptr, WNOHANG) == 0) {
                if (Clock::now() > end) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(milliseconds(5));
            }
        }
        if (fromServer_ >= 0) close(fromServer_);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool command(const std::string& line) {
        const std::string text = line + "\n";
        return write(toServer_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // True once the server printed `word` on a line of its own; false on another word, at its
    // end or after the limit.
    bool waitFor(const std::string& word, milliseconds limit = milliseconds(30000)) {
        const auto end = Clock::now() + limit;
        while (true) {
            const size_t newline = pending_.find('\n');
            if (newline != std::string::npos) {
                const std::string line = pending_.substr(0, newline);
                pending_.erase(0, newline + 1);
                return line == word;
            }
            const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
            if (left <= 0 || fromServer_ < 0) return false;
            pollfd p{fromServer_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buffer[256];
            const ssize_t n = read(fromServer_, buffer, sizeof buffer);
            if (n <= 0) return false;
            pending_.append(buffer, static_cast<size_t>(n));
        }
    }

private:
    pid_t pid_ = -1;
    int toServer_ = -1;
    int fromServer_ = -1;
    std::string pending_;
};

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
    };
    const Case cases[] = {{"server up before the client", "before", milliseconds(0)},
                          {"server started about 1 s after the client", "after", milliseconds(900)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int port = freePort();
        ASSERT_NE(port, 0);
        ServerProcess server(port);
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
        EXPECT_LT(millisecondsBetween(listening, firstCall), kFirstCallBound.count())
            << "first call " << millisecondsBetween(listening, firstCall) << " ms after the server could listen";
#endif
        // Items dropped while the channel was not ready leave no trace.
        EXPECT_EQ(output.out.find("[Grpc]"), std::string::npos) << output.out;
    }
}

}  // namespace
