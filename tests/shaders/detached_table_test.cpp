// A build whose shader folders do not exist: every program comes from the built-in table.
#include "shaderloader.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Describes one program to build: the header macro it belongs to, its stage file names, and which
// loader to call.
struct Program {
    const char* header;
    // An empty third name means the program has no geometry stage.
    std::vector<std::string> stages;  // one compute name, or vertex, fragment and geometry names
    bool compute;
};

// Built once on first call and shared. Its 13 programs have 9 compute stages, three pairs and one
// triple, 18 in all.
const std::vector<Program>& programs() {
    static const std::vector<Program> list = {
        {KINECTOPTICALFLOW_HEADER_PATH, {"shaders/pos_vel_3d.comp"}, true},
        {KINECTOPTICALFLOW_HEADER_PATH, {"shaders/median.comp"}, true},
        {KINECTOPTICALFLOW_HEADER_PATH, {"shaders/depth_to_high_low_freenect.comp"}, true},
        {KINECTOPTICALFLOW_HEADER_PATH, {"shaders/intensity.vert", "shaders/intensity.frag", ""}, false},
        {KINECTOPTICALFLOW_HEADER_PATH, {"shaders/pass.vert", "shaders/optical_flow_viewer.frag", ""}, false},
        {KINECTOPTICALFLOW_HEADER_PATH, {"shaders/p3d.vert", "shaders/p3d.frag", ""}, false},
        {KINECTOPTICALFLOW_HEADER_PATH, {"shaders/arrow.vert", "shaders/arrow.frag", "shaders/arrow.geom"}, false},
        {TEXTURECOMPRESSOR_HEADER_PATH, {"shaders/bc5_compression.comp"}, true},
        {OFXOPTICALFLOW_HEADER_PATH, {"shaders/optical_flow.comp"}, true},
        {OFXOPTICALFLOW_HEADER_PATH, {"shaders/gray.comp"}, true},
        {OFXOPTICALFLOW_HEADER_PATH, {"shaders/downsample.comp"}, true},
        {OFXOPTICALFLOW_HEADER_PATH, {"shaders/encode.comp"}, true},
        {OFXOPTICALFLOW_HEADER_PATH, {"shaders/IxIy.comp"}, true},
    };
    return list;
}

// Drops everything up to the first '/' and lowercases the rest, so "shaders/IxIy.comp" gives
// "ixiy.comp". With no '/', find gives npos, and npos + 1 is 0, so the whole name is kept.
std::string lowerFileName(const std::string& stage) {
    std::string name = stage.substr(stage.find('/') + 1);
    // Casting to unsigned char keeps std::tolower defined for bytes above 127.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

TEST(DetachedBuild, TableHoldsTheEighteenStages) {
    EXPECT_EQ(shaderSources.size(), 18u);
    std::error_code ec;
    // Checks that this path is absent, the condition every test here depends on.
    EXPECT_FALSE(std::filesystem::exists("/nonexistent-vantrel-source-root", ec));
}

TEST(DetachedBuild, EveryProgramIsBuiltFromTheTableAndLinks) {
    size_t stages = 0;
    for (const Program& p : programs()) {
        // A new shader each time, so the link status checked below belongs to this program alone.
        ofShader shader;
        testsupport::CapturedOutput out = testsupport::captureOutput([&] {
            // Compute programs pass only the first name; the others pass all three, including an
            // empty geometry name.
            if (p.compute)
                loadComputeShader(shader, p.header, p.stages[0]);
            else
                loadShader(shader, p.header, p.stages[0], p.stages[1], p.stages[2]);
        });
        std::string expected;
        for (const std::string& stage : p.stages) {
            // Empty names are skipped, so they add neither a notice nor a count.
            if (stage.empty()) continue;
            // Each stage not found on disk writes one notice naming its lower-cased file name, in
            // stage order.
            expected += "[notice ] Can't find \"" + lowerFileName(stage) + "\", so use default shader!!!\n";
            ++stages;
        }
        EXPECT_EQ(out.out, expected);
        EXPECT_EQ(out.err, "") << p.stages[0];
        GLint linked = GL_FALSE;
        // Asks GL directly whether the program built from the table linked.
        glGetProgramiv(shader.getProgram(), GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE) << p.stages[0];
    }
    // The stages counted across all programs must equal the table's 18 entries.
    EXPECT_EQ(stages, 18u);
}

TEST(DetachedBuild, GradientPassIsNamedInLowerCase) {
    ofShader shader;
    const auto out = testsupport::captureOutput(
        [&] { loadComputeShader(shader, OFXOPTICALFLOW_HEADER_PATH, "shaders/IxIy.comp"); });
    // The notice uses the lower-cased file name even though the request used "IxIy".
    EXPECT_EQ(out.out, "[notice ] Can't find \"ixiy.comp\", so use default shader!!!\n");
}

}  // namespace
