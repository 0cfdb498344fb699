#pragma once
// Sends each sensor's newest compressed depth and flow blocks, with its pose and the box size,
// to the remote service in one unary SendData call per item. The main thread hands items over
// with send() and never waits for the network; a worker thread sends the newest item of every
// serial (latest wins) and drops whatever cannot be sent.
#include "Holvane.VantrelTransmit.grpc.pb.h"
#include "ofTripleBuffer.h"
#include "ofVec3f.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Holvane {
namespace VantrelTransmit {

// One buffered item.
struct TransmitEntry {
    std::string name;  // unused: the request's name comes from the slot's serial
    std::vector<uint8_t> depthHighData;
    std::vector<uint8_t> velocityData;
    ofVec3f position;
    ofVec3f rotation;
    ofVec3f clipSize;
    std::string information;  // unused: the request's information is always empty
};

// Latest-wins hand-over of one serial: the main thread fills and publishes the back entry, the
// worker consumes the newest one into the front entry and sends it.
using TransmitSlot = ofTripleBuffer<TransmitEntry>;

class Client {
public:
    // Longest wait for one call: far above what a full request (about 434 KB) takes on
    // loopback or a local network, short enough that stop() stays prompt.
    static constexpr std::chrono::milliseconds kCallDeadline{500};
    // An idle worker's rest between passes. While the channel is connecting the worker spends it
    // waiting on the channel, which is what moves the connection on.
    static constexpr std::chrono::milliseconds kIdleWait{10};

    // target: host, ':' and port. Neither connects nor waits for a connection.
    explicit Client(std::string target);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Main thread. Stores a copy of the item for the serial; an item without flow blocks is ignored.
    void send(const std::string& serial, const std::vector<uint8_t>& depthHighData,
              const std::vector<uint8_t>& velocityData, const ofVec3f& position, const ofVec3f& rotation,
              const ofVec3f& clipSize);
    // Ends the worker and joins it, waiting at most for the one call in progress. Safe to repeat.
    void stop();

    // Number of serials that have a slot (each got an item with flow blocks).
    size_t slotCount();
    // Whether an item of the serial has been handed over and the worker has not taken it yet.
    bool hasWaiting(const std::string& serial);

private:
    void threadedFunction();
    void rest();
    std::string sendData(const std::string& name, const std::vector<uint8_t>& depthHighData,
                         const std::vector<uint8_t>& velocityData, const ofVec3f& position, const ofVec3f& rotation,
                         const ofVec3f& clipSize);

    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<Resource::Stub> stub;
    // The worker's own request and reply, reused from call to call so that the block fields keep
    // their storage: a steady stream of items costs one copy into the request per call and no
    // allocation of the client's own.
    DataRequest request;
    DataReply reply;
    std::map<std::string, std::unique_ptr<TransmitSlot>> slots;
    std::mutex slotsMutex;
    std::atomic<bool> running{false};
    std::thread thread;
};

}  // namespace VantrelTransmit
}  // namespace Holvane
