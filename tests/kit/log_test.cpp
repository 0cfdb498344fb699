// The kit's log lines: label, module, stream and threshold.
#include "ofLog.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Each row gives a level, a module (an empty module prints no "module: " prefix), the exact line
// expected, and whether that line goes to stderr.
struct LogCase {
    ofLogLevel level;
    const char* module;
    const char* expected;
    bool toStderr;
};

class LogLine : public ::testing::TestWithParam<LogCase> {};

// The threshold is lowered to verbose only inside the capture so the verbose row prints. It is
// then set back to notice, the default that DefaultThresholdHidesVerboseAndStreamFormsMatch
// asserts.
TEST_P(LogLine, LabelModuleAndStream) {
    const LogCase& c = GetParam();
    const auto out = testsupport::captureOutput([&] {
        ofSetLogLevel(OF_LOG_VERBOSE);
        ofLogMessage(c.level, c.module, "text");
        ofSetLogLevel(OF_LOG_NOTICE);
    });
    // Error and fatal lines go to stderr and the others to stdout, and the unused stream must stay
    // empty.
    EXPECT_EQ(c.toStderr ? out.err : out.out, c.expected);
    EXPECT_EQ(c.toStderr ? out.out : out.err, "");
}

INSTANTIATE_TEST_SUITE_P(Levels, LogLine,
                         ::testing::Values(LogCase{OF_LOG_VERBOSE, "", "[verbose] text\n", false},
                                           LogCase{OF_LOG_NOTICE, "", "[notice ] text\n", false},
                                           LogCase{OF_LOG_WARNING, "mod", "[warning] mod: text\n", false},
                                           LogCase{OF_LOG_ERROR, "ofShader", "[ error ] ofShader: text\n", true},
                                           LogCase{OF_LOG_FATAL_ERROR, "m", "[ fatal ] m: text\n", true}));

// Every label is seven characters, so the text after "] " starts in the same column at every
// level, for example "notice " and " error ".
TEST(Log, LabelsAreSevenCharacters) {
    for (ofLogLevel l : {OF_LOG_VERBOSE, OF_LOG_NOTICE, OF_LOG_WARNING, OF_LOG_ERROR, OF_LOG_FATAL_ERROR})
        EXPECT_EQ(std::string(ofGetLogLevelLabel(l)).size(), 7u);
}

// The printf form is accepted with a module ("ofxLibfreenect2") and without one (ofLog with a
// level). The verbose line falls below the notice threshold and never appears.
TEST(Log, DefaultThresholdHidesVerboseAndStreamFormsMatch) {
    EXPECT_EQ(ofGetLogLevel(), OF_LOG_NOTICE);
    const auto out = testsupport::captureOutput([] {
        ofLogVerbose("ofShader") << "hidden";
        ofLogNotice() << "plain " << 3;
        ofLogNotice("ofxLibfreenect2", "device serial: %s", "000000000001");
        ofLog(OF_LOG_NOTICE, "formatted %d", 7);
        ofLogError("ofXml") << "couldn't load, " << "file";
    });
    EXPECT_EQ(out.out, "[notice ] plain 3\n[notice ] ofxLibfreenect2: device serial: 000000000001\n[notice ] formatted 7\n");
    EXPECT_EQ(out.err, "[ error ] ofXml: couldn't load, file\n");
}

// Four threads write 200 lines each, 800 in all. Each line must be the 14-character "[notice ] tN:
// " prefix plus 50 copies of one letter, so any interleaving breaks either the length or the run
// of letters.
TEST(Log, LinesOfSeveralThreadsNeverInterleave) {
    const auto out = testsupport::captureOutput([] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 200; ++i) ofLogNotice("t" + std::to_string(t)) << std::string(50, char('a' + t));
            });
        for (auto& th : threads) th.join();
    });
    size_t lines = 0, start = 0;
    while (start < out.out.size()) {
        const size_t end = out.out.find('\n', start);
        const std::string line = out.out.substr(start, end - start);
        ASSERT_EQ(line.size(), std::string("[notice ] t0: ").size() + 50) << line;
        const char c = line.back();
        // The last 50 characters must all match the final one, so a single line never mixes
        // letters from two threads.
        EXPECT_EQ(line.substr(line.size() - 50), std::string(50, c));
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, 800u);
}

}  // namespace
