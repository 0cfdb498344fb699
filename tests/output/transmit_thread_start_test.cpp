// The transmit client when its worker thread cannot be started. The executable puts its own
// pthread_create in front of the system's, to refuse exactly the threads that std::thread starts.
#include "test_support.h"
#include "vantreltransmitclient.h"

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

using StartRoutine = void* (*)(void*);
std::atomic<bool> learning{false};
std::atomic<bool> refusing{false};
std::atomic<StartRoutine> stdThreadRoutine{nullptr};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, StartRoutine routine, void* arg) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, StartRoutine, void*);
    static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (learning.exchange(false)) stdThreadRoutine = routine;
    else if (refusing && routine == stdThreadRoutine.load()) return EAGAIN;
    return next(thread, attr, routine, arg);
}

namespace {

TEST(TransmitThreadStart, AThreadThatCannotStartIsReportedNotThrown) {
    // The start routine of std::thread, learnt from one thread that does start.
    learning = true;
    std::thread([] {}).join();
    ASSERT_NE(stdThreadRoutine.load(), nullptr);
    refusing = true;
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
    refusing = false;
    EXPECT_EQ(output.out.rfind("[Grpc] cannot start the transmit thread: ", 0), 0u) << output.out;
    EXPECT_EQ(std::count(output.out.begin(), output.out.end(), '\n'), 1);
}

}  // namespace
