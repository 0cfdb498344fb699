#include "test_support.h"

#include "ofConstants.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace testsupport {

namespace {

// Redirects one stream into a temporary file for the lifetime of the object.
class Redirect {
public:
    Redirect(FILE* stream, int fd) : stream_(stream), fd_(fd) {
        std::fflush(stream_);
        saved_ = dup(fd_);
        tmp_ = std::tmpfile();
        dup2(fileno(tmp_), fd_);
    }
    std::string finish() {
        std::fflush(stream_);
        dup2(saved_, fd_);
        close(saved_);
        std::string text;
        std::rewind(tmp_);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, tmp_)) > 0) text.append(buf, n);
        std::fclose(tmp_);
        return text;
    }

private:
    FILE* stream_;
    int fd_;
    int saved_ = -1;
    FILE* tmp_ = nullptr;
};

}  // namespace

CapturedOutput captureOutput(const std::function<void()>& body) {
    Redirect out(stdout, STDOUT_FILENO);
    Redirect err(stderr, STDERR_FILENO);
    body();
    CapturedOutput captured;
    captured.err = err.finish();
    captured.out = out.finish();
    return captured;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-test-XXXXXX").string();
    if (mkdtemp(&pattern[0])) path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void finishWithin(std::chrono::milliseconds limit, const std::string& what, const std::function<void()>& body) {
    std::promise<void> finished;
    std::thread watchdog([done = finished.get_future(), limit, &what] {
        if (done.wait_for(limit) == std::future_status::ready) return;
        std::fprintf(stderr, "%s: still not done after %lld ms\n", what.c_str(), static_cast<long long>(limit.count()));
        std::fflush(nullptr);
        std::_Exit(1);
    });
    body();
    finished.set_value();
    watchdog.join();
}

bool haveGLContext() { return ofIsGLContextCurrent(); }

}  // namespace testsupport
