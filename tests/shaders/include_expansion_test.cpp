// Include lines and their expansion from the built-in table (no GL needed).
#include "shader_fixture.h"
#include "shaderloader.h"
#include "test_support.h"

#include "ofLog.h"

#include <gtest/gtest.h>

namespace {

struct IncludeLineCase {
    const char* line;
    bool isInclude;
    const char* filename;
};

class IncludeLine : public ::testing::TestWithParam<IncludeLineCase> {};

TEST_P(IncludeLine, MatchesOnlyPragmaIncludeWithDelimitedName) {
    const IncludeLineCase& c = GetParam();
    std::string filename = "stale";
    EXPECT_EQ(matchPragmaInclude(c.line, filename), c.isInclude) << c.line;
    EXPECT_EQ(filename, c.filename) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, IncludeLine,
    ::testing::Values(
        IncludeLineCase{"#pragma include \"a.glsl\"", true, "a.glsl"},
        IncludeLineCase{"#pragma include <b/c.glsl>", true, "b/c.glsl"},
        IncludeLineCase{"#pragma include 'q.glsl'", true, "q.glsl"},
        IncludeLineCase{"  \t# \t pragma   include\t\"x.glsl\"  trailing words", true, "x.glsl"},
        IncludeLineCase{"#pragma include \"\"", true, ""},
        IncludeLineCase{"#pragma once", false, ""},
        IncludeLineCase{"#pragma import \"a.glsl\"", false, ""},
        IncludeLineCase{"#pragma include", false, ""},
        IncludeLineCase{"#include \"a.glsl\"", false, ""},
        IncludeLineCase{"#pragma include <a.glsl", false, ""},
        IncludeLineCase{"#pragma include \"a.glsl'", false, ""},
        IncludeLineCase{"#pragma include \"a b.glsl\"", false, ""},
        IncludeLineCase{"#pragma include a.glsl", false, ""},
        IncludeLineCase{"#Pragma include \"a.glsl\"", false, ""},
        IncludeLineCase{"#pragma include \"", false, ""},
        IncludeLineCase{"// #pragma include \"a.glsl\"", false, ""},
        IncludeLineCase{"", false, ""}));

std::string expand(const std::string& text) { return parseEmbeddedIncludes(text, fixture::keyFolder()); }

TEST(IncludeExpansion, TextWithoutIncludesComesBackWithEveryLineEnded) {
    EXPECT_EQ(expand(""), "");
    EXPECT_EQ(expand("a\nb"), "a\nb\n");
    EXPECT_EQ(expand("a\nb\n"), "a\nb\n");
    EXPECT_EQ(expand("\n\n"), "\n\n");
    EXPECT_EQ(expand("x\r\ny"), "x\r\ny\n");
}

TEST(IncludeExpansion, IncludeIsReplacedByEntryAndOneEmptyLine) {
    EXPECT_EQ(expand("top\n#pragma include \"inc_b.glsl\"\nbottom"), "top\n// b1\n// b2\n\nbottom\n");
    // Names are looked up in key form, so case does not matter.
    EXPECT_EQ(expand("#pragma include <INC_A.GLSL>\n"), "// a\n\n");
}

TEST(IncludeExpansion, NestedIncludesResolveFromTheIncludedFilesFolder) {
    EXPECT_EQ(expand("#pragma include \"nested.glsl\""), "// nested\n// a\n\n\n");
    EXPECT_EQ(expand("#pragma include \"sub/deep.glsl\""), "// deep\n// leaf\n\n\n");
}

TEST(IncludeExpansion, RepeatedIncludeIsExpandedOnce) {
    EXPECT_EQ(expand("#pragma include \"inc_a.glsl\"\n#pragma include 'inc_a.glsl'\nend\n"), "// a\n\nend\n");
    // A cycle ends at the first repeat, well before the depth limit.
    const auto out = testsupport::captureOutput(
        [] { EXPECT_EQ(expand("#pragma include \"ping.glsl\""), "// ping\n// pong\n\n\n"); });
    EXPECT_EQ(out.err, "");
}

TEST(IncludeExpansion, SelfIncludeGivesOneNestedCopy) {
    const std::string self = "// self\n#pragma include \"self.glsl\"\n// end\n";
    EXPECT_EQ(expand(self), "// self\n// self\n// end\n\n// end\n");
}

TEST(IncludeExpansion, RepeatIsLoggedAtVerboseOnly) {
    ofSetLogLevel(OF_LOG_VERBOSE);
    const auto out = testsupport::captureOutput([] { expand("#pragma include \"inc_a.glsl\"\n#pragma include \"inc_a.glsl\""); });
    ofSetLogLevel(OF_LOG_NOTICE);
    EXPECT_EQ(out.out, "[verbose] ofShader: inc_a.glsl already included\n");
    const auto quiet = testsupport::captureOutput([] { expand("#pragma include \"inc_a.glsl\"\n#pragma include \"inc_a.glsl\""); });
    EXPECT_EQ(quiet.out, "");
}

TEST(IncludeExpansion, MissingEntryIsLoggedAndItsLineDropped) {
    std::string result;
    const auto out = testsupport::captureOutput([&] { result = expand("a\n#pragma include \"Missing.glsl\"\nb\n"); });
    EXPECT_EQ(result, "a\nb\n");
    EXPECT_EQ(out.err, "[ error ] ofShader: Could not open glsl include file " + fixture::keyFolder() + "missing.glsl\n");
}

TEST(IncludeExpansion, MissingEntryIsListedSoItIsReportedOnce) {
    const auto out = testsupport::captureOutput(
        [] { EXPECT_EQ(expand("#pragma include \"m.glsl\"\n#pragma include \"m.glsl\"\n"), ""); });
    EXPECT_EQ(std::count(out.err.begin(), out.err.end(), '\n'), 1) << out.err;
}

TEST(IncludeExpansion, DepthLimitStopsAtLevel33WithOneError) {
    std::vector<std::string> list;
    std::string atLimit;
    const auto out = testsupport::captureOutput([&] {
        atLimit = parseEmbeddedIncludeLines("x\n#pragma include \"inc_a.glsl\"\ny", list, 32, fixture::keyFolder());
    });
    // The include at level 32 leads to a call at level 33, which yields nothing: one empty line remains.
    EXPECT_EQ(atLimit, "x\n\ny\n");
    EXPECT_EQ(out.err,
              "[ error ] ofShader: glsl header inclusion depth limit reached, might be caused by cyclic header "
              "inclusion\n");

    std::vector<std::string> fresh;
    std::string below;
    const auto ok = testsupport::captureOutput(
        [&] { below = parseEmbeddedIncludeLines("#pragma include \"inc_a.glsl\"", fresh, 31, fixture::keyFolder()); });
    EXPECT_EQ(below, "// a\n\n");
    EXPECT_EQ(ok.err, "");
    EXPECT_EQ(fresh, std::vector<std::string>{fixture::keyFolder() + "inc_a.glsl"});
}

TEST(ShaderPath, NormalisationLowersAsciiCapitalsAndTurnsSlashes) {
    EXPECT_EQ(normalizeShaderPath("/Work/AZaz@[`{/IxIy.comp"), "\\work\\azaz@[`{\\ixiy.comp");
    EXPECT_EQ(normalizeShaderPath("C:\\Mixed/Path\\\xC3\x84.GLSL"), "c:\\mixed\\path\\\xC3\x84.glsl");
    EXPECT_EQ(normalizeShaderPath(""), "");
}

TEST(ShaderPath, TableKeysAreLowerCaseWithBackslashes) {
    for (const auto& entry : shaderSources) {
        EXPECT_EQ(entry.first, normalizeShaderPath(entry.first));
        EXPECT_EQ(entry.first.find('/'), std::string::npos);
    }
    EXPECT_EQ(shaderSources.count(fixture::keyFolder() + "stage.comp"), 1u);
}

}  // namespace
