// The transmit client when its worker thread cannot be started. Thread start is refused
// through the test support's pthread_create.
#include "test_support.h"
#include "thread_refusal.h"
#include "vantreltransmitclient.h"

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

TEST(TransmitThreadStart, AThreadThatCannotStartIsReportedNotThrown) {
    ASSERT_TRUE(testsupport::refuseStdThreads());
    std::thread probe;
    EXPECT_THROW(probe = std::thread([] {}), std::system_error);

    // Keeps the library's own threads running, so that only the client's worker is refused.
    auto keepAlive = grpc::CreateChannel("127.0.0.1:1", grpc::InsecureChannelCredentials());
    const auto output = testsupport::captureOutput([&] {
        EXPECT_NO_THROW({
            Holvane::VantrelTransmit::Client client("127.0.0.1:1");
            client.send("s", {1}, {2}, {}, {}, {});
            client.stop();
        });
    });
    testsupport::allowStdThreads();
    EXPECT_EQ(output.out.rfind("[Grpc] cannot start the transmit thread: ", 0), 0u) << output.out;
    EXPECT_EQ(std::count(output.out.begin(), output.out.end(), '\n'), 1);
}

}  // namespace
