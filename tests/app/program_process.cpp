/*
 * Runs a copy of the program as a child process under /bin/sh, in its own process group, with
 * standard output and error written to files in the test folder, then drives and observes it
 * through xdotool commands and Xlib reads. The constructor stages the executable and data folder,
 * and start() builds the child's environment and forks. waitExit() stores the exit status in
 * status_, which running(), findWindow() and the destructor all consult, so the child is reaped at
 * most once. Window ids are the decimal strings xdotool prints, parsed back to numbers for
 * XGetImage.
 */
#include "program_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

// The POSIX environment of the test process, which start() copies into the child's environment.
extern char** environ;

namespace apptest {

namespace {

// Reads the file as raw bytes, with no newline translation.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Strips only trailing newlines, carriage returns and spaces, so "title\r\n" becomes "title";
// leading characters are left as they are.
std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

// Captures only the command's standard output, so callers add 2>&1 or 2>/dev/null. Reading to end
// of file comes before pclose, which then waits for the command. The status is -1 if popen fails
// or the shell did not exit normally; otherwise it is the exit code, for example 124 when timeout
// expires.
std::string runCommand(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int rc = pclose(pipe);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

ProgramProcess::ProgramProcess(const std::string& executable, const std::string& folder,
                               std::map<std::string, std::optional<std::string>> env)
    : executable_(folder + "/vantrel"), folder_(folder), env_(std::move(env)) {
    // This also creates folder_ itself, which copy_file needs to exist.
    std::filesystem::create_directories(folder_ + "/data");
    std::filesystem::copy_file(executable, executable_, std::filesystem::copy_options::overwrite_existing);
}

ProgramProcess::~ProgramProcess() {
    // Only a started child that has not been reaped yet is killed, and waitpid then collects it.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        int rc = 0;
        waitpid(pid_, &rc, 0);
    }
}

bool ProgramProcess::start() {
    // Inherited variables are kept unless env_ names them. With {"DISPLAY": ":5"}, the inherited
    // DISPLAY is dropped and "DISPLAY=:5" is added; a nullopt value drops the variable with
    // nothing added.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // An entry without '=' makes find return npos, so the whole entry is used as the name.
        const std::string name = entry.substr(0, entry.find('='));
        if (!env_.count(name)) environment.push_back(entry);
    }
    for (const auto& [name, value] : env_) {
        if (value) environment.push_back(name + "=" + *value);
    }
#if defined(__SANITIZE_ADDRESS__)
    // stdbuf preloads its library ahead of the sanitizer's runtime, which the runtime allows only so.
    if (!std::getenv("ASAN_OPTIONS") && !env_.count("ASAN_OPTIONS"))
        environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
    // Line-buffered standard output, as on a console, so that the test can follow it while it runs.
    const std::string command =
        (launcher_.empty() ? std::string("exec stdbuf -oL") : launcher_) + " '" + executable_ + "'";
    const std::string outPath = folder_ + "/stdout.txt", errPath = folder_ + "/stderr.txt";
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        // Its own process group, so that a launcher's children go with it; the working folder is
        // not the program's: the data folder is found beside the executable.
        setpgid(0, 0);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Exit code 127 covers failed redirection or chdir as well as a failed exec, and waitExit
        // reports it the same way.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir("/") != 0) _exit(127);
        std::vector<char*> envp;
        // The pointers refer to the child's own copy of environment, which stays alive until
        // execle replaces the process.
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        execle("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr), envp.data());
        _exit(127);
    }
    return true;
}

std::optional<int> ProgramProcess::waitExit(std::chrono::milliseconds limit) {
    // A stored status is returned at once; before start(), status_ is empty.
    if (status_ || pid_ <= 0) return status_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int rc = 0;
        const pid_t done = waitpid(pid_, &rc, WNOHANG);
        if (done == pid_) {
            // Death by a signal is mapped as shells do it, so SIGKILL (9) gives 137.
            status_ = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
            return status_;
        }
        // With a limit of 0 there is one non-blocking check before nullopt, which is what
        // running() relies on.
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool ProgramProcess::running() { return !waitExit(std::chrono::milliseconds(0)); }

std::string ProgramProcess::out() const { return readWhole(folder_ + "/stdout.txt"); }
std::string ProgramProcess::err() const { return readWhole(folder_ + "/stderr.txt"); }

std::string ProgramProcess::findWindow(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Polls every 50 ms, stops early if the process exits, and takes the first id xdotool prints.
    while (std::chrono::steady_clock::now() < deadline && running()) {
        std::istringstream ids(runCommand("xdotool search --onlyvisible --pid " + std::to_string(pid_) + " 2>/dev/null"));
        std::string id;
        if (ids >> id) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

std::string ProgramProcess::windowName(const std::string& window) const {
    return trim(runCommand("xdotool getwindowname " + window + " 2>/dev/null"));
}

bool ProgramProcess::sendKey(const std::string& window, const std::string& key) const {
    int status = -1;
    // timeout bounds a hung xdotool, and --sync waits until focus has actually moved before the
    // key is sent.
    runCommand("timeout 10 xdotool windowfocus --sync " + window + " key --clearmodifiers " + key + " 2>&1", &status);
    return status == 0;
}

bool ProgramProcess::dragMouse(const std::string& window, int x0, int y0, int x1, int y1,
                               std::chrono::milliseconds step) const {
    const auto at = [&](int x, int y) {
        return "mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y);
    };
    // A step of 600 ms becomes " sleep 0.600000 ", because std::to_string prints six decimals.
    const std::string wait = " sleep " + std::to_string(step.count() / 1000.0) + " ";
    std::string command = "timeout 30 xdotool " + at(x0, y0) + wait + "mousedown 1" + wait;
    constexpr int kSteps = 4;
    for (int i = 1; i <= kSteps; ++i)
        command += at(x0 + (x1 - x0) * i / kSteps, y0 + (y1 - y0) * i / kSteps) + wait;
    command += "mouseup 1" + wait + at(5, 5) + wait + " 2>&1";
    int status = -1;
    runCommand(command, &status);
    return status == 0;
}

std::vector<uint32_t> ProgramProcess::capture(const std::string& window, int x, int y, int width, int height) const {
    std::vector<uint32_t> pixels;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return pixels;
    // std::stoul throws if the window string is not numeric.
    XImage* image = XGetImage(display, static_cast<Window>(std::stoul(window)), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image) {
        pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
                pixels.push_back(static_cast<uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFFu);
        XDestroyImage(image);
    }
    // A display connection is opened and closed on every call.
    XCloseDisplay(display);
    return pixels;
}

}  // namespace apptest
