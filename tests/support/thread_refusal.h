#pragma once
// Tests of components whose worker thread cannot start. An executable that links
// thread_refusal.cpp puts its own pthread_create in front of the system's, which refuses exactly
// the threads that std::thread starts while refusal is on.
namespace testsupport {

// Learns std::thread's start routine from one thread that does start, then refuses its threads.
// Returns false when the routine could not be learnt.
bool refuseStdThreads();
void allowStdThreads();

}  // namespace testsupport
