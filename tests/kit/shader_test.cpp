// The kit's GLSL program object: the link result is the real one, a program that did not link is
// not loaded and begin() then does nothing, and unloading or relinking queues no GL error.
#include "ofShader.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* kLinks =
    "#version 430 core\nlayout(local_size_x = 1) in;\n"
    "layout(binding = 0, r32f) uniform writeonly image2D out_img;\n"
    "void main() { imageStore(out_img, ivec2(0), vec4(1.0)); }\n";
// Compiles (a stage needs no main), but a program without main does not link.
const char* kCompilesButDoesNotLink = "#version 430 core\nlayout(local_size_x = 1) in;\nvoid helper() {}\n";

GLenum drainErrors() {
    GLenum first = GL_NO_ERROR;
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
        if (first == GL_NO_ERROR) first = e;
    return first;
}

GLint attachedCount(const ofShader& shader) {
    GLint count = 0;
    if (shader.getProgram()) glGetProgramiv(shader.getProgram(), GL_ATTACHED_SHADERS, &count);
    return count;
}

struct LinkCase {
    const char* name;
    const char* source;
    bool links;
};

class ShaderLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ShaderLink, ResultAndLoadedFlagAreTheRealLinkStatus) {
    const LinkCase& c = GetParam();
    drainErrors();
    ofShader shader;
    bool linked = !c.links;
    const auto out = testsupport::captureOutput([&] {
        ASSERT_TRUE(shader.setupShaderFromSource(GL_COMPUTE_SHADER, c.source));
        linked = shader.linkProgram();
    });
    EXPECT_EQ(linked, c.links);
    EXPECT_EQ(shader.isLoaded(), c.links);
    EXPECT_EQ(out.err.find("program failed to link") != std::string::npos, !c.links) << out.err;

    // Using it raises no GL error either way: a program that did not link is never made current.
    shader.begin();
    shader.dispatchCompute(1, 1, 1);
    shader.end();
    shader.setUniform1i("anything", 1);
    EXPECT_EQ(drainErrors(), static_cast<GLenum>(GL_NO_ERROR));

    // A second link of the same stages attaches nothing twice and gives the same result.
    testsupport::captureOutput([&] { linked = shader.linkProgram(); });
    EXPECT_EQ(linked, c.links);
    EXPECT_EQ(attachedCount(shader), 1);
    EXPECT_EQ(drainErrors(), static_cast<GLenum>(GL_NO_ERROR));

    shader.unload();
    EXPECT_FALSE(shader.isLoaded());
    EXPECT_EQ(drainErrors(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Cases, ShaderLink,
                         ::testing::Values(LinkCase{"links", kLinks, true},
                                           LinkCase{"compiles_but_does_not_link", kCompilesButDoesNotLink, false}),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST(Shader, UnloadOfAStageThatWasNeverLinkedQueuesNoError) {
    drainErrors();
    ofShader shader;
    ASSERT_TRUE(shader.setupShaderFromSource(GL_COMPUTE_SHADER, kLinks));
    EXPECT_EQ(attachedCount(shader), 0);
    shader.unload();
    EXPECT_EQ(shader.getProgram(), 0u);
    EXPECT_EQ(drainErrors(), static_cast<GLenum>(GL_NO_ERROR));
    // Destruction of a kept, never linked stage likewise.
    {
        ofShader kept;
        ASSERT_TRUE(kept.setupShaderFromSource(GL_COMPUTE_SHADER, kLinks));
    }
    EXPECT_EQ(drainErrors(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(Shader, AStageAfterAFailedLinkStartsANewProgram) {
    drainErrors();
    ofShader shader;
    testsupport::captureOutput([&] {
        ASSERT_TRUE(shader.setupShaderFromSource(GL_COMPUTE_SHADER, kCompilesButDoesNotLink));
        EXPECT_FALSE(shader.linkProgram());
    });
    const GLuint failed = shader.getProgram();
    ASSERT_TRUE(shader.setupShaderFromSource(GL_COMPUTE_SHADER, kLinks));
    EXPECT_TRUE(shader.linkProgram());
    EXPECT_TRUE(shader.isLoaded());
    EXPECT_NE(shader.getProgram(), failed);
    EXPECT_EQ(shader.getStageTypes(), std::vector<GLenum>{GL_COMPUTE_SHADER});
    EXPECT_EQ(attachedCount(shader), 1);
    EXPECT_EQ(drainErrors(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
