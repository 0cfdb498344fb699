// Stage files and their built-in fall-back, compiled and linked on the GL context.
#include "shader_fixture.h"
#include "shaderloader.h"
#include "test_support.h"

#include "ofTexture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::string kNotice = "[notice ] Can't find \"stage.comp\", so use default shader!!!\n";

std::string stagePath() { return fixture::componentFolder() + "shaders/Stage.comp"; }

void removeStageFile() {
    std::error_code ec;
    std::filesystem::remove(stagePath(), ec);
}

bool isLinked(const ofShader& shader) {
    if (!shader.getProgram()) return false;
    GLint linked = GL_FALSE;
    glGetProgramiv(shader.getProgram(), GL_LINK_STATUS, &linked);
    return linked == GL_TRUE;
}

// Runs the compute program over one texel and returns what it stored (0 when it did nothing).
float runOnce(const ofShader& shader) {
    ofTexture out;
    out.allocate(1, 1, GL_R32F);
    out.bindAsImage(0, GL_WRITE_ONLY);  // out_img
    shader.begin();
    shader.dispatchCompute(1, 1, 1);
    shader.end();
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    ofFloatPixels pixels;
    out.readToPixels(pixels);
    return pixels[0];
}

struct StageCase {
    const char* name;
    bool exists;
    std::string content;
    bool notice;       // the built-in copy is announced and used
    float stored;      // what the program stores: 1 built-in, 2 file text, 0 no working program
    bool compileError;  // the kit reports a failed compile
};

class StageFile : public ::testing::TestWithParam<StageCase> {
protected:
    void TearDown() override { removeStageFile(); }
};

TEST_P(StageFile, FallsBackOnlyWhenTheFileYieldsNoText) {
    const StageCase& c = GetParam();
    removeStageFile();
    if (c.exists) testsupport::writeFile(stagePath(), c.content);

    ofShader shader;
    bool linked = false;
    const auto out = testsupport::captureOutput(
        [&] { linked = loadComputeShader(shader, FIXTURE_HEADER_PATH, "shaders/Stage.comp"); });

    EXPECT_EQ(out.out, c.notice ? kNotice : "") << c.name;
    const bool compileError =
        out.err.find("[ error ] ofShader: setupShaderFromSource(): GL_COMPUTE_SHADER shader failed to compile") !=
        std::string::npos;
    EXPECT_EQ(compileError, c.compileError) << c.name << "\n" << out.err;
    EXPECT_EQ(runOnce(shader), c.stored) << c.name;
    // The load's result and the loaded flag say whether the program works.
    EXPECT_EQ(linked, c.stored != 0.f) << c.name;
    EXPECT_EQ(shader.isLoaded(), c.stored != 0.f) << c.name;
    if (c.stored != 0.f) {
        EXPECT_TRUE(isLinked(shader));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StageFile,
    ::testing::Values(StageCase{"missing", false, "", true, 1.f, false},
                      StageCase{"empty", true, "", true, 1.f, false},
                      StageCase{"leading NUL", true, std::string("\0void main(){}", 14), true, 1.f, false},
                      StageCase{"single line break", true, "\n", false, 0.f, true},
                      StageCase{"valid text", true, fixture::fileCompute, false, 2.f, false},
                      StageCase{"does not compile", true, "#version 430 core\nthis is not glsl;\n", false, 0.f, true}),
    [](const ::testing::TestParamInfo<StageCase>& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(StageFile, TextAfterNulIsIgnored) {
    testsupport::writeFile(stagePath(), std::string(fixture::fileCompute) + std::string("\0garbage", 8));
    ofShader shader;
    testsupport::captureOutput([&] { loadComputeShader(shader, FIXTURE_HEADER_PATH, "shaders/Stage.comp"); });
    EXPECT_EQ(runOnce(shader), 2.f);
    removeStageFile();
}

TEST(StageFile, ReloadTakesTheCurrentFileOrTheBuiltInCopy) {
    ofShader shader;
    testsupport::writeFile(stagePath(), fixture::fileCompute);
    testsupport::captureOutput([&] { loadComputeShader(shader, FIXTURE_HEADER_PATH, "shaders/Stage.comp"); });
    EXPECT_EQ(runOnce(shader), 2.f);
    removeStageFile();
    const auto out =
        testsupport::captureOutput([&] { loadComputeShader(shader, FIXTURE_HEADER_PATH, "shaders/Stage.comp"); });
    EXPECT_EQ(out.out, kNotice);
    EXPECT_EQ(runOnce(shader), 1.f);
    EXPECT_EQ(shader.getStageTypes(), std::vector<GLenum>{GL_COMPUTE_SHADER});
}

// Graphics stages written into the fixture folder for the stage-order and reload cases.
const char* kVert = "#version 430 core\nlayout(location = 0) in vec4 position;\nvoid main() { gl_Position = position; }\n";
const char* kFrag = "#version 430 core\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n";
const char* kGeom =
    "#version 430 core\nlayout(points) in;\nlayout(points, max_vertices = 1) out;\n"
    "void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n";

TEST(GraphicsProgram, StagesInOrderAndReloadKeepsOnlyTheSecondLoadsStages) {
    const std::string dir = fixture::componentFolder() + "shaders/";
    testsupport::writeFile(dir + "p.vert", kVert);
    testsupport::writeFile(dir + "p.frag", kFrag);
    testsupport::writeFile(dir + "p.geom", kGeom);

    ofShader shader;
    EXPECT_TRUE(loadShader(shader, FIXTURE_HEADER_PATH, "shaders/p.vert", "shaders/p.frag", "shaders/p.geom"));
    EXPECT_EQ(shader.getStageTypes(),
              (std::vector<GLenum>{GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER}));
    EXPECT_TRUE(isLinked(shader));
    const GLuint first = shader.getProgram();

    EXPECT_TRUE(loadShader(shader, FIXTURE_HEADER_PATH, "shaders/p.vert", "shaders/p.frag", ""));
    EXPECT_EQ(shader.getStageTypes(), (std::vector<GLenum>{GL_VERTEX_SHADER, GL_FRAGMENT_SHADER}));
    EXPECT_TRUE(isLinked(shader));
    // The old program was discarded with its stages.
    EXPECT_EQ(glIsProgram(first) == GL_TRUE && first != shader.getProgram(), false);
    GLint attached = 0;
    glGetProgramiv(shader.getProgram(), GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 2);
}

TEST(GraphicsProgram, AStageThatDoesNotCompileFailsTheLoadThoughTheRestLinks) {
    const std::string dir = fixture::componentFolder() + "shaders/";
    testsupport::writeFile(dir + "p.vert", kVert);
    testsupport::writeFile(dir + "broken.frag", "#version 430 core\nthis is not glsl;\n");
    ofShader shader;
    bool result = true;
    const auto out = testsupport::captureOutput(
        [&] { result = loadShader(shader, FIXTURE_HEADER_PATH, "shaders/p.vert", "shaders/broken.frag", ""); });
    // The vertex stage alone links, but it is not the program that was asked for.
    EXPECT_FALSE(result);
    EXPECT_NE(out.err.find("GL_FRAGMENT_SHADER shader failed to compile"), std::string::npos) << out.err;
    EXPECT_EQ(shader.getStageTypes(), std::vector<GLenum>{GL_VERTEX_SHADER});
}

TEST(GraphicsProgram, NoStageNamesLinksNothing) {
    ofShader shader;
    bool result = true;
    const auto out = testsupport::captureOutput([&] { result = loadShader(shader, FIXTURE_HEADER_PATH, "", "", ""); });
    EXPECT_FALSE(result);
    EXPECT_EQ(out.err, "[ error ] ofShader: linkProgram(): trying to link GLSL program, but no shaders created yet\n");
}

TEST(GraphicsProgram, FileIncludesAreExpandedFromDiskNotFromTheTable) {
    // The kit reads include lines of a file text from disk, relative to the stage's folder;
    // a missing include is reported by the kit and the table is not consulted.
    const std::string dir = fixture::componentFolder() + "shaders/";
    testsupport::writeFile(dir + "with_include.comp",
                           "#version 430 core\n#pragma include \"inc_a.glsl\"\n"
                           "layout(local_size_x = 1) in;\nvoid main() {}\n");
    ofShader shader;
    const auto out = testsupport::captureOutput(
        [&] { loadComputeShader(shader, FIXTURE_HEADER_PATH, "shaders/with_include.comp"); });
    EXPECT_EQ(out.out, "");
    EXPECT_NE(out.err.find("Could not open glsl include file"), std::string::npos) << out.err;
    EXPECT_TRUE(isLinked(shader));
}

TEST(GraphicsProgram, FileIncludesResolveOnDiskThroughTheLowerCaseDirectory) {
    // The directory handed to the kit is the normalised (lower-case) one, while the fixture's
    // folder has capitals: the include and its own nested include must still be found on disk.
    const std::string dir = fixture::componentFolder() + "shaders/";
    testsupport::writeFile(dir + "Disk/Stored.glsl", "#pragma include \"Value.glsl\"\nfloat stored() { return VALUE; }\n");
    testsupport::writeFile(dir + "Disk/Value.glsl", "#define VALUE 2.0\n");
    testsupport::writeFile(dir + "disk_stage.comp",
                           "#version 430 core\n#pragma include \"Disk/Stored.glsl\"\n"
                           "layout(local_size_x = 1, local_size_y = 1) in;\n"
                           "layout(binding = 0, r32f) uniform writeonly image2D out_img;\n"
                           "void main() { imageStore(out_img, ivec2(gl_GlobalInvocationID.xy), vec4(stored())); }\n");
    ofShader shader;
    const auto out = testsupport::captureOutput(
        [&] { loadComputeShader(shader, FIXTURE_HEADER_PATH, "shaders/disk_stage.comp"); });
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.err, "");
    EXPECT_EQ(runOnce(shader), 2.f);
}

}  // namespace
