#include "thread_refusal.h"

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
    if (learning.exchange(false))
        stdThreadRoutine = routine;
    else if (refusing && routine == stdThreadRoutine.load())
        return EAGAIN;
    return next(thread, attr, routine, arg);
}

namespace testsupport {

bool refuseStdThreads() {
    learning = true;
    std::thread([] {}).join();
    if (stdThreadRoutine.load() == nullptr) return false;
    refusing = true;
    return true;
}

void allowStdThreads() { refusing = false; }

}  // namespace testsupport
