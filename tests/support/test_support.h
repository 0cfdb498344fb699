#pragma once
// Helpers shared by the test executables.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace testsupport {

// Runs `body` while standard output and standard error are captured; returns both, stdout first.
struct CapturedOutput {
    std::string out;
    std::string err;
};
CapturedOutput captureOutput(const std::function<void()>& body);

// A fresh, empty folder under the system's temporary folder, removed when the object ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// Polls until `done` holds; a guard against hanging, not a measure of speed.
template <class Pred>
bool eventually(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs `body` on this thread. Should it not have returned within `limit`, a watchdog writes
// "<what>: still not done after N ms" to standard error and ends the test program with status 1:
// a wait that hangs cannot be interrupted, and the test must not hang with it.
void finishWithin(std::chrono::milliseconds limit, const std::string& what, const std::function<void()>& body);

// True when the test runs with a GL context (the GL test main made one).
bool haveGLContext();

}  // namespace testsupport
