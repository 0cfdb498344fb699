// The texture-sharing layer without a GL context: which senders can be made, how a name is held
// and given back, and what the receiver accepts.
#include "SpoutReceiver.h"
#include "SpoutSender.h"
#include "SpoutShared.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string uniqueName(const std::string& what) { return "test-" + std::to_string(getpid()) + "-" + what; }

TEST(SpoutLayer, RefusesBadNamesSizesAndFormats) {
    struct Case {
        const char* what;
        std::string name;
        bool nullName;
        uint32_t width, height, format;
    };
    const std::string ok = uniqueName("refused");
    const std::vector<Case> cases = {
        {"null name", "", true, 4, 4, 10},
        {"empty name", "", false, 4, 4, 10},
        {"slash in the name", "a/b", false, 4, 4, 10},
        {"control character", "a\tb", false, 4, 4, 10},
        {"overlong name", std::string(spoutshm::kMaxNameBytes + 1, 'n'), false, 4, 4, 10},
        {"zero width", ok, false, 0, 4, 10},
        {"zero height", ok, false, 4, 0, 87},
        {"unknown format", ok, false, 4, 4, 28},
        {"format 0", ok, false, 4, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpoutSender sender;
        EXPECT_FALSE(sender.CreateSender(c.nullName ? nullptr : c.name.c_str(), c.width, c.height, c.format));
        SpoutReceiver receiver;
        EXPECT_FALSE(receiver.open(c.name));
    }
    // The longest accepted name works.
    SpoutSender longest;
    EXPECT_TRUE(longest.CreateSender(std::string(spoutshm::kMaxNameBytes, 'n').c_str(), 1, 1, 87));
}

TEST(SpoutLayer, AnnouncesItsHeaderAndHasNoFrameBeforeTheFirstSend) {
    const std::string name = uniqueName("header");
    struct Case {
        uint32_t width, height, format, bytesPerPixel;
    };
    for (const Case& c : {Case{512, 424, 10, 8}, Case{320, 321, 87, 4}}) {
        SCOPED_TRACE(c.format);
        SpoutSender sender;
        ASSERT_TRUE(sender.CreateSender(name.c_str(), c.width, c.height, c.format));
        SpoutReceiver receiver;
        ASSERT_TRUE(receiver.open(name));
        const SpoutSenderInfo info = receiver.info();
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.bytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(info.rowStride, c.width * c.bytesPerPixel);
        EXPECT_EQ(info.ownerPid, getpid());
        EXPECT_EQ(info.frame, 0u);
        std::vector<uint8_t> pixels;
        uint64_t frame = 0;
        EXPECT_FALSE(receiver.readFrame(pixels, frame));
        // Without a GL context nothing can be read back, and nothing is published.
        EXPECT_FALSE(sender.SendTexture(1, GL_TEXTURE_2D, c.width, c.height, false, 0));
        EXPECT_EQ(receiver.info().frame, 0u);
    }
}

TEST(SpoutLayer, ReleaseAndDestructionGiveTheNameBack) {
    const std::string name = uniqueName("release");
    SpoutReceiver receiver;
    {
        SpoutSender sender;
        ASSERT_TRUE(sender.CreateSender(name.c_str(), 4, 4, 87));
        EXPECT_TRUE(receiver.open(name));
        sender.ReleaseSender(0);
        EXPECT_FALSE(receiver.open(name));
        sender.ReleaseSender(0);  // nothing left to release
        ASSERT_TRUE(sender.CreateSender(name.c_str(), 4, 4, 87));
        // Creating again under the sender's own new size replaces its old announcement.
        ASSERT_TRUE(sender.CreateSender(name.c_str(), 8, 2, 10));
        ASSERT_TRUE(receiver.open(name));
        EXPECT_EQ(receiver.info().width, 8u);
    }
    EXPECT_FALSE(receiver.open(name));
}

TEST(SpoutLayer, ANameHeldByALiveProcessIsRefusedAndALeftoverIsReplaced) {
    const std::string name = uniqueName("held");
    {
        SpoutSender first, second;
        ASSERT_TRUE(first.CreateSender(name.c_str(), 4, 4, 87));
        EXPECT_FALSE(second.CreateSender(name.c_str(), 4, 4, 87));
    }

    int ready[2], hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child announces the name, then blocks until it is killed: it never releases.
        SpoutSender sender;
        const char made = sender.CreateSender(name.c_str(), 4, 4, 87) ? '1' : '0';
        if (write(ready[1], &made, 1) != 1) _exit(2);
        char c;
        while (read(hold[0], &c, 1) < 0) {
        }
        _exit(0);
    }
    char made = 0;
    ASSERT_EQ(read(ready[0], &made, 1), 1);
    ASSERT_EQ(made, '1');
    SpoutSender sender;
    EXPECT_FALSE(sender.CreateSender(name.c_str(), 4, 4, 87));
    SpoutReceiver receiver;
    ASSERT_TRUE(receiver.open(name));
    EXPECT_EQ(receiver.info().ownerPid, child);

    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], hold[0], hold[1]}) close(fd);
    // The dead child's object is still there, but nobody holds it any more.
    EXPECT_TRUE(receiver.open(name));
    EXPECT_TRUE(sender.CreateSender(name.c_str(), 6, 6, 10));
    ASSERT_TRUE(receiver.open(name));
    EXPECT_EQ(receiver.info().ownerPid, getpid());
    EXPECT_EQ(receiver.info().width, 6u);
}

TEST(SpoutLayer, OfCreatorsRacingForOneNameAtMostOneWinsAndItIsTheOneReceiversSee) {
    const std::string name = uniqueName("race");
    constexpr int kCreators = 4;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<SpoutSender>> senders;
        for (int i = 0; i < kCreators; ++i) senders.push_back(std::make_unique<SpoutSender>());
        std::atomic<int> waiting{kCreators};
        bool won[kCreators] = {};
        std::vector<std::thread> creators;
        for (int i = 0; i < kCreators; ++i) {
            creators.emplace_back([&, i] {
                --waiting;
                while (waiting > 0) {
                }
                // Each creator announces its own width, to tell which one receivers see.
                won[i] = senders[static_cast<size_t>(i)]->CreateSender(name.c_str(), static_cast<uint32_t>(i + 1), 1, 87);
            });
        }
        for (std::thread& t : creators) t.join();
        int winners = 0, winner = -1;
        for (int i = 0; i < kCreators; ++i) {
            if (won[i]) {
                ++winners;
                winner = i;
            }
        }
        ASSERT_LE(winners, 1);
        if (winners == 1) {
            SpoutReceiver receiver;
            ASSERT_TRUE(receiver.open(name));
            EXPECT_EQ(receiver.info().width, static_cast<uint32_t>(winner + 1));
        }
    }
}

// Writes a hand-made object under a sender's name.
void plant(const std::string& name, size_t bytes, const spoutshm::Header* header) {
    const std::string object = spoutshm::objectName(name);
    const int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes)), 0);
    if (header) {
        ASSERT_EQ(pwrite(fd, header, sizeof(*header), 0), static_cast<ssize_t>(sizeof(*header)));
    }
    close(fd);
}

TEST(SpoutLayer, TheReceiverRefusesMalformedObjects) {
    const std::string name = uniqueName("malformed");
    auto header = [](uint32_t w, uint32_t h, uint32_t format, uint32_t bpp, uint32_t stride) {
        auto* made = new spoutshm::Header{};
        made->magic.store(spoutshm::kMagic);
        made->version = spoutshm::kVersion;
        made->headerBytes = spoutshm::kHeaderBytes;
        made->width = w;
        made->height = h;
        made->format = format;
        made->bytesPerPixel = bpp;
        made->rowStride = stride;
        return std::unique_ptr<spoutshm::Header>(made);
    };
    struct Case {
        const char* what;
        size_t bytes;
        std::unique_ptr<spoutshm::Header> header;
        bool opens;
    };
    std::vector<Case> cases;
    cases.push_back({"shorter than a header", 16, nullptr, false});
    cases.push_back({"no magic", 4096, nullptr, false});
    cases.push_back({"pixels beyond the object", spoutshm::objectBytes(16, 4) - 1, header(4, 4, 87, 4, 16), false});
    cases.push_back({"stride that does not match", spoutshm::objectBytes(64, 4), header(4, 4, 87, 4, 64), false});
    cases.push_back({"format and pixel size disagree", spoutshm::objectBytes(32, 4), header(4, 4, 87, 8, 32), false});
    cases.push_back({"well formed", spoutshm::objectBytes(16, 4), header(4, 4, 87, 4, 16), true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plant(name, c.bytes, c.header.get());
        SpoutReceiver receiver;
        EXPECT_EQ(receiver.open(name), c.opens);
    }
    shm_unlink(spoutshm::objectName(name).c_str());
}

}  // namespace
