// Include lines and their expansion from the built-in table (no GL needed).
#include "shader_fixture.h"
#include "shaderloader.h"
#include "test_support.h"

#include "ofLog.h"
#include "ofShader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>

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

// The kit's expansion of a file text from disk: a file is known by its identity, whatever the
// spelling of its include line, and one expansion handles a bounded number of include lines.
TEST(IncludeExpansionFromDisk, RepeatsAndCyclesAreFoundByTheFilesIdentity) {
    testsupport::TempDir dir;
    const std::string folder = dir.path() + "/";
    testsupport::writeFile(folder + "inc.glsl", "// inc\n");
    testsupport::writeFile(folder + "self.glsl", "// self\n#pragma include \"./self.glsl\"\n#pragma include \".//self.glsl\"\n");
    testsupport::writeFile(folder + "sub/ping.glsl", "// ping\n#pragma include \"../sub/./pong.glsl\"\n");
    testsupport::writeFile(folder + "sub/pong.glsl", "// pong\n#pragma include \"./../sub//ping.glsl\"\n");
    ASSERT_EQ(symlink((folder + "inc.glsl").c_str(), (folder + "alias.glsl").c_str()), 0);
    const std::string depthError =
        "[ error ] ofShader: glsl header inclusion depth limit reached, might be caused by cyclic header inclusion\n";
    std::string manyMissing;
    for (size_t k = 0; k <= ofShaderIncludes::kMaxIncludeLines; ++k)
        manyMissing += "#pragma include \"none" + std::to_string(k) + ".glsl\"\n";
    struct Row {
        const char* what;
        std::string source;
        std::string expanded;
        std::string err;      // error lines other than "Could not open"
        size_t missingLines;  // "Could not open" lines
    };
    const Row rows[] = {
        {"one file under three spellings", "#pragma include \"inc.glsl\"\n#pragma include \"./inc.glsl\"\n#pragma include \"sub/../inc.glsl\"\n",
         "// inc\n\n", "", 0},
        {"a link and a capital to the same file", "#pragma include \"inc.glsl\"\n#pragma include \"alias.glsl\"\n#pragma include \"INC.glsl\"\n",
         "// inc\n\n", "", 0},
        {"a file that includes itself under two spellings", "#pragma include \"self.glsl\"\n", "// self\n\n", "", 0},
        {"a cycle spelled differently at every turn", "#pragma include \"sub/ping.glsl\"\n", "// ping\n// pong\n\n\n", "", 0},
        {"more include lines than one expansion handles", manyMissing, "", depthError, ofShaderIncludes::kMaxIncludeLines},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string expanded;
        const auto out = testsupport::captureOutput([&] { expanded = ofShader::parseIncludesFromDisk(row.source, folder); });
        EXPECT_EQ(expanded, row.expanded);
        // The "Could not open" lines are counted, the others compared.
        std::string err;
        size_t missing = 0;
        std::istringstream lines(out.err);
        for (std::string l; std::getline(lines, l);) {
            if (l.rfind("[ error ] ofShader: Could not open glsl include file ", 0) == 0)
                ++missing;
            else
                err += l + "\n";
        }
        EXPECT_EQ(missing, row.missingLines);
        EXPECT_EQ(err, row.err);
    }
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
