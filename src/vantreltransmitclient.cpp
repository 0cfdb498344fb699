#include "vantreltransmitclient.h"

#include <grpcpp/grpcpp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <utility>

namespace Holvane {
namespace VantrelTransmit {

namespace {

// Writes one console line in a single write, after whatever stdout still buffers, while holding
// stdout's lock, so that no other output of the process lands inside it.
void writeLine(const std::string& line) {
    flockfile(stdout);
    std::fflush(stdout);
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    funlockfile(stdout);
}

// Negative zero is a float's default value too: send it as +0, which is not written at all.
float wireFloat(float value) { return value == 0.0f ? 0.0f : value; }

void copyInto(std::vector<uint8_t>& to, const std::vector<uint8_t>& from) {
    // resize + copy keeps the storage of earlier items of the same size.
    to.resize(from.size());
    std::copy(from.begin(), from.end(), to.begin());
}

}  // namespace

Client::Client(std::string target) {
    running = true;
    channel = grpc::CreateChannel(target, grpc::InsecureChannelCredentials());
    stub = Resource::NewStub(channel);
    try {
        thread = std::thread(&Client::threadedFunction, this);
    } catch (const std::exception& e) {
        // The client stays usable: items are stored, nobody sends them.
        running = false;
        writeLine(std::string("[Grpc] cannot start the transmit thread: ") + e.what() + "\n");
    }
}

Client::~Client() {
    stop();
    {
        std::lock_guard<std::mutex> lock(slotsMutex);
        slots.clear();
    }
    stub.reset();
    channel.reset();
}

void Client::stop() {
    running = false;
    if (thread.joinable()) thread.join();
}

void Client::send(const std::string& serial, const std::vector<uint8_t>& depthHighData,
                  const std::vector<uint8_t>& velocityData, const ofVec3f& position, const ofVec3f& rotation,
                  const ofVec3f& clipSize) {
    if (velocityData.empty()) return;
    TransmitSlot* slot = nullptr;
    {
        std::lock_guard<std::mutex> lock(slotsMutex);
        auto found = slots.find(serial);
        if (found == slots.end()) found = slots.emplace(serial, std::make_unique<TransmitSlot>()).first;
        slot = found->second.get();
    }
    TransmitEntry& entry = slot->entries[static_cast<size_t>(slot->back)];
    copyInto(entry.depthHighData, depthHighData);
    copyInto(entry.velocityData, velocityData);
    entry.position = position;
    entry.rotation = rotation;
    entry.clipSize = clipSize;
    {
        std::lock_guard<std::mutex> lock(slot->mutex);
        std::swap(slot->middle, slot->back);
        slot->hasNew = true;
    }
}

void Client::threadedFunction() {
    std::vector<std::pair<std::string, TransmitSlot*>> pass;  // reused from pass to pass
    do {
        bool sent = false;
        pass.clear();
        {
            std::lock_guard<std::mutex> lock(slotsMutex);
            for (const auto& [serial, slot] : slots) pass.emplace_back(serial, slot.get());
        }
        for (const auto& [serial, slot] : pass) {
            // Once stopping, the items still waiting are dropped: stop() waits for one call at most.
            if (!running) break;
            if (!slot->hasNew) continue;
            {
                std::lock_guard<std::mutex> lock(slot->mutex);
                std::swap(slot->front, slot->middle);
                slot->hasNew = false;
            }
            const TransmitEntry& entry = slot->entries[static_cast<size_t>(slot->front)];
            sendData(serial, entry.depthHighData, entry.velocityData, entry.position, entry.rotation, entry.clipSize);
            sent = true;
        }
        if (!sent && running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (running);
}

std::string Client::sendData(const std::string& name, const std::vector<uint8_t>& depthHighData,
                             const std::vector<uint8_t>& velocityData, const ofVec3f& position,
                             const ofVec3f& rotation, const ofVec3f& clipSize) {
    DataRequest request;
    request.set_name(name);
    request.set_depthhighdata(depthHighData.data(), depthHighData.size());
    // depthLowData and information stay empty, so they are not sent.
    request.set_velocitydata(velocityData.data(), velocityData.size());
    request.set_positionx(wireFloat(position.x));
    request.set_positiony(wireFloat(position.y));
    request.set_positionz(wireFloat(position.z));
    request.set_rotationx(wireFloat(rotation.x));
    request.set_rotationy(wireFloat(rotation.y));
    request.set_rotationz(wireFloat(rotation.z));
    request.set_clipsizex(wireFloat(clipSize.x));
    request.set_clipsizey(wireFloat(clipSize.y));
    request.set_clipsizez(wireFloat(clipSize.z));
    DataReply reply;
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + kCallDeadline);

    if (channel->GetState(true) != GRPC_CHANNEL_READY) return "RPC not connected";
    const grpc::Status status = stub->SendData(&context, request, &reply);
    if (status.ok()) return reply.result();
    writeLine("[Grpc] " + std::to_string(static_cast<int>(status.error_code())) + ": " + status.error_message() + "\n");
    return "RPC failed";
}

}  // namespace VantrelTransmit
}  // namespace Holvane
