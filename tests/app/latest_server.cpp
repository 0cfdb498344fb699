/*
 * Runs a gRPC Resource service on a loopback port chosen by the system, and its SendData handler
 * either records each request or holds the call open without answering. Recorded requests go into
 * the owner's maps under the owner's mutex, keeping only the newest request and a count per name.
 * The accessors read those maps under the same lock. The call counter is atomic and counts every
 * call. The destructor raises `stopping` before Shutdown so that silent handlers leave their wait
 * loop.
 */
#include "latest_server.h"

#include <thread>

namespace apptest {

using Holvane::VantrelTransmit::DataReply;
using Holvane::VantrelTransmit::DataRequest;
using Holvane::VantrelTransmit::Resource;

class LatestServer::Service final : public Resource::Service {
public:
    Service(LatestServer& owner, bool answer) : owner_(owner), answer_(answer) {}
    std::atomic<bool> stopping{false};

    grpc::Status SendData(grpc::ServerContext* context, const DataRequest* request, DataReply* reply) override {
        ++owner_.calls_;
        if (!answer_) {
            // Accepts the call and stays silent until the caller gives up or the server stops.
            while (!context->IsCancelled() && !stopping) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return grpc::Status(grpc::StatusCode::CANCELLED, "never answered");
        }
        {
            std::lock_guard<std::mutex> lock(owner_.mutex_);
            // Copies the whole request over the previous one of that name. The count rises under
            // the same lock, so `latest` and `count` always agree.
            owner_.latest_[request->name()] = *request;
            ++owner_.counts_[request->name()];
        }
        reply->set_result("ok");
        return grpc::Status::OK;
    }

private:
    LatestServer& owner_;
    bool answer_;
};

LatestServer::LatestServer(bool answer) : service_(std::make_unique<Service>(*this, answer)) {
    grpc::ServerBuilder builder;
    // Port 0 lets the system pick a free port, and BuildAndStart writes it into `port_`. If
    // nothing was bound, it stays 0 and the server is dropped, so `isRunning` is false.
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
    builder.SetMaxReceiveMessageSize(16 * 1024 * 1024);
    builder.RegisterService(service_.get());
    server_ = builder.BuildAndStart();
    if (port_ == 0) server_.reset();
}

LatestServer::~LatestServer() {
    service_->stopping = true;
    if (server_) server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
}

size_t LatestServer::count(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = counts_.find(name);
    return it == counts_.end() ? 0 : it->second;
}

bool LatestServer::latest(const std::string& name, DataRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = latest_.find(name);
    if (it == latest_.end()) return false;
    request = it->second;
    return true;
}

bool LatestServer::waitForMore(const std::string& name, size_t since, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Strictly more than `since`: with since 4 this returns once the count reaches 5. The count is
    // checked before the deadline, so a request arriving just at the limit still counts.
    while (count(name) <= since) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace apptest
