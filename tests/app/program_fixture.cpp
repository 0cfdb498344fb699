/*
 * Helpers for tests that run the program as a separate process: reading its shared-texture senders
 * with retries, checking its window title and counting substrings, plus the fixture that starts it
 * and ends it with Escape. `readSender` underlies `topViewPublishes`, which `promptExitBound` uses
 * to time the program's frames.
 */
#include "program_fixture.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace apptest {

using namespace std::chrono_literals;

bool readSender(const std::string& name, SharedFrame& frame, std::chrono::milliseconds limit) {
    return testsupport::eventually(
        [&] {
            // A fresh receiver on each attempt, so a sender that appears only later is still
            // found; `frame.info` is set only after pixels were read.
            SpoutReceiver receiver;
            uint64_t number = 0;
            if (!receiver.open(name) || !receiver.readFrame(frame.pixels, number)) return false;
            frame.info = receiver.info();
            return true;
        },
        limit);
}

bool topViewPublishes(uint64_t frames) {
    SharedFrame first;
    // The first read may wait the default 60 s; each later read gets 100 ms within an overall 60
    // s. With the first frame at 10 and `frames` 3, success needs frame 13 or later.
    if (!readSender("VantrelTopView", first)) return false;
    return testsupport::eventually(
        [&] {
            SharedFrame later;
            return readSender("VantrelTopView", later, 100ms) && later.info.frame >= first.info.frame + frames;
        },
        60s);
}

bool senderExists(const std::string& name) {
    SpoutReceiver receiver;
    return receiver.open(name);
}

bool isTitleWithOneDecimal(const std::string& title) {
    const std::string prefix = "Vantrel: ";
    if (title.rfind(prefix, 0) != 0) return false;
    const std::string rate = title.substr(prefix.size());
    const size_t point = rate.find('.');
    // "Vantrel: 59.9" gives rate "59.9" with the point at 2, and 2 + 2 == 4 passes. ".5" (point
    // 0), "60" (no point) and "59.95" (two decimals) fail.
    if (point == 0 || point == std::string::npos || point + 2 != rate.size()) return false;
    for (size_t i = 0; i < rate.size(); ++i) {
        if (i != point && !std::isdigit(static_cast<unsigned char>(rate[i]))) return false;
    }
    return true;
}

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one past each hit, so overlapping matches count: "aa" occurs twice in
    // "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void ProgramTest::SetUp() {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
    int status = -1;
    runCommand("command -v xdotool >/dev/null 2>&1", &status);
    ASSERT_EQ(status, 0) << "xdotool is missing (scripts/setup.sh installs it)";
}

std::string ProgramTest::executable() { return VANTREL_EXECUTABLE; }

std::unique_ptr<ProgramProcess> ProgramTest::makeProgram(const std::string& sensors) {
    return std::make_unique<ProgramProcess>(executable(), dir_.path(),
                                            std::map<std::string, std::optional<std::string>>{
                                                {"LIBFREENECT2_VIRTUAL", sensors}});
}

void ProgramTest::quitWithEscape(ProgramProcess& program, const std::string& window,
                                 std::chrono::milliseconds limit) {
    // Read before Escape, since the window is gone once the program exits.
    const std::string title = program.windowName(window);  // the frame rate, should this fail
    ASSERT_TRUE(program.sendKey(window, "Escape"));
    const auto start = std::chrono::steady_clock::now();
    const auto status = program.waitExit(limit);
    ASSERT_TRUE(status.has_value()) << "still running " << limit.count() << " ms after Escape (" << title << ")";
    std::printf("exit %lld ms after Escape (%s)\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                        .count()),
                title.c_str());
    EXPECT_EQ(*status, 0) << program.err();
}

std::chrono::milliseconds ProgramTest::promptExitBound() {
    const auto from = std::chrono::steady_clock::now();
    EXPECT_TRUE(topViewPublishes(3));
    // The whole wait, including the wait for the first frame, divided by three: 900 ms gives a 300
    // ms period and a 2300 ms bound without sanitizers.
    const auto period = (std::chrono::steady_clock::now() - from) / 3;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    const auto bound = 10s;  // every thread of the shutdown runs several times slower
#else
    const auto bound = 2s;
#endif
    return bound + std::chrono::duration_cast<std::chrono::milliseconds>(period);
}

// For serial "123" the settings are wrapped in <K123>…</K123>, with `extra` placed between the
// update flag and the optical flow block.
std::string ProgramTest::lightSensorSettings(const std::string& serial, const std::string& extra) {
    return "<K" + serial + "><Point_Cloud>0</Point_Cloud><Update_on_New_Frame>1</Update_on_New_Frame>" + extra +
           "<ofxOpticalFlow><Max_Level>1</Max_Level><Iterations>1</Iterations></ofxOpticalFlow></K" + serial + ">";
}

}  // namespace apptest
