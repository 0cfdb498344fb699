// The program as it ships, started as a process in the test's display, with virtual sensors, a
// transmit service on 127.0.0.1, its shared textures read back through the receiver, and keys
// typed into its window.
#include "Holvane.VantrelTransmit.pb.h"
#include "latest_server.h"
#include "program_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

using apptest::LatestServer;
using apptest::SharedFrame;
using apptest::countOf;
using apptest::isTitleWithOneDecimal;
using apptest::readSender;
using apptest::senderExists;
using apptest::topViewPublishes;
using Holvane::VantrelTransmit::DataRequest;
using namespace std::chrono_literals;

const std::string kGolden = VANTREL_APP_GOLDEN_DIR;
constexpr size_t kBlockBytes = 217088;  // 128 × 106 blocks of 16 bytes

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string golden(const std::string& name, const std::map<std::string, std::string>& fields) {
    std::string text = testsupport::readFile(kGolden + "/" + name);
    for (const auto& [key, value] : fields) text = replaceAll(text, "@" + key + "@", value);
    return text;
}

float halfToFloat(uint16_t h) {
    const int exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
    const float sign = (h & 0x8000) ? -1.f : 1.f;
    if (exponent == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
    if (exponent == 31) return mantissa ? NAN : sign * INFINITY;
    return sign * std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
}

// Every texel of an RGBA half-float frame finite, with w = 1: a position or velocity of the
// motion field, rejected pixels included.
void expectMotionTexels(const SharedFrame& frame, const std::string& name) {
    ASSERT_EQ(frame.info.width, 512u) << name;
    ASSERT_EQ(frame.info.height, 424u) << name;
    ASSERT_EQ(frame.info.format, 10u) << name;
    ASSERT_EQ(frame.pixels.size(), size_t{512} * 424 * 8) << name;
    size_t notFinite = 0, wNotOne = 0;
    for (size_t i = 0; i < frame.pixels.size(); i += 8) {
        uint16_t h[4];
        std::memcpy(h, &frame.pixels[i], sizeof h);
        for (int c = 0; c < 3; ++c) notFinite += std::isfinite(halfToFloat(h[c])) ? 0 : 1;
        wNotOne += halfToFloat(h[3]) == 1.f ? 0 : 1;
    }
    EXPECT_EQ(notFinite, 0u) << name;
    EXPECT_EQ(wNotOne, 0u) << name;
}

class Program : public apptest::ProgramTest {};

// Two sensors, one of which stops delivering, with "Spout", "Grpc" and "Top View" on.
TEST_F(Program, TwoSensorsPublishTransmitAndFollowTheKeys) {
    LatestServer server;
    ASSERT_TRUE(server.isRunning());
    const std::string port = std::to_string(server.port());
    const std::string a = "000000000011", b = "000000000012";
    auto program = makeProgram(a + "," + b + ":stop-after-20");
    // Only some elements, and one the program does not know: a save keeps it and appends the rest.
    testsupport::writeFile(program->dataFile("base-settings.xml"),
                           golden("base-settings-in.xml", {{"PORT", port}}));
    ASSERT_TRUE(program->start());
    const std::string window = program->findWindow(60s);
    ASSERT_FALSE(window.empty()) << program->err();

    // Both sensors' items reach the service: blocks of both fields, the pose and the box.
    for (const auto& serial : {a, b}) {
        ASSERT_TRUE(server.waitForMore(serial, 0, 60s)) << serial << "\n" << program->err();
        DataRequest request;
        ASSERT_TRUE(server.latest(serial, request));
        EXPECT_EQ(request.name(), serial);
        EXPECT_EQ(request.depthhighdata().size(), kBlockBytes);
        EXPECT_EQ(request.velocitydata().size(), kBlockBytes);
        EXPECT_TRUE(request.depthlowdata().empty());
        EXPECT_TRUE(request.information().empty());
        EXPECT_EQ(request.positionx(), 0.f);
        EXPECT_EQ(request.rotationy(), 0.f);
        EXPECT_EQ(request.clipsizex(), 8.f);
        EXPECT_EQ(request.clipsizey(), 5.f);
        EXPECT_EQ(request.clipsizez(), 8.f);
    }

    // The shared textures.
    for (const auto& serial : {a, b}) {
        for (const char* kind : {"-Position", "-Velocity"}) {
            SharedFrame frame;
            ASSERT_TRUE(readSender(serial + kind, frame)) << serial + kind;
            expectMotionTexels(frame, serial + kind);
        }
    }
    SharedFrame top;
    ASSERT_TRUE(readSender("VantrelTopView", top));
    EXPECT_EQ(top.info.width, 200u);
    EXPECT_EQ(top.info.height, 160u);
    EXPECT_EQ(top.info.format, 87u);

    EXPECT_TRUE(isTitleWithOneDecimal(program->windowName(window))) << program->windowName(window);

    // Space holds the flow input: the depth blocks of the moving scene stop changing, and change
    // again once it is released.
    ASSERT_TRUE(program->sendKey(window, "space"));
    DataRequest held, later;
    ASSERT_TRUE(server.waitForMore(a, server.count(a) + 2, 60s));
    ASSERT_TRUE(server.latest(a, held));
    ASSERT_TRUE(server.waitForMore(a, server.count(a) + 2, 60s));
    ASSERT_TRUE(server.latest(a, later));
    EXPECT_EQ(later.depthhighdata(), held.depthhighdata()) << "held depth blocks changed";
    EXPECT_EQ(later.velocitydata(), held.velocitydata()) << "held flow blocks changed";
    ASSERT_TRUE(program->sendKey(window, "space"));
    EXPECT_TRUE(testsupport::eventually(
        [&] { return server.latest(a, later) && later.depthhighdata() != held.depthhighdata(); }, 60s))
        << "the depth blocks stayed held after the second space";

    // s writes every file; the base file keeps the unknown element and appends what it lacked.
    ASSERT_TRUE(program->sendKey(window, "s"));
    const std::string baseFile = program->dataFile("base-settings.xml");
    const std::string baseSaved = golden("base-settings-saved.xml", {{"PORT", port}});
    EXPECT_TRUE(testsupport::eventually([&] { return testsupport::readFile(baseFile) == baseSaved; }, 60s))
        << testsupport::readFile(baseFile);
    for (const auto& serial : {a, b}) {
        const std::string file = program->dataFile(serial + "-settings.xml");
        const std::string expected = golden("sensor-settings.xml", {{"SERIAL", serial}});
        EXPECT_TRUE(testsupport::eventually([&] { return testsupport::readFile(file) == expected; }, 60s))
            << testsupport::readFile(file);
    }

    // l loads them: "Spout" off releases the sensors' senders, "Orth. W" resizes the top view, and
    // the first sensor's new position goes out with its items.
    testsupport::writeFile(baseFile, replaceAll(replaceAll(baseSaved, "<Spout>1<", "<Spout>0<"), "<Orth__W>200<",
                                                "<Orth__W>240<"));
    const std::string sensorFile = program->dataFile(a + "-settings.xml");
    testsupport::writeFile(sensorFile, replaceAll(testsupport::readFile(sensorFile), "<Position>0, 0, 0<",
                                                  "<Position>1, 2, 3<"));
    ASSERT_TRUE(program->sendKey(window, "l"));
    EXPECT_TRUE(testsupport::eventually([&] { return !senderExists(a + "-Position") && !senderExists(b + "-Velocity"); }, 60s));
    EXPECT_TRUE(testsupport::eventually(
        [&] {
            SharedFrame resized;
            return readSender("VantrelTopView", resized, 100ms) && resized.info.width == 240 && resized.info.height == 160;
        },
        60s));
    EXPECT_TRUE(testsupport::eventually(
        [&] {
            DataRequest moved;
            return server.latest(a, moved) && moved.positionx() == 1.f && moved.positiony() == 2.f &&
                   moved.positionz() == 3.f;
        },
        60s));

    // F5 reloads both sensors' shaders (two more "load shader" lines, seen at exit); Escape
    // writes nothing: a file edited by hand stays as edited.
    // Keys reach the program in the order typed, so F5 is handled before Escape ends the loop.
    ASSERT_TRUE(program->sendKey(window, "F5"));
    testsupport::writeFile(baseFile, "edited by hand");
    quitWithEscape(*program, window);
    EXPECT_EQ(testsupport::readFile(baseFile), "edited by hand");
    EXPECT_EQ(countOf(program->out(), "load shader\n"), 4u) << program->out();
}

// Every sensor behaviour at once, a service that accepts calls and never answers, and settings
// that are out of range: the program keeps running without a log line per frame, and Escape still
// ends it at once.
TEST_F(Program, HostileSensorsTargetAndSettingsNeitherStallNorFlood) {
    LatestServer server(false);
    ASSERT_TRUE(server.isRunning());
    const std::vector<std::string> serials = {"000000000021", "000000000022", "000000000023", "000000000024",
                                              "000000000025"};
    const std::string& normal = serials[0];
    auto program = makeProgram(normal + "," + serials[1] + ":fail-open," + serials[2] + ":fail-start," + serials[3] +
                               ":no-frames," + serials[4] + ":stop-after-5");
    testsupport::writeFile(program->dataFile("base-settings.xml"),
                           golden("base-settings-hostile.xml", {{"PORT", std::to_string(server.port())},
                                                                {"SERIAL", normal}}));
    // Light pipelines (silent sensors skip their flow); the normal sensor runs with a median window
    // far beyond its range.
    for (const auto& serial : serials) {
        const std::string median = serial == normal ? "<Median_Size>20</Median_Size>" : "";
        testsupport::writeFile(program->dataFile(serial + "-settings.xml"), lightSensorSettings(serial, median));
    }
    ASSERT_TRUE(program->start());
    const std::string window = program->findWindow(60s);
    ASSERT_FALSE(window.empty()) << program->err();
    ASSERT_TRUE(testsupport::eventually([&] { return server.calls() > 0; }, 60s)) << program->err();

    SharedFrame position;
    ASSERT_TRUE(readSender(normal + "-Position", position));
    expectMotionTexels(position, normal + "-Position");
    SharedFrame top;
    ASSERT_TRUE(readSender("VantrelTopView", top));
    EXPECT_EQ(top.info.width, 100u) << "an \"Orth. W\" of 0 makes the smallest top view";
    EXPECT_EQ(top.info.height, 320u);

    // Over several frames (the top view goes out once a frame) neither output grows, apart from
    // the console line of each failed call.
    const auto logLines = [&] {
        size_t lines = 0;
        std::istringstream text(program->out() + program->err());
        for (std::string line; std::getline(text, line);) lines += line.rfind("[Grpc] ", 0) == 0 ? 0 : 1;
        return lines;
    };
    const size_t linesBefore = logLines();
    ASSERT_TRUE(topViewPublishes(5));
    EXPECT_EQ(logLines(), linesBefore) << program->out() << program->err();
    ASSERT_TRUE(program->running()) << program->err();
    // Five capture threads, one sensor that never delivers, five clients each with a call that is
    // never answered: the shutdown is still prompt.
    quitWithEscape(*program, window, promptExitBound());
}

// A "Host" of a mebibyte names no host: no client is made, which is said once, and Escape ends the
// program as promptly as ever (gRPC's resolver would spend many seconds on such a target while the
// client's worker cannot stop).
TEST_F(Program, ATargetTooLongToNameAHostIsRefusedOnceAndEscapeStillEndsAtOnce) {
    const std::string serial = "000000000031";
    auto program = makeProgram(serial);
    testsupport::writeFile(program->dataFile("base-settings.xml"),
                           "<UnknownName>\n\t<Grpc>1</Grpc>\n\t<Host>" + std::string(1 << 20, 'h') +
                               "</Host>\n\t<Top_View>1</Top_View>\n</UnknownName>\n");
    testsupport::writeFile(program->dataFile(serial + "-settings.xml"), lightSensorSettings(serial));
    ASSERT_TRUE(program->start());
    const std::string window = program->findWindow(60s);
    ASSERT_FALSE(window.empty()) << program->err();
    ASSERT_TRUE(topViewPublishes(5));
    quitWithEscape(*program, window, promptExitBound());
    EXPECT_EQ(countOf(program->out(), "[Grpc] no client: \"Host\" and \"Port\" are 1048582 bytes"), 1u)
        << program->out().substr(0, 2000);
    EXPECT_LT(program->out().size() + program->err().size(), size_t{1} << 16) << "the host went to the console";
}

// The base panel is dragged by its header to a free part of the window: it is drawn there, pixel
// for pixel as before, its old place is empty, the sensor panel stays at (1280, 0), and the
// panels' header icons still save and load.
TEST_F(Program, TheBasePanelIsDraggedByItsHeaderAndItsIconsStillWork) {
    const std::string serial = "000000000041";
    auto program = makeProgram(serial);
    testsupport::writeFile(program->dataFile(serial + "-settings.xml"), lightSensorSettings(serial));
    ASSERT_TRUE(program->start());
    const std::string window = program->findWindow(60s);
    ASSERT_FALSE(window.empty()) << program->err();

    // The kit's panel layout: 200 wide, the header row 8 pixels in, the load icon centred 155 and
    // the save icon 182 pixels from the panel's left edge, 17 below its top.
    constexpr int kLoadX = 155, kSaveX = 182, kIconY = 17;
    const auto black = [](const std::vector<uint32_t>& pixels) {
        return !pixels.empty() && std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0; });
    };
    const auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        if (a.size() != b.size()) return a.size() + b.size();
        size_t n = 0;
        for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
        return n;
    };
    // Below the sensor panel (about 504 high), the base panel at (1280, 450) stands alone.
    constexpr int kPatchY = 560, kPatchW = 200, kPatchH = 120;
    std::vector<uint32_t> sensorBefore, baseBefore;
    ASSERT_TRUE(testsupport::eventually(
        [&] {
            sensorBefore = program->capture(window, 1280, 0, kPatchW, 100);
            baseBefore = program->capture(window, 1280, kPatchY, kPatchW, kPatchH);
            return !sensorBefore.empty() && !black(sensorBefore) && !black(baseBefore);
        },
        60s))
        << "the panels were never drawn";

    // From the header's free part (left of the icons) 280 right and 100 up, where nothing is drawn.
    constexpr int kDx = 280, kDy = -100;
    ASSERT_TRUE(program->dragMouse(window, 1280 + 40, 450 + kIconY, 1280 + 40 + kDx, 450 + kIconY + kDy));
    const int newX = 1280 + kDx, newY = 450 + kDy;
    std::vector<uint32_t> moved;
    EXPECT_TRUE(testsupport::eventually(
        [&] {
            moved = program->capture(window, newX, kPatchY + kDy, kPatchW, kPatchH);
            return differing(moved, baseBefore) <= moved.size() / 100;
        },
        20s))
        << differing(moved, baseBefore) << " of " << moved.size() << " pixels differ at the new place";
    EXPECT_TRUE(black(program->capture(window, 1280, kPatchY, kPatchW, kPatchH))) << "the old place is not empty";
    EXPECT_LE(differing(program->capture(window, 1280, 0, kPatchW, 100), sensorBefore), sensorBefore.size() / 100)
        << "the sensor panel moved";

    // The icons, at the base panel's new place and on the sensor panel.
    const std::string baseFile = program->dataFile("base-settings.xml");
    ASSERT_TRUE(program->click(window, newX + kSaveX, newY + kIconY));
    EXPECT_TRUE(testsupport::eventually(
        [&] { return testsupport::readFile(baseFile).find("<Top_View>0</Top_View>") != std::string::npos; }, 20s))
        << "the base panel's save icon wrote nothing";
    testsupport::writeFile(baseFile, "<UnknownName><Top_View>1</Top_View></UnknownName>");
    ASSERT_TRUE(program->click(window, newX + kLoadX, newY + kIconY));
    EXPECT_TRUE(testsupport::eventually([&] { return senderExists("VantrelTopView"); }, 20s))
        << "the base panel's load icon did not turn the top view on";
    ASSERT_TRUE(program->click(window, 1280 + kSaveX, kIconY));
    EXPECT_TRUE(testsupport::eventually(
        [&] {
            return testsupport::readFile(program->dataFile(serial + "-settings.xml")).find("<Intensity>100</Intensity>") !=
                   std::string::npos;
        },
        20s))
        << "the sensor panel's save icon wrote nothing";
    quitWithEscape(*program, window);
}

}  // namespace
