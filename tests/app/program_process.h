#pragma once
// The program as it ships, run as a process of its own: a copy of the executable in a folder of
// the test's with its own data folder, standard output and error in files, keys sent to its
// window through xdotool (XTEST, as a keyboard would).
#include <sys/types.h>

#include <cstdint>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace apptest {

// Runs a shell command; returns its standard output, and its exit status through `status`.
std::string runCommand(const std::string& command, int* status = nullptr);

class ProgramProcess {
public:
    // `folder` receives "vantrel" and "data/"; the environment is the test's with `env` applied
    // (a value of nullopt removes the variable).
    ProgramProcess(const std::string& executable, const std::string& folder,
                   std::map<std::string, std::optional<std::string>> env);
    ~ProgramProcess();  // kills a program still running
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Prefixes the command line (e.g. xvfb-run with its options) instead of the default, which
    // makes standard output line-buffered; before start().
    void setLauncher(const std::string& launcher) { launcher_ = launcher; }
    bool start();
    pid_t pid() const { return pid_; }
    std::string dataFile(const std::string& name) const { return folder_ + "/data/" + name; }

    // The exit status once the process ended within `limit`; nullopt if it still runs.
    std::optional<int> waitExit(std::chrono::milliseconds limit);
    bool running();
    std::string out() const;
    std::string err() const;

    // The program's visible window (found by its process id); empty when none showed in `limit`.
    std::string findWindow(std::chrono::milliseconds limit);
    std::string windowName(const std::string& window) const;
    // Focuses the window and types the key (an xdotool key name: "s", "F5", "space", "Escape").
    bool sendKey(const std::string& window, const std::string& key) const;
    // The left button pressed at one point of the window, moved to another in a few steps and
    // released there, each step held for `step` so that the program sees it in frames of its own;
    // the pointer then leaves the panels. A click is a drag that does not move.
    bool dragMouse(const std::string& window, int x0, int y0, int x1, int y1,
                   std::chrono::milliseconds step = std::chrono::milliseconds(600)) const;
    bool click(const std::string& window, int x, int y) const { return dragMouse(window, x, y, x, y); }
    // The window's pixels in a rectangle (window coordinates, y down), 0xRRGGBB each, row by
    // row; empty when they cannot be read.
    std::vector<uint32_t> capture(const std::string& window, int x, int y, int width, int height) const;

private:
    std::string executable_;
    std::string folder_;
    std::map<std::string, std::optional<std::string>> env_;
    std::string launcher_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace apptest
