#pragma once
// A transmit service on 127.0.0.1 that keeps only the newest request of each name and the counts,
// so that a program sending 30 requests a second per sensor can run for long without the test
// holding every request. It answers at once, or never (until the call's deadline).
#include "Holvane.VantrelTransmit.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace apptest {

class LatestServer {
public:
    explicit LatestServer(bool answer = true);
    ~LatestServer();
    LatestServer(const LatestServer&) = delete;
    LatestServer& operator=(const LatestServer&) = delete;

    int port() const { return port_; }
    bool isRunning() const { return server_ != nullptr; }

    size_t count(const std::string& name);
    // The newest request of that name; false when none came yet.
    bool latest(const std::string& name, Holvane::VantrelTransmit::DataRequest& request);
    // True once a request of that name arrived after this call's `since` count.
    bool waitForMore(const std::string& name, size_t since, std::chrono::milliseconds limit);
    // Calls that reached the service, answered or not.
    size_t calls() const { return calls_; }

private:
    class Service;
    std::unique_ptr<Service> service_;
    std::unique_ptr<grpc::Server> server_;
    int port_ = 0;
    std::atomic<size_t> calls_{0};
    std::mutex mutex_;
    std::map<std::string, Holvane::VantrelTransmit::DataRequest> latest_;
    std::map<std::string, size_t> counts_;
};

}  // namespace apptest
