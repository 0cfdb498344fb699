// Parameters and groups: shared values, listeners, text forms and parsing.
#include "ofParameter.h"
#include "ofParameterGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The const listener records the negated value, so the seen list shows which of the two listeners
// ran and in what order.
struct Recorder {
    std::vector<int> seen;
    void onInt(int& v) { seen.push_back(v); }
    void onIntConst(const int& v) { seen.push_back(-v); }
};

}  // namespace

TEST(Parameter, CopiesShareOneValueNameRangeAndListeners) {
    ofParameter<int> a;
    a.set("Max Level", 5, 1, 10);
    ofParameter<int> b = a;
    ofParameter<int> c;
    // Assigning one parameter to another shares the same value instead of copying it, so a
    // listener added through c is notified of b's set.
    c = a;  // assigning a parameter shares, too
    int calls = 0;
    auto listener = c.newListener([&](int&) { ++calls; });
    b = 7;
    EXPECT_EQ(a.get(), 7);
    EXPECT_EQ(c.get(), 7);
    EXPECT_EQ(calls, 1);
    b.setName("Levels");
    b.setMax(12);
    EXPECT_EQ(a.getName(), "Levels");
    EXPECT_EQ(c.getMax(), 12);
    EXPECT_TRUE(a.isReferenceTo(c));
    // A separate parameter with the same name and value is no reference, since it shares nothing.
    EXPECT_FALSE(a.isReferenceTo(ofParameter<int>("Levels", 7)));
}

TEST(Parameter, SetterNotifiesEverySetAndNeverClamps) {
    ofParameter<int> p("Median Size", 3, 1, 9);
    std::vector<int> seen;
    auto listener = p.newListener([&](int& v) { seen.push_back(v); });
    // The value 3 is the same as before, but it still notifies.
    p.set(3);    // unchanged value: still notified
    p = 20;      // above the range
    p.set(-4);   // below the range
    // Both out-of-range values are stored as given; the range 1 to 9 is not applied.
    EXPECT_EQ(seen, (std::vector<int>{3, 20, -4}));
    EXPECT_EQ(p.get(), -4);
    // Naming and the initial value are no sets.
    p.set("Median Size", 3, 1, 9);
    EXPECT_EQ(seen.size(), 3u);
}

TEST(Parameter, ListenersRunByPriorityThenInOrderOfAdding) {
    ofParameter<int> p("Iterations", 5);
    std::vector<std::string> order;
    auto late = p.newListener([&](int&) { order.push_back("200a"); }, 200);
    auto early = p.newListener([&](int&) { order.push_back("0"); }, OF_EVENT_ORDER_BEFORE_APP);
    auto late2 = p.newListener([&](int&) { order.push_back("200b"); }, 200);
    auto mid = p.newListener([&](int&) { order.push_back("100"); }, OF_EVENT_ORDER_APP);
    p = 1;
    // Listeners run in priority order; the two at priority 200 keep the order they were added in.
    EXPECT_EQ(order, (std::vector<std::string>{"0", "100", "200a", "200b"}));
}

TEST(Parameter, MemberListenersAreAddedAndRemovedByObjectMethodAndPriority) {
    ofParameter<int> p("Max Level", 5, 1, 10);
    Recorder r;
    p.addListener(&r, &Recorder::onInt, 200);
    p.addListener(&r, &Recorder::onIntConst, 100);
    p = 2;
    // The const listener at priority 100 runs before the other at 200, giving -2 then 2.
    EXPECT_EQ(r.seen, (std::vector<int>{-2, 2}));
    // Removal must match object, method and priority; with the wrong priority, nothing is removed.
    p.removeListener(&r, &Recorder::onInt, 100);  // wrong priority: stays
    EXPECT_EQ(p.getNumListeners(), 2u);
    p.removeListener(&r, &Recorder::onInt, 200);
    p = 3;
    // Only the const listener is left, so 3 adds just -3.
    EXPECT_EQ(r.seen, (std::vector<int>{-2, 2, -3}));
}

TEST(Parameter, ListenerEndsWithItsHandleAndMayChangeTheListWhileNotified) {
    ofParameter<float> p("Cam Dot", 0.9f, 0.f, 1.f);
    int calls = 0;
    {
        auto l = p.newListener([&](float&) { ++calls; });
        p = 0.5f;
    }
    // The handle went out of scope, so this set reaches no listener and the count is 0.
    p = 0.4f;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(p.getNumListeners(), 0u);

    // A listener that removes the one after it: that one is not called in this round.
    ofEventListener second;
    int secondCalls = 0;
    // The first listener, at priority 0, unsubscribes the second, at priority 1, during the same
    // notification.
    auto first = p.newListener([&](float&) { second.unsubscribe(); }, 0);
    second = p.newListener([&](float&) { ++secondCalls; }, 1);
    p = 0.3f;
    EXPECT_EQ(secondCalls, 0);

    // A handle outliving the parameter's value is harmless.
    ofEventListener outlives;
    {
        ofParameter<bool> shortLived("Clip", true);
        outlives = shortLived.newListener([](bool&) {});
    }
    outlives.unsubscribe();
}

TEST(Parameter, Vec3fAndStringValues) {
    ofParameter<ofVec3f> box("Box Size", ofVec3f(8, 5, 8), ofVec3f(-1), ofVec3f(15));
    EXPECT_EQ(box->y, 5.f);
    // ofVec3f(-1) sets all three components to -1.
    EXPECT_EQ(box.getMin(), ofVec3f(-1, -1, -1));
    ofVec3f seen;
    auto l = box.newListener([&](ofVec3f& v) { seen = v; });
    box = ofVec3f(1, 2, 3);
    EXPECT_EQ(seen, ofVec3f(1, 2, 3));
    // Components are written separated by a comma and a space.
    EXPECT_EQ(box.toString(), "1, 2, 3");

    ofParameter<std::string> host("Host", "127.0.0.1");
    // The text is stored and written back unchanged; neither & nor <> is escaped.
    host.fromString("a & <b>");
    EXPECT_EQ(host.get(), "a & <b>");
    EXPECT_EQ(host.toString(), "a & <b>");
}

TEST(ParameterText, FloatTextForms) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.1f, "0.1"},       {0.00001f, "1e-05"}, {0.0001f, "0.0001"},   {100.f, "100"},
        {123456.f, "123456"}, {1234567.f, "1.23457e+06"}, {999999.5f, "1e+06"}, {-0.5f, "-0.5"},
        {0.9f, "0.9"},       {0.f, "0"},          {256.f, "256"},        {-180.f, "-180"},
        {1e-30f, "1e-30"},   {3.14159274f, "3.14159"},
    };
    // The expected forms follow printf's %g with six significant digits: 1234567 becomes
    // 1.23457e+06, 999999.5 rounds to 1e+06, and exponents have at least two digits.
    for (const auto& c : cases) EXPECT_EQ(ofParameterText::toString(c.value), c.text) << c.value;
    EXPECT_EQ(ofParameterText::toString(ofVec3f(8, 5, 8)), "8, 5, 8");
    EXPECT_EQ(ofParameterText::toString(ofVec3f(-0.5f, 0.1f, 1e6f)), "-0.5, 0.1, 1e+06");
    EXPECT_EQ(ofParameterText::toString(true), "1");
    EXPECT_EQ(ofParameterText::toString(false), "0");
    EXPECT_EQ(ofParameterText::toString(-320), "-320");
}

TEST(ParameterText, EscapedNames) {
    const struct {
        const char* name;
        const char* escaped;
    } cases[] = {
        {"Depth Diff. Th.", "Depth_Diff__Th_"},
        {"Orth. W", "Orth__W"},
        {"Update on New Frame", "Update_on_New_Frame"},
        {" <>{}[],()/\\.", "_____________"},  // all thirteen replaced characters
        {"a-b_c:d&e", "a-b_c:d&e"},           // everything else unchanged
        {"", ""},
    };
    for (const auto& c : cases) {
        // Each of the thirteen characters in the fourth case becomes one underscore, so "Orth. W"
        // becomes "Orth__W"; getEscapedName gives the same result as escapeName.
        EXPECT_EQ(ofParameterText::escapeName(c.name), c.escaped) << c.name;
        EXPECT_EQ(ofParameter<int>(c.name, 0).getEscapedName(), c.escaped);
    }
}

TEST(ParameterText, ValueParsing) {
    const struct {
        const char* text;
        int asInt;
        float asFloat;
        bool asBool;
    } cases[] = {
        {"12abc", 12, 12.f, true},   {"abc", 0, 0.f, false}, {"", 0, 0.f, false},
        {" 7", 7, 7.f, true},        {"-3.75", -3, -3.75f, true}, {"1e-05", 1, 1e-05f, true},
        {"0", 0, 0.f, false},        {"1", 1, 1.f, true},    {"2", 2, 2.f, true},
        {"1000", 1000, 1000.f, true}, {"0.5", 0, 0.5f, true},
        // An exponent mark without digits is no part of the number.
        {"2e", 2, 2.f, true},        {"1.5e+x", 1, 1.5f, true}, {"-4E-", -4, -4.f, true},
        {".25", 0, 0.25f, true},     {"-", 0, 0.f, false},   {"+.e5", 0, 0.f, false},
        {"7.e2", 7, 700.f, true},    {"1e99", 1, 3.40282347e+38f, true},
    };
    // Each reads the longest number prefix after leading spaces: int parsing stops at '.' or 'e'
    // ("7.e2" gives 7, float 700), 1e99 saturates to the largest float, and in every case the bool
    // is true exactly when the float is non-zero.
    for (const auto& c : cases) {
        EXPECT_EQ(ofParameterText::parseInt(c.text), c.asInt) << c.text;
        EXPECT_FLOAT_EQ(ofParameterText::parseFloat(c.text), c.asFloat) << c.text;
        EXPECT_EQ(ofParameterText::parseBool(c.text), c.asBool) << c.text;
    }
    const struct {
        const char* text;
        ofVec3f value;
    } vecs[] = {
        {"8, 5, 8", {8, 5, 8}},     {"1,2,3", {1, 0, 0}},      {"-0.5, 1e-05, 1e+06", {-0.5f, 1e-05f, 1e6f}},
        {"1, 2", {1, 2, 0}},        {"x", {0, 0, 0}},          {"20, 30, 40", {20, 30, 40}},
        {"1e, 2, 3", {1, 2, 3}},    {"x, 2, 3", {0, 0, 0}},    {"4, y, 6", {4, 0, 0}},
    };
    // Components are read with a comma and a space between them: "1,2,3" gives only the first,
    // missing components are 0, and a component that does not parse ends reading ("4, y, 6" gives
    // 4, 0, 0).
    for (const auto& v : vecs) EXPECT_EQ(ofParameterText::parseVec3f(v.text), v.value) << v.text;
}

TEST(Parameter, FromStringSetsUnclampedThroughTheSetter) {
    ofParameter<int> median("Median Size", 3, 1, 9);
    ofParameter<float> dot("Cam Dot", 0.9f, 0.f, 1.f);
    ofParameter<bool> clip("Clip", true);
    int calls = 0;
    auto l1 = median.newListener([&](int&) { ++calls; });
    auto l2 = dot.newListener([&](float&) { ++calls; });
    auto l3 = clip.newListener([&](bool&) { ++calls; });
    // Each value is outside its range or differs from the current one; each goes through the
    // setter unclamped and notifies once, so calls reaches 3.
    median.fromString("20");
    dot.fromString("-2.5");
    clip.fromString("0");
    EXPECT_EQ(median.get(), 20);
    EXPECT_FLOAT_EQ(dot.get(), -2.5f);
    EXPECT_FALSE(clip.get());
    EXPECT_EQ(calls, 3);
}

TEST(ParameterGroup, OrderedSharedNestedAndMarkable) {
    ofParameter<int> maxLevel("Max Level", 5, 1, 10);
    ofParameter<int> iterations("Iterations", 5, 1, 20);
    ofParameterGroup flow;
    flow.setName("ofxOpticalFlow");
    flow.add(maxLevel);
    flow.add(iterations);

    ofParameterGroup outer;  // unnamed
    ofParameter<bool> clip("Clip", true);
    outer.add(clip);
    outer.add(flow);
    // Entries keep the order they were added in, and a nested group counts as one entry.
    ASSERT_EQ(outer.size(), 2u);
    EXPECT_EQ(outer.getName(), "");
    EXPECT_EQ(outer[0].getName(), "Clip");
    EXPECT_EQ(outer[1].getName(), "ofxOpticalFlow");

    // The group's entries share the added parameters' values, and nested groups their contents.
    ofParameterGroup* nested = outer.getGroupPtr("ofxOpticalFlow");
    ASSERT_NE(nested, nullptr);
    ofParameter<int>* level = nested->getPtr<int>("Max Level");
    ASSERT_NE(level, nullptr);
    *level = 9;
    EXPECT_EQ(maxLevel.get(), 9);
    EXPECT_EQ(nested->getPtr<float>("Max Level"), nullptr);  // wrong type
    ofParameter<int> halfWindow("Half Window", 4, 2, 7);
    // halfWindow is added to flow after flow joined outer, yet it shows up in the nested group,
    // which shares flow's contents.
    flow.add(halfWindow);
    EXPECT_EQ(nested->size(), 3u);

    // Copies share name and flag.
    ofParameterGroup copy = flow;
    copy.setName("renamed");
    copy.setSerializable(false);
    EXPECT_EQ(flow.getName(), "renamed");
    EXPECT_FALSE(nested->isSerializable());
    EXPECT_TRUE(copy.isReferenceTo(flow));
}
