// Built-in table of the shader tests: a compute stage of the fixture component and include texts.
#include "shaderloader.h"

#include "shader_fixture.h"

const std::map<std::string, const char*> shaderSources = makeShaderSources({
    {FIXTURE_HEADER_PATH, "shaders/Stage.comp", fixture::builtinCompute},
    {FIXTURE_HEADER_PATH, "shaders/inc_a.glsl", "// a\n"},
    {FIXTURE_HEADER_PATH, "shaders/inc_b.glsl", "// b1\n// b2"},
    {FIXTURE_HEADER_PATH, "shaders/nested.glsl", "// nested\n#pragma include \"inc_a.glsl\"\n"},
    {FIXTURE_HEADER_PATH, "shaders/self.glsl", "// self\n#pragma include \"self.glsl\"\n// end\n"},
    {FIXTURE_HEADER_PATH, "shaders/ping.glsl", "// ping\n#pragma include \"pong.glsl\"\n"},
    {FIXTURE_HEADER_PATH, "shaders/pong.glsl", "// pong\n#pragma include \"ping.glsl\"\n"},
    {FIXTURE_HEADER_PATH, "shaders/sub/deep.glsl", "// deep\n#pragma include \"leaf.glsl\"\n"},
    {FIXTURE_HEADER_PATH, "shaders/sub/leaf.glsl", "// leaf\n"},
});
