// SpoutLib::Sender's states and console lines, against the recording stand-in of SpoutSender.
#include "recording_spoutsender.h"
#include "spoutlibsender.h"
#include "test_support.h"

#include "ofTexture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The id that shape gives an allocated texture; it appears in every expected SendTexture line.
constexpr GLuint kTextureId = 42;

// One Sender owns one library sender: a copy would release it twice.
static_assert(!std::is_copy_constructible_v<SpoutLib::Sender> && !std::is_copy_assignable_v<SpoutLib::Sender>,
              "a Sender is never copied");


// One call on the Sender, either a send or a release, with the results the recording SpoutSender
// is told to return for it.
struct Step {
    enum Kind { Send, Release } kind = Send;
    bool allocated = true;
    float width = 0, height = 0;
    uint32_t format = 0;
    bool createOk = true;
    bool sendOk = true;
    bool invert = false;
};

// A plain send of an allocated texture whose creation and send both succeed.
Step sendOf(float w, float h, uint32_t format) {
    Step s;
    s.width = w;
    s.height = h;
    s.format = format;
    return s;
}
Step unallocated(float w, float h) {
    // The format does not matter here, since an unallocated texture reaches no library call.
    Step s = sendOf(w, h, 10);
    s.allocated = false;
    return s;
}
Step withCreate(Step s, bool ok) {
    s.createOk = ok;
    return s;
}
Step withSend(Step s, bool ok) {
    s.sendOk = ok;
    return s;
}
Step inverted(Step s) {
    s.invert = true;
    return s;
}
Step releaseStep() {
    Step s;
    s.kind = Step::Release;
    return s;
}

// These build the lines the recording SpoutSender logs; the number counts library senders in
// creation order, so made(2) means a second one was constructed.
std::string made(int id) { return "new#" + std::to_string(id); }
std::string create(int id, int w, int h, int format, const std::string& name = "S-Position") {
    return "CreateSender#" + std::to_string(id) + " '" + name + "' " + std::to_string(w) + "x" + std::to_string(h) +
           " fmt " + std::to_string(format);
}
// 0xde1 is the value of GL_TEXTURE_2D, the target that shape sets.
std::string sent(int id, int w, int h, bool invert = false) {
    return "SendTexture#" + std::to_string(id) + " tex " + std::to_string(kTextureId) + " target 0xde1 " +
           std::to_string(w) + "x" + std::to_string(h) + " invert " + (invert ? "1" : "0") + " fbo 0";
}
std::string released(int id) { return "ReleaseSender#" + std::to_string(id) + " 0"; }
std::string destroyed(int id) { return "delete#" + std::to_string(id); }

// The Sender's console lines go to standard output; standard error must stay empty.
const std::string kCreated = "[SpoutLib::Sender] 'S-Position' is created\n";
const std::string kNotAllocated = "[SpoutLib::Sender] texture is not allocated\n";

struct Scenario {
    const char* what;
    std::vector<Step> steps;
    // Calls of the whole life, destruction of the Sender included.
    std::vector<std::string> calls;
    std::string output;
};

// A texture as the Sender sees it: only its flag, size, name and target are read.
void shape(ofTexture& texture, const Step& step) {
    ofTextureData& data = texture.getTextureData();
    // An unallocated texture also gets id 0.
    data.textureID = step.allocated ? kTextureId : 0;
    data.textureTarget = GL_TEXTURE_2D;
    data.width = step.width;
    data.height = step.height;
    data.bAllocated = step.allocated;
}

TEST(SpoutLibSender, FollowsItsStateTable) {
    // Sizes are truncated, not rounded: 320.7 x 240.9 becomes 320 x 240, and 320.2 x 240 matches
    // it, so no new sender is created.
    const std::vector<Scenario> scenarios = {
        {"the first send creates with the truncated size, once",
         {sendOf(320.7f, 240.9f, 87), sendOf(320.7f, 240.9f, 87), sendOf(320.2f, 240.f, 87)},
         {made(1), create(1, 320, 240, 87), sent(1, 320, 240), sent(1, 320, 240), sent(1, 320, 240), released(1),
          destroyed(1)},
         kCreated},
        {"an unallocated texture leaves the live sender alone",
         {sendOf(512, 424, 10), unallocated(512, 424), unallocated(0, 0), sendOf(512, 424, 10)},
         {made(1), create(1, 512, 424, 10), sent(1, 512, 424), sent(1, 512, 424), released(1), destroyed(1)},
         kCreated + kNotAllocated + kNotAllocated},
        {"an unallocated texture before any sender makes no call",
         {unallocated(512, 424)},
         {},
         kNotAllocated},
        {"a new height releases and creates again in the same call",
         {sendOf(320, 320, 87), sendOf(320, 200, 87), sendOf(320, 200, 87)},
         {made(1), create(1, 320, 320, 87), sent(1, 320, 320), released(1), destroyed(1), made(2),
          create(2, 320, 200, 87), sent(2, 320, 200), sent(2, 320, 200), released(2), destroyed(2)},
         kCreated + kCreated},
        {"a failed creation is silent and tried again on the next call",
         {withCreate(sendOf(64, 48, 10), false), withCreate(sendOf(64, 48, 10), false), sendOf(64, 48, 10)},
         {made(1), create(1, 64, 48, 10), released(1), destroyed(1), made(2), create(2, 64, 48, 10), released(2),
          destroyed(2), made(3), create(3, 64, 48, 10), sent(3, 64, 48), released(3), destroyed(3)},
         kCreated},
        {"another format at the same size keeps the sender",
         {sendOf(64, 48, 10), sendOf(64, 48, 87)},
         {made(1), create(1, 64, 48, 10), sent(1, 64, 48), sent(1, 64, 48), released(1), destroyed(1)},
         kCreated},
        {"a failed send releases silently; the next call creates again",
         {withSend(sendOf(64, 48, 10), false), sendOf(64, 48, 10)},
         {made(1), create(1, 64, 48, 10), sent(1, 64, 48), released(1), destroyed(1), made(2), create(2, 64, 48, 10),
          sent(2, 64, 48), released(2), destroyed(2)},
         kCreated + kCreated},
        {"invert reaches the library unchanged",
         {inverted(sendOf(8, 8, 10))},
         {made(1), create(1, 8, 8, 10), sent(1, 8, 8, true), released(1), destroyed(1)},
         kCreated},
        {"release withdraws the sender, a second release does nothing, and send creates again",
         {sendOf(8, 8, 10), releaseStep(), releaseStep(), sendOf(8, 8, 10)},
         {made(1), create(1, 8, 8, 10), sent(1, 8, 8), released(1), destroyed(1), made(2), create(2, 8, 8, 10),
          sent(2, 8, 8), released(2), destroyed(2)},
         kCreated + kCreated},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.what);
        // Resetting before each scenario means calls holds only that scenario's lines.
        recording::reset();
        const auto output = testsupport::captureOutput([&] {
            auto sender = std::make_unique<SpoutLib::Sender>("S-Position");
            ofTexture texture;
            for (const Step& step : scenario.steps) {
                if (step.kind == Step::Release) {
                    sender->release();
                    continue;
                }
                shape(texture, step);
                // These results apply to whichever CreateSender or SendTexture the next send
                // triggers.
                recording::script().createResult = step.createOk;
                recording::script().sendResult = step.sendOk;
                sender->send(texture, step.invert, step.format);
            }
            // The Sender is destroyed inside the capture, so the final release, the delete and any
            // line it prints are recorded.
            sender.reset();
            // The id is cleared before the texture's destructor runs, so it sees no texture id.
            texture.getTextureData().textureID = 0;
        });
        // The whole list is compared, order included.
        EXPECT_EQ(recording::script().calls, scenario.calls);
        EXPECT_EQ(output.out, scenario.output);
        EXPECT_EQ(output.err, "");
    }
}

}  // namespace
