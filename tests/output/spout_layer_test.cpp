// The texture-sharing layer without a GL context: which senders can be made, how a name is held
// and given back, and what the receiver accepts.
#include "SpoutReceiver.h"
#include "SpoutSender.h"
#include "SpoutShared.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string uniqueName(const std::string& what) { return "test-" + std::to_string(getpid()) + "-" + what; }

// Each case must be refused twice: by CreateSender, and by a receiver opening the same name
// afterwards, which fails because the refused creation left nothing under it.
TEST(SpoutLayer, RefusesBadNamesSizesAndFormats) {
    struct Case {
        const char* what;
        std::string name;
        bool nullName;
        uint32_t width, height, format;
    };
    // The size and format cases share this valid name, so only the size or format can cause their
    // refusal.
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
        // nullName passes nullptr instead of the empty string's c_str, which keeps the null case
        // apart from the empty one.
        EXPECT_FALSE(sender.CreateSender(c.nullName ? nullptr : c.name.c_str(), c.width, c.height, c.format));
        SpoutReceiver receiver;
        EXPECT_FALSE(receiver.open(c.name));
    }
    // The longest accepted name works.
    SpoutSender longest;
    // kMaxNameBytes is the inclusive limit: one byte more is refused above, exactly this many is
    // accepted.
    EXPECT_TRUE(longest.CreateSender(std::string(spoutshm::kMaxNameBytes, 'n').c_str(), 1, 1, 87));
}

// Both cases reuse one name; that works because each iteration's sender is destroyed at the end of
// the loop body, and destruction gives the name back.
TEST(SpoutLayer, AnnouncesItsHeaderAndHasNoFrameBeforeTheFirstSend) {
    const std::string name = uniqueName("header");
    struct Case {
        uint32_t width, height, format, bytesPerPixel;
    };
    // Format 10 announces 8 bytes a pixel and format 87 announces 4, so the expected strides are
    // 512 * 8 = 4096 and 320 * 4 = 1280.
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
        // Frame 0 means nothing has been published yet, so readFrame below has nothing to return.
        EXPECT_EQ(info.frame, 0u);
        std::vector<uint8_t> pixels;
        uint64_t frame = 0;
        EXPECT_FALSE(receiver.readFrame(pixels, frame));
        // Without a GL context nothing can be read back, and nothing is published.
        EXPECT_FALSE(sender.SendTexture(1, GL_TEXTURE_2D, c.width, c.height, false, 0));
        // The failed send must leave the header's frame counter at 0.
        EXPECT_EQ(receiver.info().frame, 0u);
    }
}

// The receiver is declared outside the block so it outlives the sender and can check that
// destruction alone withdraws the name.
TEST(SpoutLayer, ReleaseAndDestructionGiveTheNameBack) {
    const std::string name = uniqueName("release");
    SpoutReceiver receiver;
    {
        SpoutSender sender;
        ASSERT_TRUE(sender.CreateSender(name.c_str(), 4, 4, 87));
        EXPECT_TRUE(receiver.open(name));
        sender.ReleaseSender(0);
        // After ReleaseSender the name no longer opens.
        EXPECT_FALSE(receiver.open(name));
        sender.ReleaseSender(0);  // nothing left to release
        // The released name is free again, so the same sender can take it anew.
        ASSERT_TRUE(sender.CreateSender(name.c_str(), 4, 4, 87));
        // Creating again under the sender's own new size replaces its old announcement.
        ASSERT_TRUE(sender.CreateSender(name.c_str(), 8, 2, 10));
        // The receiver is reopened to read the new header; width 8 comes from the second creation.
        ASSERT_TRUE(receiver.open(name));
        EXPECT_EQ(receiver.info().width, 8u);
    }
    // The sender was destroyed at the end of the block without an explicit release, and the name
    // is gone.
    EXPECT_FALSE(receiver.open(name));
}

TEST(SpoutLayer, ANameHeldByALiveProcessIsRefusedAndALeftoverIsReplaced) {
    const std::string name = uniqueName("held");
    {
        // Both senders live in one process, so a name held by the same pid is refused too.
        SpoutSender first, second;
        ASSERT_TRUE(first.CreateSender(name.c_str(), 4, 4, 87));
        EXPECT_FALSE(second.CreateSender(name.c_str(), 4, 4, 87));
    }

    // ready carries the child's creation result to the parent. Nothing is ever written to hold,
    // and the parent keeps its write end open, so the child's read blocks until the kill; the loop
    // only repeats a read that failed.
    int ready[2], hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child announces the name, then blocks until it is killed: it never releases.
        SpoutSender sender;
        const char made = sender.CreateSender(name.c_str(), 4, 4, 87) ? '1' : '0';
        // The child exits with 2 if it cannot report, and the parent's read then fails its
        // assertion.
        if (write(ready[1], &made, 1) != 1) _exit(2);
        char c;
        while (read(hold[0], &c, 1) < 0) {
        }
        _exit(0);
    }
    char made = 0;
    // The parent waits for the child's report, so the name is known to be held before the checks
    // run.
    ASSERT_EQ(read(ready[0], &made, 1), 1);
    ASSERT_EQ(made, '1');
    SpoutSender sender;
    // The child is alive and holds the name, so creation here is refused.
    EXPECT_FALSE(sender.CreateSender(name.c_str(), 4, 4, 87));
    SpoutReceiver receiver;
    ASSERT_TRUE(receiver.open(name));
    // The header names the child as owner.
    EXPECT_EQ(receiver.info().ownerPid, child);

    // SIGKILL ends the child without running its sender's destructor, so its object stays behind
    // as a leftover.
    kill(child, SIGKILL);
    int status = 0;
    // Reaping the child ensures its pid is no longer a live process before the leftover is tested.
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], hold[0], hold[1]}) close(fd);
    // The dead child's object is still there, but nobody holds it any more.
    EXPECT_TRUE(receiver.open(name));
    // The leftover is replaced: the new header carries this process's pid and width 6.
    EXPECT_TRUE(sender.CreateSender(name.c_str(), 6, 6, 10));
    ASSERT_TRUE(receiver.open(name));
    EXPECT_EQ(receiver.info().ownerPid, getpid());
    EXPECT_EQ(receiver.info().width, 6u);
}

// Each round builds four fresh senders; they are destroyed when the round ends, which frees the
// name for the next round.
TEST(SpoutLayer, OfCreatorsRacingForOneNameAtMostOneWinsAndItIsTheOneReceiversSee) {
    const std::string name = uniqueName("race");
    constexpr int kCreators = 4;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<SpoutSender>> senders;
        for (int i = 0; i < kCreators; ++i) senders.push_back(std::make_unique<SpoutSender>());
        // A spin barrier: each thread decrements, then waits until all four have arrived, so the
        // CreateSender calls start as close together as possible.
        std::atomic<int> waiting{kCreators};
        // Each thread writes only its own slot; the slots are read after join, so no further
        // synchronisation is needed.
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
        // At most one winner; a round with none also passes.
        ASSERT_LE(winners, 1);
        if (winners == 1) {
            SpoutReceiver receiver;
            ASSERT_TRUE(receiver.open(name));
            // The width tells the winner apart: if thread 2 won, it announced width 3.
            EXPECT_EQ(receiver.info().width, static_cast<uint32_t>(winner + 1));
        }
    }
}

// Writes a hand-made object under a sender's name.
void plant(const std::string& name, size_t bytes, const spoutshm::Header* header) {
    // O_TRUNC discards earlier content, and ftruncate then sizes the object with zeros, so with a
    // null header the object is all zeros and carries no magic.
    const std::string object = spoutshm::objectName(name);
    const int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes)), 0);
    if (header) {
        // The header goes at offset 0; the rest of the object stays zero.
        ASSERT_EQ(pwrite(fd, header, sizeof(*header), 0), static_cast<ssize_t>(sizeof(*header)));
    }
    close(fd);
}

// Every case overwrites the same object through plant, so each open sees only that case's bytes.
TEST(SpoutLayer, TheReceiverRefusesMalformedObjects) {
    const std::string name = uniqueName("malformed");
    // Only the identifying and picture fields are filled; everything else, the sequence included,
    // stays zero.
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
        // Case holds a move-only unique_ptr, so the cases are added with push_back rather than
        // copied from an initializer list.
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
    // Here the rows are 16 bytes and there are 4 of them; the object is one byte short of what the
    // header needs.
    cases.push_back({"pixels beyond the object", spoutshm::objectBytes(16, 4) - 1, header(4, 4, 87, 4, 16), false});
    // A 4-pixel row at 4 bytes a pixel is 16 bytes, so a stride of 64 is refused even though the
    // object has room for it.
    cases.push_back({"stride that does not match", spoutshm::objectBytes(64, 4), header(4, 4, 87, 4, 64), false});
    // Format 87 announces 4 bytes a pixel, yet this header claims 8; the stride 32 = 4 * 8 is
    // consistent, so only the disagreement causes the refusal.
    cases.push_back({"format and pixel size disagree", spoutshm::objectBytes(32, 4), header(4, 4, 87, 8, 32), false});
    // An object of exactly the needed size opens.
    cases.push_back({"well formed", spoutshm::objectBytes(16, 4), header(4, 4, 87, 4, 16), true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plant(name, c.bytes, c.header.get());
        SpoutReceiver receiver;
        EXPECT_EQ(receiver.open(name), c.opens);
    }
    // The planted object is unlinked so it does not outlive the test.
    shm_unlink(spoutshm::objectName(name).c_str());
}

// Hand-made objects under a sender's name, from what a user or another local user could leave
// in the shared-memory folder.
std::string pathOf(const std::string& name) { return std::string(spoutshm::kFolder) + spoutshm::objectName(name); }

// An object of `bytes` under a well-formed header for a picture of w x h in format 87, with
// `frames` complete frames.
void plantValid(const std::string& name, size_t bytes, uint32_t w, uint32_t h, uint64_t frames) {
    spoutshm::Header made{};
    made.magic.store(spoutshm::kMagic);
    made.version = spoutshm::kVersion;
    made.headerBytes = spoutshm::kHeaderBytes;
    made.width = w;
    made.height = h;
    made.format = 87;
    made.bytesPerPixel = 4;
    made.rowStride = w * 4;
    // The sequence holds twice the frame count; with frames 1 the receiver reports frame 1, as
    // checked further down.
    made.sequence.store(frames * 2);
    plant(name, bytes, &made);
}

// remove_all deletes files and directories alike, and removes a symbolic link without touching its
// target; the error_code form turns a missing path into no error.
void removeObject(const std::string& name) {
    std::error_code ec;
    std::filesystem::remove_all(pathOf(name), ec);
}

// One kind of object left under a sender's name, with what the receiver tool and a sender are
// expected to do about it.
struct Standing {
    const char* what;
    std::function<bool(const std::string& name)> make;  // false: cannot be made here
    int toolExit;         // the receiver tool's exit code (documented in the README)
    const char* takenBy;  // what a sender is told stands there; nullptr: the sender may create
};

// The symbolic-link lambda captures linkTarget by reference, so the caller's string must outlive
// the use of the returned list.
std::vector<Standing> standings(const std::string& linkTarget) {
    return {
        {"FIFO", [](const std::string& n) { return mkfifo(pathOf(n).c_str(), 0600) == 0; }, 2, "a FIFO"},
        {"directory", [](const std::string& n) { return mkdir(pathOf(n).c_str(), 0700) == 0; }, 2, "a directory"},
        {"symbolic link to a file",
         [&](const std::string& n) { return symlink(linkTarget.c_str(), pathOf(n).c_str()) == 0; }, 2,
         "a symbolic link"},
        {"file of another user (made only where files can be given away)",
         [](const std::string& n) {
             plant(n, spoutshm::objectBytes(16, 4), nullptr);
             // Giving the file to uid 65534 needs privilege; without it make returns false and the
             // case is skipped.
             return chown(pathOf(n).c_str(), 65534, 65534) == 0;
         },
         2, "a file of another user"},
        {"sparse 1 TiB object with a header beyond the size bound",
         [](const std::string& n) {
             // The object is 1 TiB, but ftruncate writes nothing, so it stays sparse. The header's
             // rows are 2^18 * 4 = 2^20 bytes, times 2^20 rows, which is 2^40.
             plantValid(n, spoutshm::objectBytes(1u << 20, 1u << 20), 1u << 18, 1u << 20, 1);  // 1 TiB of pixels
             return true;
         },
         2, nullptr},
        {"object shorter than its header announces",
         [](const std::string& n) {
             // Only half of the bytes this 64x64 header needs exist.
             plantValid(n, spoutshm::objectBytes(64 * 4, 64) / 2, 64, 64, 1);
             return true;
         },
         2, nullptr},
        {"sender without a frame",
         [](const std::string& n) {
             // The header is valid but announces no frame; the tool gives 3 here rather than the 2
             // of the refused objects.
             plantValid(n, spoutshm::objectBytes(16, 4), 4, 4, 0);
             return true;
         },
         3, nullptr},
    };
}

// Runs `body` in a child process and gives its exit code, or -1 when it does not end within a
// bound far above what the body needs (the child is then killed): a guard against hanging.
int exitOfChild(const std::function<int()>& body) {
    const pid_t child = fork();
    // _exit ends the child with the body's result and skips exit handlers and the test framework's
    // teardown in the child.
    if (child == 0) _exit(body());
    int status = 0;
    // waitpid with WNOHANG is polled until it reaps the child or 20 seconds pass.
    const bool ended = testsupport::eventually([&] { return waitpid(child, &status, WNOHANG) == child; },
                                               std::chrono::seconds(20));
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    // A child ended by a signal, such as a crash, also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SpoutLayer, WhatStandsUnderANameNeverHangsOrCrashesTheReceiverToolOrASender) {
    const std::string name = uniqueName("standing");
    // The link target lives in a temporary folder outside the shared-memory folder, so a write
    // through the link would show in its contents.
    testsupport::TempDir dir;
    const std::string target = dir.file("user-file");
    testsupport::writeFile(target, "keep");
    for (const Standing& s : standings(target)) {
        SCOPED_TRACE(s.what);
        removeObject(name);
        // A case that cannot be made here, such as chown without privilege, leaves nothing to
        // check.
        if (!s.make(name)) continue;
        // timeout bounds the tool; if it expires, its exit status differs from every expected
        // code, so a hang fails the check. The tool's output is discarded.
        const std::string command = std::string("timeout 20 '") + SPOUTRECEIVE_PATH + "' '" + name + "' '" +
                                    dir.file("frame.bin") + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        // std::system returns a wait status, hence the WIFEXITED decoding.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, s.toolExit);

        // Three attempts, as three frames would make: refused with one line when the name is
        // taken by something else, never blocked.
        const int sender = exitOfChild([&] {
            bool created = false;
            const auto out = testsupport::captureOutput([&] {
                for (int k = 0; k < 3; ++k) {
                    SpoutSender attempt;
                    // The call comes before the ||, so every attempt calls CreateSender even after
                    // one has succeeded. Each attempt's sender is destroyed at the end of the
                    // iteration.
                    created = attempt.CreateSender(name.c_str(), 4, 4, 87) || created;
                }
            });
            // The exact line expected: the kind from takenBy, then the object's path; it is
            // compared only when takenBy is set.
            const std::string said = "[SpoutSender] cannot create a sender: its name is taken by " +
                                     std::string(s.takenBy ? s.takenBy : "") + ", " + pathOf(name) + "\n";
            // Creating is right only when nothing takes the name and nothing went to standard
            // error; otherwise 10.
            if (created) return s.takenBy || !out.err.empty() ? 10 : 0;
            // A refusal is right only when a kind is named and standard error holds exactly that
            // one line across the three attempts, with standard output empty.
            return s.takenBy && out.err == said && out.out.empty() ? 0 : 11;
        });
        EXPECT_EQ(sender, 0) << "10: created or spoke wrongly, 11: refused without the line, -1: hung";
    }
    removeObject(name);
    // Nothing was written through the link.
    EXPECT_EQ(testsupport::readFile(target), "keep");
}

// One sender object is used throughout, so what it has already reported carries from one attempt
// to the next.
TEST(SpoutLayer, ATakenNameIsSaidOnceAndTriedAgainUntilItIsFree) {
    const std::string name = uniqueName("taken");
    testsupport::TempDir dir;
    const std::string target = dir.file("user-file");
    testsupport::writeFile(target, "keep");
    ASSERT_EQ(symlink(target.c_str(), pathOf(name).c_str()), 0);
    SpoutSender sender;
    const auto first = testsupport::captureOutput([&] {
        for (int k = 0; k < 5; ++k) EXPECT_FALSE(sender.CreateSender(name.c_str(), 4, 4, 87));
    });
    // Five refusals produce one line.
    EXPECT_EQ(std::count(first.err.begin(), first.err.end(), '\n'), 1) << first.err;
    EXPECT_NE(first.err.find("a symbolic link"), std::string::npos) << first.err;
    // Another kind of object under the name is said again.
    removeObject(name);
    ASSERT_EQ(mkdir(pathOf(name).c_str(), 0700), 0);
    // A different kind under the name is reported again by the same sender.
    const auto second = testsupport::captureOutput([&] { EXPECT_FALSE(sender.CreateSender(name.c_str(), 4, 4, 87)); });
    EXPECT_NE(second.err.find("a directory"), std::string::npos) << second.err;
    // Once the name is free the next attempt creates; taken again later, it is said again.
    removeObject(name);
    EXPECT_TRUE(sender.CreateSender(name.c_str(), 4, 4, 87));
    // After a success and a release, the same directory kind as before is reported anew.
    sender.ReleaseSender(0);
    ASSERT_EQ(mkdir(pathOf(name).c_str(), 0700), 0);
    const auto third = testsupport::captureOutput([&] { EXPECT_FALSE(sender.CreateSender(name.c_str(), 4, 4, 87)); });
    EXPECT_NE(third.err.find("a directory"), std::string::npos) << third.err;
    removeObject(name);
    // The symbolic link was never followed.
    EXPECT_EQ(testsupport::readFile(target), "keep");
}

TEST(SpoutLayer, AReceiverSurvivesItsObjectShrinkingAndRefusesPicturesBeyondTheBound) {
    const std::string name = uniqueName("shrunk");
    // whole is the size for 64 rows of 256 bytes, a 64x64 picture at 4 bytes a pixel.
    const size_t whole = spoutshm::objectBytes(64 * 4, 64);
    // The cuts go one byte short, just past the header, inside the header, and to nothing.
    for (const size_t cut : {whole - 1, spoutshm::kHeaderBytes + 1, size_t{8}, size_t{0}}) {
        SCOPED_TRACE(cut);
        // Planting again restores the full object for each cut.
        plantValid(name, whole, 64, 64, 1);
        SpoutReceiver receiver;
        ASSERT_TRUE(receiver.open(name));
        std::vector<uint8_t> pixels;
        uint64_t frame = 0;
        ASSERT_TRUE(receiver.readFrame(pixels, frame));
        EXPECT_EQ(frame, 1u);
        // Cut under the open receiver: no frame, never a fault.
        const int fd = shm_open(spoutshm::objectName(name).c_str(), O_RDWR, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(cut)), 0);
        close(fd);
        EXPECT_FALSE(receiver.readFrame(pixels, frame));
        // Cuts that keep the whole header still show frame 1, while cuts inside it show 0. Width
        // stays 64 at every cut, so it comes from what open read.
        EXPECT_EQ(receiver.info().frame, cut < spoutshm::kHeaderBytes ? 0u : 1u);
        EXPECT_EQ(receiver.info().width, 64u);
    }
    // The largest picture the layer publishes opens; one pixel more a side does not.
    for (const uint32_t side : {spoutshm::kMaxSide, spoutshm::kMaxSide + 1}) {
        // Each object holds a one-row picture of side pixels with no frames.
        plantValid(name, spoutshm::objectBytes(side * 4, 1), side, 1, 0);
        SpoutReceiver receiver;
        EXPECT_EQ(receiver.open(name), side <= spoutshm::kMaxSide) << side;
        SpoutSender sender;
        // The same bound holds for a sender's height: 1 x kMaxSide is created, one more is
        // refused.
        EXPECT_EQ(sender.CreateSender(name.c_str(), 1, side, 87), side <= spoutshm::kMaxSide) << side;
    }
    shm_unlink(spoutshm::objectName(name).c_str());
}

}  // namespace
