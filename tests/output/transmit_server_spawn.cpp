/*
 * Runs the transmit server in a child process and talks to it in lines. freeLoopbackPort lets the
 * system choose a port. The constructor spawns the program with one pipe as its standard input and
 * another as its standard output. command writes lines into the first pipe, and waitFor reads
 * lines from the second, keeping any partial line in pending_. The destructor closes the input so
 * the child ends. It waits up to ten seconds for that, then kills the child.
 */
#include "transmit_server_spawn.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace transmittest {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The address is value-initialised, so sin_port is 0 and bind asks the system for any free port.
// The result is 0 if socket, bind or getsockname fails. The port is released at close, so another
// process may take it before the caller uses it.
int freeLoopbackPort() {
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

ServerProcess::ServerProcess(int port) {
    int in[2], out[2];
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    // The child gets in[0] as its stdin and out[1] as its stdout. It also closes its copies of the
    // parent's ends, so closing toServer_ is the only thing that keeps its input open.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string path = TRANSMIT_SERVER_PROCESS, portText = std::to_string(port);
    char* argv[] = {&path[0], &portText[0], nullptr};
    // If the spawn fails, pid_ is -1 and the pipes are still kept. waitFor then reads end of file,
    // because the parent closed out[1] below.
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends. Once the child exits, no writer remains on out[1], so
    // read returns 0 rather than blocking.
    close(in[0]);
    close(out[1]);
    toServer_ = in[1];
    fromServer_ = out[0];
}

ServerProcess::~ServerProcess() {
    if (toServer_ >= 0) close(toServer_);  // end of input: the server ends
    if (pid_ > 0) {
        const auto end = Clock::now() + std::chrono::seconds(10);
        // The child is polled every 5 ms instead of waited on, so a hung child cannot block the
        // destructor past the deadline.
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

bool ServerProcess::command(const std::string& line) {
    const std::string text = line + "\n";
    return write(toServer_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool ServerProcess::waitFor(const std::string& word, milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (true) {
        // Only a complete line is compared. A line with another word is still consumed and gives
        // false, so callers must wait for words in the order the server prints them.
        const size_t newline = pending_.find('\n');
        if (newline != std::string::npos) {
            const std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line == word;
        }
        const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
        if (left <= 0 || fromServer_ < 0) return false;
        pollfd p{fromServer_, POLLIN, 0};
        // On a poll timeout or an interrupted poll, the loop goes round again and recomputes the
        // time left, which ends the wait once it reaches zero.
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(fromServer_, buffer, sizeof buffer);
        // A read of 0 means the child closed its output, usually because it ended.
        if (n <= 0) return false;
        pending_.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace transmittest
