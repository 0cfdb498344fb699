#pragma once
// The transmit server of transmit_server_process.cpp, run in a process of its own and talked to
// by lines over two pipes, for the client's connection tests and the output benchmark: a server
// in the caller's own process would carry the client's connection with its polling threads.
#include <sys/types.h>

#include <chrono>
#include <string>

namespace transmittest {

// A loopback port that was free a moment ago.
int freeLoopbackPort();

class ServerProcess {
public:
    // Starts the process for 127.0.0.1:port; it prints "ready" once running, and listens only on
    // command("start") (then prints "up", and "call" on the first call).
    explicit ServerProcess(int port);
    // Ends the process (end of its input), killed if it does not end within seconds.
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool command(const std::string& line);
    // True once the server printed `word` on a line of its own; false on another word, at its
    // end or after the limit.
    bool waitFor(const std::string& word, std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Starts the process's server and waits for it to listen.
    bool start() { return waitFor("ready") && command("start") && waitFor("up"); }

private:
    pid_t pid_ = -1;
    int toServer_ = -1;
    int fromServer_ = -1;
    std::string pending_;
};

}  // namespace transmittest
