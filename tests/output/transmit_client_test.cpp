// The transmit client against a real gRPC server on 127.0.0.1: the bytes on the wire, the
// latest-wins hand-over, the channel's readiness and failed calls with their console lines.
#include "transmit_test_server.h"
#include "test_support.h"
#include "vantreltransmitclient.h"

#include "Holvane.VantrelTransmit.pb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

namespace {

using Holvane::VantrelTransmit::Client;
using Holvane::VantrelTransmit::DataRequest;
using transmittest::Answer;
using transmittest::TestServer;
using Bytes = std::vector<uint8_t>;

constexpr size_t kBlockBytes = 217088;  // 128 x 106 BC5 blocks of 16 bytes
const char* const kMethod = "/Holvane.VantrelTransmit.Resource/SendData";

// Field numbers and wire types of DataRequest, written out here to build requests by hand.
// Fields 3 (depthLowData) and 14 (information) are always empty and never appear.
enum Field { kName = 1, kDepthHighData = 2, kVelocityData = 4, kPositionX = 5, kClipSizeX = 11, kClipSizeZ = 13 };
constexpr int kLengthDelimited = 2;
constexpr int kFixed32 = 5;

std::string varint(uint64_t value) {
    std::string out;
    do {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value) byte |= 0x80;
        out.push_back(static_cast<char>(byte));
    } while (value);
    return out;
}
std::string tag(int field, int wireType) { return varint(static_cast<uint64_t>(field << 3 | wireType)); }
std::string lengthDelimited(int field, const std::string& bytes) {
    return tag(field, kLengthDelimited) + varint(bytes.size()) + bytes;
}
std::string fixed32(int field, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    std::string out = tag(field, kFixed32);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    return out;
}
std::string str(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct Item {
    std::string serial;
    Bytes depth;
    Bytes flow;
    ofVec3f position, rotation, clipSize;
};

Bytes pattern(size_t n, uint8_t seed) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((i * 31 + seed + (i >> 8)) & 0xFF);
    return bytes;
}

void sendItem(Client& client, const Item& item) {
    client.send(item.serial, item.depth, item.flow, item.position, item.rotation, item.clipSize);
}

// The channel starts idle and the first items are dropped until it is ready: offer the item
// until the server has seen `calls` calls.
bool feedUntil(Client& client, TestServer& server, const Item& item, size_t calls) {
    return server.offerUntilCount(calls, [&] { sendItem(client, item); });
}

DataRequest parsed(const transmittest::Received& received) {
    DataRequest request;
    EXPECT_TRUE(request.ParseFromString(received.bytes));
    return request;
}

size_t occurrences(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

TEST(TransmitClient, PutsRequestsOnTheWireByteForByte) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Bytes depthBlocks = pattern(kBlockBytes, 1);
    const Bytes flowBlocks = pattern(kBlockBytes, 2);
    struct Case {
        const char* what;
        Item item;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"small request, every float zero",
         {"abc", {1, 2, 3}, {0xFF}, {}, {}, {}},
         std::string("\x0A\x03"
                     "abc"
                     "\x12\x03\x01\x02\x03"
                     "\x22\x01\xFF",
                     13)},
        {"floats: only the non-zero ones, NaN included",
         {"s", {}, {7}, {1.f, 0.f, 0.f}, {0.f, 0.f, -0.f}, {nan, 0.f, -3.5f}},
         std::string("\x0A\x01s\x22\x01\x07", 6) + std::string("\x2D\x00\x00\x80\x3F", 5) +
             fixed32(kClipSizeX, nan) + fixed32(kClipSizeZ, -3.5f)},
        {"negative zero is a default and is not sent",
         {"nz", {9}, {8}, {-0.f, -0.f, -0.f}, {-0.f, -0.f, -0.f}, {-0.f, -0.f, -0.f}},
         lengthDelimited(kName, "nz") + lengthDelimited(kDepthHighData, "\x09") +
             lengthDelimited(kVelocityData, "\x08")},
        {"full frame with nine floats",
         {"123456789012", depthBlocks, flowBlocks, {0.5f, -1.25f, 2.f}, {10.f, -90.f, 180.f}, {8.f, 5.f, 8.f}},
         [&] {
             std::string e = lengthDelimited(kName, "123456789012") + lengthDelimited(kDepthHighData, str(depthBlocks)) +
                             lengthDelimited(kVelocityData, str(flowBlocks));
             const float floats[9] = {0.5f, -1.25f, 2.f, 10.f, -90.f, 180.f, 8.f, 5.f, 8.f};
             for (int i = 0; i < 9; ++i) e += fixed32(kPositionX + i, floats[i]);
             return e;
         }()},
    };

    TestServer server;
    ASSERT_TRUE(server.isRunning());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = server.count();
        {
            Client client(server.target());
            ASSERT_TRUE(feedUntil(client, server, c.item, before + 1));
        }
        const auto received = server.received();
        ASSERT_GT(received.size(), before);
        EXPECT_EQ(received[before].method, kMethod);
        const std::string& bytes = received[before].bytes;
        EXPECT_EQ(bytes.size(), c.expected.size());
        EXPECT_TRUE(bytes == c.expected) << "the request differs from the hand-built bytes";
        // The fields the client leaves empty never appear.
        DataRequest request = parsed(received[before]);
        EXPECT_TRUE(request.depthlowdata().empty());
        EXPECT_TRUE(request.information().empty());
    }

    // The hand-built full frame itself: each block field is its tag, 0x80 0xA0 0x0D and the blocks.
    const std::string& full = cases.back().expected;
    EXPECT_EQ(full.size(), 434184u + 2 + 12 + 45);
    EXPECT_EQ(full.substr(14, 4), std::string("\x12\x80\xA0\x0D", 4));
    EXPECT_EQ(full.substr(14 + 217092, 4), std::string("\x22\x80\xA0\x0D", 4));
}

TEST(TransmitClient, SendsTheNewestItemOfEachSerialInSerialOrder) {
    TestServer server;
    ASSERT_TRUE(server.isRunning());
    server.holdCalls();
    Client client(server.target());
    // The worker is now inside a call that the server holds.
    ASSERT_TRUE(feedUntil(client, server, {"000-warm", {1}, {1}, {}, {}, {}}, 1));

    sendItem(client, {"c", {3}, {3}, {3.f, 0, 0}, {}, {}});
    for (int i = 1; i <= 5; ++i) sendItem(client, {"a", {1}, {1}, {static_cast<float>(i), 0, 0}, {}, {}});
    sendItem(client, {"b", {}, {2}, {2.f, 0, 0}, {}, {}});  // empty depth blocks are sent as such
    sendItem(client, {"d", {4}, {}, {4.f, 0, 0}, {}, {}});  // empty flow blocks: never sent
    EXPECT_EQ(client.slotCount(), 4u) << "no slot for an item without flow blocks";
    EXPECT_TRUE(client.hasWaiting("a"));
    EXPECT_FALSE(client.hasWaiting("d"));
    server.releaseHeld();

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<DataRequest> sent;
    while (std::chrono::steady_clock::now() < end) {
        sent.clear();
        for (const auto& received : server.received()) {
            DataRequest request = parsed(received);
            if (request.name() != "000-warm") sent.push_back(request);
        }
        if (sent.size() >= 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    client.stop();
    EXPECT_FALSE(client.hasWaiting("a")) << "taken by the worker";
    std::vector<DataRequest> all;
    for (const auto& received : server.received()) {
        DataRequest request = parsed(received);
        if (request.name() != "000-warm") all.push_back(request);
    }
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].name(), "a");
    EXPECT_EQ(all[0].positionx(), 5.f);
    EXPECT_EQ(all[1].name(), "b");
    EXPECT_TRUE(all[1].depthhighdata().empty());
    EXPECT_EQ(all[1].velocitydata(), "\x02");
    EXPECT_EQ(all[2].name(), "c");
    EXPECT_EQ(all[2].positionx(), 3.f);
}

TEST(TransmitClient, IsSilentWhileTheServerIsDownAndSendsOnceItIsUp) {
    int port = 0;
    {
        TestServer probe;  // a free port, chosen by the system
        ASSERT_TRUE(probe.isRunning());
        port = probe.port();
    }
    size_t calls = 0;
    const auto output = testsupport::captureOutput([&] {
        Client client("127.0.0.1:" + std::to_string(port));
        const Item item{"s", {1, 2}, {3, 4}, {1, 2, 3}, {}, {}};
        for (int i = 0; i < 60; ++i) {
            sendItem(client, item);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        TestServer server(port);
        ASSERT_TRUE(server.isRunning());
        ASSERT_TRUE(feedUntil(client, server, item, 3));
        client.stop();
        calls = server.count();
    });
    EXPECT_GE(calls, 3u);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
}

TEST(TransmitClient, WritesOneLinePerFailedCallAndGoesOn) {
    struct Case {
        const char* what;
        Answer answer;
        grpc::Status status;
        std::string raw;
        std::string line;  // the line each call writes; empty: none
        bool linePrefixOnly;
        std::string errorNames;  // what the library's own error line names, once per call
    };
    const std::vector<Case> cases = {
        {"error status", Answer::Error, grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "bad box"), "",
         "[Grpc] 3: bad box\n", false, ""},
        // The library reports a reply it cannot parse with a non-zero status; the code is its own.
        {"reply that is not UTF-8", Answer::RawReply, grpc::Status::OK, std::string("\x0A\x02\xFF\xFE", 4),
         "[Grpc] ", true, "Holvane.VantrelTransmit.DataReply.result"},
        // Control characters of a message are written as spaces: one failure, one line.
        {"message with a line break", Answer::Error, grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "two\nlines"), "",
         "[Grpc] 16: two lines\n", false, ""},
        {"message with other control characters", Answer::Error,
         grpc::Status(grpc::StatusCode::INTERNAL, "a\r\nb\tc\x1b[0m\x7f\xc3\xa9"), "", "[Grpc] 13: a  b c [0m \xc3\xa9\n", false,
         ""},
        {"OK without a reply", Answer::NoMessage, grpc::Status::OK, "",
         "[Grpc] 12: No message returned for unary request\n", false, ""},
        {"no answer before the deadline", Answer::NeverAnswer, grpc::Status::OK, "",
         "[Grpc] 4: Deadline Exceeded\n", false, ""},
        {"reply with an unknown field", Answer::RawReply, grpc::Status::OK, std::string("\x0A\x02ok\x78\x01", 6), "",
         false, ""},
        {"empty reply", Answer::RawReply, grpc::Status::OK, "", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestServer server;
        ASSERT_TRUE(server.isRunning());
        server.setAnswer(c.answer, c.status, c.raw);
        const auto output = testsupport::captureOutput([&] {
            Client client(server.target());
            // Two calls: the one after a failed call goes out as usual.
            EXPECT_TRUE(feedUntil(client, server, {"s", {1}, {2}, {}, {}, {}}, 2));
            client.stop();  // waits for the call in progress
        });
        const size_t calls = server.count();
        if (c.errorNames.empty()) {
            EXPECT_EQ(output.err, "");
        } else {
            EXPECT_EQ(occurrences(output.err, c.errorNames), calls) << output.err;
        }
        if (c.line.empty()) {
            EXPECT_EQ(output.out, "");
        } else if (c.linePrefixOnly) {
            EXPECT_EQ(occurrences(output.out, c.line), calls) << output.out;
            EXPECT_EQ(occurrences(output.out, "\n"), calls) << output.out;
            EXPECT_EQ(occurrences(output.out, "[Grpc] 0:"), 0u) << output.out;
        } else {
            std::string expected;
            for (size_t i = 0; i < calls; ++i) expected += c.line;
            EXPECT_EQ(output.out, expected);
        }
    }
}

TEST(TransmitClient, StopWaitsForOneCallHoweverManySerialsWait) {
    TestServer server;
    ASSERT_TRUE(server.isRunning());
    server.setAnswer(Answer::NeverAnswer);
    const auto output = testsupport::captureOutput([&] {
        Client client(server.target());
        // The slots of s1..s5 exist before the pass that makes the first call, so that pass
        // would go on to them after the call's deadline if stopping did not cut it short.
        for (int i = 1; i <= 5; ++i) sendItem(client, {"s" + std::to_string(i), {1}, {1}, {}, {}, {}});
        ASSERT_TRUE(feedUntil(client, server, {"s0", {1}, {1}, {}, {}, {}}, 1));
        for (int i = 1; i <= 5; ++i) sendItem(client, {"s" + std::to_string(i), {1}, {1}, {}, {}, {}});
        client.stop();
        // After stop nothing more goes out, and repeating it or destroying the client waits for nothing.
        client.stop();
        sendItem(client, {"s9", {1}, {1}, {}, {}, {}});
    });
    EXPECT_EQ(server.count(), 1u);
    EXPECT_EQ(output.out, "[Grpc] 4: Deadline Exceeded\n");
}

TEST(TransmitClient, WritesItsLineWholeAmidOtherOutput) {
    TestServer server;
    ASSERT_TRUE(server.isRunning());
    const std::string message(3000, 'm');
    server.setAnswer(Answer::Error, grpc::Status(grpc::StatusCode::INTERNAL, message));
    size_t calls = 0;
    const auto output = testsupport::captureOutput([&] {
        std::atomic<bool> chatter{true};
        std::thread other([&] {
            while (chatter) {
                std::printf("x");
                std::fputs("yy", stdout);
            }
        });
        Client client(server.target());
        EXPECT_TRUE(feedUntil(client, server, {"s", {1}, {2}, {}, {}, {}}, 3));
        client.stop();
        chatter = false;
        other.join();
        calls = server.count();
    });
    EXPECT_EQ(occurrences(output.out, "[Grpc] 13: " + message + "\n"), calls);
}

TEST(TransmitClient, StopsRightAfterConstruction) {
    Client client("127.0.0.1:1");
    client.send("s", {1}, {}, {}, {}, {});
    EXPECT_EQ(client.slotCount(), 0u);
    client.stop();
    client.stop();
}

}  // namespace
