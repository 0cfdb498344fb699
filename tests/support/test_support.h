#pragma once
// Helpers shared by the test executables.
#include <functional>
#include <string>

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

// True when the test runs with a GL context (the GL test main made one).
bool haveGLContext();

}  // namespace testsupport
