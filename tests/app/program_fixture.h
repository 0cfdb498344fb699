#pragma once
// What the tests of the shipped program share: its shared textures read back through the
// receiver, its window title, and a fixture that starts it in the test's display and ends it with
// Escape.
#include "SpoutReceiver.h"
#include "program_process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace apptest {

struct SharedFrame {
    SpoutSenderInfo info;
    std::vector<uint8_t> pixels;
};

// The newest complete frame of a sender, once it has one.
bool readSender(const std::string& name, SharedFrame& frame,
                std::chrono::milliseconds limit = std::chrono::seconds(60));
// The top view has a frame, then publishes `frames` more: that many of the program's frames have
// gone by ("Top View" on).
bool topViewPublishes(uint64_t frames);
bool senderExists(const std::string& name);
// "Vantrel: " and a rate with exactly one decimal.
bool isTitleWithOneDecimal(const std::string& title);
size_t countOf(const std::string& text, const std::string& what);

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;

    // The shipped program in this test's folder, on the virtual sensors `sensors` (which a real
    // driver library ignores).
    std::unique_ptr<ProgramProcess> makeProgram(const std::string& sensors);

    // Escape, then the exit with 0 within `limit`: the end of the frame under way (which a
    // software renderer makes long for full pipelines) and the shutdown.
    void quitWithEscape(ProgramProcess& program, const std::string& window,
                        std::chrono::milliseconds limit = std::chrono::seconds(60));

    // Escape is seen when the frame under way ends, so the time from Escape to the exit is bounded
    // by two seconds past one frame period, measured here from the top view's frames ("Top View" on).
    std::chrono::milliseconds promptExitBound();

    // Short frames, so that the time from Escape to the exit is the shutdown's: the flow only on a
    // new frame, no point cloud, the lightest flow (each full pipeline costs much per frame on a
    // software renderer).
    static std::string lightSensorSettings(const std::string& serial, const std::string& extra = "");

    static std::string executable();

    testsupport::TempDir dir_;
};

}  // namespace apptest
