// The optical-flow object without a GL context: parameters, the Max Level listener, the level
// count of out-of-range values, and calls that must do nothing before there is any frame.
#include "ofFbo.h"
#include "ofxopticalflow.h"

#include <gtest/gtest.h>

namespace {

TEST(OpticalFlowObject, ParametersAndGroup) {
    ofxOpticalFlow flow;
    EXPECT_EQ(flow.parameters.getName(), "ofxOpticalFlow");
    ASSERT_EQ(flow.parameters.size(), 3u);
    struct Expect {
        const char* name;
        const ofParameter<int>* p;
        int value, min, max;
    };
    const Expect expected[] = {
        {"Max Level", &flow.maxLevel, 5, 1, 10},
        {"Iterations", &flow.iterations, 5, 1, 20},
        {"Half Window", &flow.halfWindow, 4, 2, 7},
    };
    for (size_t i = 0; i < 3; ++i) {
        const Expect& e = expected[i];
        EXPECT_EQ(e.p->getName(), e.name);
        EXPECT_EQ(e.p->get(), e.value) << e.name;
        EXPECT_EQ(e.p->getMin(), e.min) << e.name;
        EXPECT_EQ(e.p->getMax(), e.max) << e.name;
        // The group holds the same parameter, in this order: setting through it reaches the member.
        EXPECT_EQ(flow.parameters[i].getName(), e.name);
        EXPECT_TRUE(flow.parameters[i].isReferenceTo(*e.p)) << e.name;
    }
    EXPECT_EQ(flow.current, 0);
    EXPECT_EQ(flow.previous, 1);
    EXPECT_EQ(flow.workGroupSize, 32);
    EXPECT_FALSE(flow.initialized);
    EXPECT_FALSE(flow.needsPreviousPyramid);
    EXPECT_FALSE(flow.needsReallocate);
}

TEST(OpticalFlowObject, EverySetOfMaxLevelAsksForARebuild) {
    ofxOpticalFlow flow;
    flow.iterations.set(9);
    flow.halfWindow.set(3);
    EXPECT_FALSE(flow.needsReallocate);
    EXPECT_FALSE(flow.needsPreviousPyramid);

    flow.maxLevel.set(5);  // its current value: still a change event
    EXPECT_TRUE(flow.needsReallocate);
    EXPECT_TRUE(flow.needsPreviousPyramid);

    // Through the group's handle, as a settings load sets it.
    flow.needsReallocate = flow.needsPreviousPyramid = false;
    flow.parameters.getPtr<int>("Max Level")->fromString("3");
    EXPECT_EQ(flow.maxLevel.get(), 3);
    EXPECT_TRUE(flow.needsReallocate);
    EXPECT_TRUE(flow.needsPreviousPyramid);
}

TEST(OpticalFlowObject, MaxLevelListenerEndsWithTheObject) {
    // The parameters are shared with whatever holds the group (a panel, the sensor's group),
    // which may outlive the optical flow.
    ofParameterGroup outer("outer");
    ofParameter<int> maxLevel;
    {
        ofxOpticalFlow flow;
        outer.add(flow.parameters);
        maxLevel = flow.maxLevel;
        EXPECT_EQ(maxLevel.getNumListeners(), 1u);
    }
    EXPECT_EQ(maxLevel.getNumListeners(), 0u);
    // Setting it through the group after the object is gone reaches no listener (under the
    // address sanitizer, a listener left behind writes into the freed object here).
    ofParameter<int>* held = outer.getGroupPtr("ofxOpticalFlow")->getPtr<int>("Max Level");
    ASSERT_NE(held, nullptr);
    held->set(4);
    held->fromString("2");
    EXPECT_EQ(maxLevel.get(), 2);
}

TEST(OpticalFlowObject, LevelCountOfEveryMaxLevel) {
    const struct {
        int maxLevel, levels;
    } cases[] = {{-7, 0}, {0, 0}, {1, 1}, {5, 5}, {10, 10}, {11, 10}, {1 << 30, 10}};
    for (const auto& c : cases) {
        ofxOpticalFlow flow;
        flow.maxLevel.set(c.maxLevel);
        EXPECT_EQ(flow.levelCount(), c.levels) << "Max Level " << c.maxLevel;
    }
}

TEST(OpticalFlowObject, NothingHappensWithoutFramesOrContext) {
    ofxOpticalFlow flow;
    flow.compute();
    const ofTexture& empty = flow.getFlowTexture();
    EXPECT_FALSE(empty.isAllocated());
    EXPECT_EQ(&flow.getFlowTexture(), &empty);  // one texture that lives on
    EXPECT_TRUE(flow.slices.empty());

    ofTexture input;  // never allocated: there is no context
    flow.loadShaders();
    flow.update(input);
    EXPECT_TRUE(flow.initialized);
    EXPECT_EQ(flow.current, 1);
    EXPECT_EQ(flow.previous, 0);
    EXPECT_FALSE(flow.frames[0].isAllocated());
    EXPECT_FALSE(flow.frames[1].isAllocated());
    EXPECT_TRUE(flow.slices.empty());
    EXPECT_FALSE(flow.getFlowTexture().isAllocated());
}

TEST(KitFrameBuffer, WithoutContextNothingIsMade) {
    ofFbo fbo;
    fbo.allocate(16, 8, GL_RGBA16F);
    EXPECT_FALSE(fbo.isAllocated());
    fbo.begin();
    fbo.end();
    ofFbo moved(std::move(fbo));
    EXPECT_FALSE(moved.isAllocated());
    EXPECT_FALSE(moved.getTexture().isAllocated());
}

}  // namespace
