// A transmit server in a process of its own, for the client's connection tests: inside the
// test's process, a server's polling threads would also carry the client's connection and hide
// how the client alone brings it up.
//
// Usage: transmit_server_process PORT. Prints "ready" once the transport library runs. On the
// line "start" from standard input it starts listening on 127.0.0.1:PORT and prints "up", then
// "call" when the first call arrives (or "failed" if it cannot listen). Ends at the end of input.
#include "transmit_test_server.h"

#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::mutex outMutex;
void say(const char* word) {
    std::lock_guard<std::mutex> lock(outMutex);
    std::printf("%s\n", word);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int port = std::stoi(argv[1]);
    // A throw-away server on a free port: the library's start-up is paid now, not at "start".
    { transmittest::TestServer warmUp(0, false); }
    say("ready");

    std::unique_ptr<transmittest::TestServer> server;
    std::atomic<bool> ending{false};
    std::thread watcher;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line != "start" || server) continue;
        server = std::make_unique<transmittest::TestServer>(port, false);
        if (!server->isRunning()) {
            say("failed");
            continue;
        }
        say("up");
        watcher = std::thread([s = server.get(), &ending] {
            while (!ending) {
                if (s->waitForCount(1, std::chrono::milliseconds(50))) {
                    say("call");
                    return;
                }
            }
        });
    }
    ending = true;
    if (watcher.joinable()) watcher.join();
    server.reset();
    return 0;
}
