// The program as it ships, with no sensor for its driver library to find (none on the virtual bus,
// none attached to a real library): it runs, shows its frames and ends on Escape. Nothing here
// needs the virtual bus, so these run with either driver.
#include "program_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace {

using apptest::ProgramProcess;
using namespace std::chrono_literals;

class ProgramWithoutSensors : public apptest::ProgramTest {};

// The program runs with its 3D view and base panel only, and quits without writing.
TEST_F(ProgramWithoutSensors, RunsAndQuitsWithoutWriting) {
    auto program = makeProgram("none");
    ASSERT_TRUE(program->start());
    const std::string window = program->findWindow(60s);
    ASSERT_FALSE(window.empty()) << program->err();
    EXPECT_TRUE(testsupport::eventually(
        [&] { return program->windowName(window).rfind("Vantrel: ", 0) == 0; }, 60s));
    quitWithEscape(*program, window);
    EXPECT_FALSE(std::filesystem::exists(program->dataFile("base-settings.xml")));
    EXPECT_EQ(apptest::countOf(program->err(), "couldn't load"), 1u) << program->err();
}

// Frames go on: the title shows a rate above 0 with one decimal and the top view publishes frame
// after frame; Escape then ends the program within the usual bound.
TEST_F(ProgramWithoutSensors, ShowsItsFrameRateAndEndsPromptlyOnEscape) {
    auto program = makeProgram("none");
    testsupport::writeFile(program->dataFile("base-settings.xml"),
                           "<UnknownName>\n\t<Top_View>1</Top_View>\n</UnknownName>\n");
    ASSERT_TRUE(program->start());
    const std::string window = program->findWindow(60s);
    ASSERT_FALSE(window.empty()) << program->err();
    ASSERT_TRUE(apptest::topViewPublishes(5)) << program->err();
    std::string title;
    EXPECT_TRUE(testsupport::eventually(
        [&] {
            title = program->windowName(window);
            return apptest::isTitleWithOneDecimal(title) && std::stod(title.substr(title.find(' '))) > 0.0;
        },
        60s))
        << title;
    quitWithEscape(*program, window, promptExitBound());
}

// Without a display, or with one that has no GL: the kit's message and a failure status, at once.
TEST_F(ProgramWithoutSensors, WindowThatCannotBeMadeEndsTheProgramWithTheKitsMessage) {
    struct Case {
        const char* launcher;
        bool withDisplay;
        const char* message;
    };
    const Case cases[] = {
        {"", false, "couldn't init GLFW"},
        {"xvfb-run -a -s '-screen 0 640x480x24 -extension GLX'", true, "couldn't create GLFW window"},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        std::map<std::string, std::optional<std::string>> env{{"LIBFREENECT2_VIRTUAL", "none"}};
        if (!c.withDisplay) env["DISPLAY"] = std::nullopt;
        ProgramProcess program(executable(), dir.path(), env);
        program.setLauncher(c.launcher);
        ASSERT_TRUE(program.start());
        const auto status = program.waitExit(30s);
        ASSERT_TRUE(status.has_value()) << c.message;
        EXPECT_NE(*status, 0) << c.message;
        EXPECT_NE(program.err().find(c.message), std::string::npos) << program.err();
    }
}

}  // namespace
