#pragma once
// An in-process gRPC server on loopback for the transmit client's tests and benchmark. It
// serves every method through the generic callback API, so it sees each request's bytes
// exactly as the client put them on the wire, and it answers as the test tells it.
#include <grpcpp/grpcpp.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace transmittest {

enum class Answer {
    Reply,        // OK with a DataReply whose result is "ok"
    RawReply,     // OK with the raw reply bytes given
    NoMessage,    // OK without a reply message
    Error,        // the given non-OK status
    NeverAnswer,  // nothing, until the call is cancelled (deadline) or the server stops
};

struct Received {
    std::string method;
    std::string bytes;  // the request as it came off the wire
};

class TestServer {
public:
    // port 0: the system chooses one. `record` false keeps only the count (for benchmarks).
    // host: the address listened on, as gRPC writes it ("127.0.0.1", "[::1]").
    explicit TestServer(int port = 0, bool record = true, std::string host = "127.0.0.1");
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool isRunning() const { return server_ != nullptr; }
    int port() const { return port_; }
    std::string target() const { return host_ + ":" + std::to_string(port_); }

    void setAnswer(Answer answer, grpc::Status status = grpc::Status::OK, std::string rawReply = {});
    // While holding, calls wait unanswered; releaseHeld() answers them and stops holding.
    void holdCalls();
    void releaseHeld();

    size_t count();
    std::vector<Received> received();
    // True once at least n calls arrived; false after the timeout.
    bool waitForCount(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // A client drops items until its channel is ready: calls `offer` (which hands one over) every
    // few milliseconds until at least n calls arrived; false after the timeout.
    bool offerUntilCount(size_t n, const std::function<void()>& offer,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    class Reactor;
    class Service;
    void arrived(Reactor* reactor, std::string method, std::string bytes);
    bool cancelled(Reactor* reactor);
    void respond(Reactor* reactor);

    std::unique_ptr<Service> service_;
    std::unique_ptr<grpc::Server> server_;
    std::string host_;
    int port_ = 0;
    bool record_ = true;

    std::mutex mutex_;
    std::condition_variable changed_;
    Answer answer_ = Answer::Reply;
    grpc::Status status_;
    std::string rawReply_;
    bool holding_ = false;
    std::set<Reactor*> held_;
    std::vector<Received> received_;
    size_t count_ = 0;
};

}  // namespace transmittest
