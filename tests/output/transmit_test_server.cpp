/*
 * Serves any method through a generic callback service and records what each call sends. Each call
 * gets a Reactor that reads one request and hands it to arrived. arrived records the request when
 * record_ is set, counts it and wakes waiters. It then either answers the call at once through
 * respond, using the current Answer, or keeps it in held_. A held call ends through releaseHeld, a
 * cancellation or the destructor. Whichever of these removes it from held_ under mutex_ finishes
 * it.
 */
#include "transmit_test_server.h"

#include "Holvane.VantrelTransmit.pb.h"

#include <grpcpp/generic/async_generic_service.h>

#include <thread>

namespace transmittest {

namespace {

// If the buffer cannot be dumped, the request is recorded as empty bytes.
std::string flatten(const grpc::ByteBuffer& buffer) {
    std::vector<grpc::Slice> slices;
    std::string bytes;
    if (!buffer.Dump(&slices).ok()) return bytes;
    for (const grpc::Slice& slice : slices) bytes.append(reinterpret_cast<const char*>(slice.begin()), slice.size());
    return bytes;
}

grpc::ByteBuffer bufferOf(const std::string& bytes) {
    grpc::Slice slice(bytes);
    return grpc::ByteBuffer(&slice, 1);
}

}  // namespace

// One call. The server answers it at once, or keeps it in held_ until it is released or
// cancelled; whoever takes it out of held_ finishes it, so it is finished exactly once.
class TestServer::Reactor : public grpc::ServerGenericBidiReactor {
public:
    // Exactly one read is started per call, so only the call's first message is recorded.
    Reactor(TestServer* server, grpc::GenericCallbackServerContext* context) : server_(server), context_(context) {
        StartRead(&request_);
    }
    // A call that ends before sending a request is finished without being counted or recorded.
    void OnReadDone(bool ok) override {
        if (!ok || context_->IsCancelled()) {
            Finish(grpc::Status(grpc::StatusCode::CANCELLED, "no request"));
            return;
        }
        server_->arrived(this, context_->method(), flatten(request_));
    }
    // The call is finished here only if cancelled removed it from held_. A call that was already
    // answered, or taken out by releaseHeld or the destructor, is not finished a second time.
    void OnCancel() override {
        if (server_->cancelled(this)) Finish(grpc::Status(grpc::StatusCode::CANCELLED, "cancelled"));
    }
    void OnWriteDone(bool) override {}
    // The reactor owns itself: it is created in CreateReactor and deleted when the library reports
    // the call done.
    void OnDone() override { delete this; }

    // reply_ is a member so the buffer lives until the asynchronous write completes.
    void reply(const std::string& bytes) {
        reply_ = bufferOf(bytes);
        StartWriteAndFinish(&reply_, grpc::WriteOptions(), grpc::Status::OK);
    }

private:
    TestServer* server_;
    grpc::GenericCallbackServerContext* context_;
    grpc::ByteBuffer request_;
    grpc::ByteBuffer reply_;
};

class TestServer::Service : public grpc::CallbackGenericService {
public:
    explicit Service(TestServer* server) : server_(server) {}
    grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* context) override {
        return new Reactor(server_, context);
    }

private:
    TestServer* server_;
};

// A port of 0 lets the system choose, and AddListeningPort writes the bound port into port_. When
// the build fails, port_ is reset to 0.
TestServer::TestServer(int port, bool record, std::string host)
    : service_(std::make_unique<Service>(this)), host_(std::move(host)), record_(record) {
    grpc::ServerBuilder builder;
    builder.AddListeningPort(host_ + ":" + std::to_string(port), grpc::InsecureServerCredentials(), &port_);
    builder.RegisterCallbackGenericService(service_.get());
    server_ = builder.BuildAndStart();
    if (!server_) port_ = 0;
}

// Held calls are taken out under the lock but finished outside it. Calls still open when
// Shutdown's one-second deadline passes are cancelled by the library.
TestServer::~TestServer() {
    std::set<Reactor*> held;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held.swap(held_);
        holding_ = false;
    }
    for (Reactor* reactor : held) reactor->Finish(grpc::Status(grpc::StatusCode::UNAVAILABLE, "server stops"));
    if (server_) {
        server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
        server_->Wait();
    }
}

void TestServer::setAnswer(Answer answer, grpc::Status status, std::string rawReply) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = answer;
    status_ = std::move(status);
    rawReply_ = std::move(rawReply);
}

void TestServer::holdCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = true;
}

// Under NeverAnswer, held calls stay in held_. They end only by cancellation (for example, the
// client's deadline) or in the destructor.
void TestServer::releaseHeld() {
    std::set<Reactor*> held;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = false;
        if (answer_ != Answer::NeverAnswer) held.swap(held_);
    }
    for (Reactor* reactor : held) respond(reactor);
}

void TestServer::arrived(Reactor* reactor, std::string method, std::string bytes) {
    bool hold = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (record_) received_.push_back({std::move(method), std::move(bytes)});
        ++count_;
        // Under NeverAnswer, every call is held just as when holding_ is set.
        hold = holding_ || answer_ == Answer::NeverAnswer;
        if (hold) held_.insert(reactor);
    }
    // Waiters are woken after the lock is released, so waitForCount sees the new count at once.
    changed_.notify_all();
    if (!hold) respond(reactor);
}

bool TestServer::cancelled(Reactor* reactor) {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_.erase(reactor) == 1;
}

// The answer is copied under the lock, so the reply is sent outside it even if setAnswer runs
// meanwhile.
void TestServer::respond(Reactor* reactor) {
    Answer answer;
    grpc::Status status;
    std::string raw;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answer = answer_;
        status = status_;
        raw = rawReply_;
    }
    switch (answer) {
        case Answer::Reply: {
            Holvane::VantrelTransmit::DataReply reply;
            reply.set_result("ok");
            reactor->reply(reply.SerializeAsString());
            break;
        }
        case Answer::RawReply: reactor->reply(raw); break;
        case Answer::NoMessage: reactor->Finish(grpc::Status::OK); break;
        case Answer::Error: reactor->Finish(status); break;
        case Answer::NeverAnswer: reactor->Finish(grpc::Status(grpc::StatusCode::UNAVAILABLE, "released")); break;
    }
}

size_t TestServer::count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

std::vector<Received> TestServer::received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

// The predicate form makes spurious wake-ups harmless. The result tells whether the count reached
// n before the timeout.
bool TestServer::waitForCount(size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return count_ >= n; });
}

// offer is called about every 5 ms until the count reaches n. If the count already has, offer is
// never called. The result is false once the timeout passes.
bool TestServer::offerUntilCount(size_t n, const std::function<void()>& offer, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (count() < n) {
        if (std::chrono::steady_clock::now() > end) return false;
        offer();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace transmittest
