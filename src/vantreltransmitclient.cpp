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

// A status message or error text may hold line breaks or other control characters; written as
// spaces they keep every failure on exactly one console line.
std::string singleLine(std::string text) {
    for (char& c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = ' ';
    }
    return text;
}

// Writes one console line ("[Grpc] " and the text, control characters as spaces) in a single write,
// after whatever stdout still buffers, while holding stdout's lock, so that no other output of the
// process lands inside it.
void writeLine(const std::string& text) {
    const std::string line = "[Grpc] " + singleLine(text) + "\n";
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

// The generated pointer-and-length setter goes through a temporary string: assigning in place
// copies the bytes once and keeps the field's storage.
void assignBytes(std::string* to, const std::vector<uint8_t>& from) {
    to->assign(reinterpret_cast<const char*>(from.data()), from.size());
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
        writeLine(std::string("cannot start the transmit thread: ") + e.what());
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
    TransmitEntry& entry = slot->back();
    copyInto(entry.depthHighData, depthHighData);
    copyInto(entry.velocityData, velocityData);
    entry.position = position;
    entry.rotation = rotation;
    entry.clipSize = clipSize;
    slot->publish();
}

size_t Client::slotCount() {
    std::lock_guard<std::mutex> lock(slotsMutex);
    return slots.size();
}

bool Client::hasWaiting(const std::string& serial) {
    std::lock_guard<std::mutex> lock(slotsMutex);
    const auto found = slots.find(serial);
    return found != slots.end() && found->second->hasNew();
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
            if (!slot->consume()) continue;
            const TransmitEntry& entry = slot->front();
            sendData(serial, entry.depthHighData, entry.velocityData, entry.position, entry.rotation, entry.clipSize);
            sent = true;
        }
        // A pass that dropped its items because the channel is not ready rests as well: the next
        // items can go out only once the connection is made, and resting on the channel makes it.
        if (running && (!sent || channel->GetState(false) != GRPC_CHANNEL_READY)) rest();
    } while (running);
}

void Client::rest() {
    const auto until = std::chrono::system_clock::now() + kIdleWait;
    const grpc_connectivity_state state = channel->GetState(false);
    if (state == GRPC_CHANNEL_READY || state == GRPC_CHANNEL_SHUTDOWN) {
        std::this_thread::sleep_until(until);
        return;
    }
    // The library moves a connection on (its handshake, the reconnect after a backoff) only while
    // some thread polls for it; otherwise its background poller does, every few seconds. Waiting
    // here for the next state polls, and returns as soon as the state changes.
    channel->WaitForStateChange(state, until);
}

std::string Client::sendData(const std::string& name, const std::vector<uint8_t>& depthHighData,
                             const std::vector<uint8_t>& velocityData, const ofVec3f& position,
                             const ofVec3f& rotation, const ofVec3f& clipSize) {
    // Asked first, so that an item dropped for an unready channel costs no copy.
    if (channel->GetState(true) != GRPC_CHANNEL_READY) return "RPC not connected";

    request.set_name(name);
    assignBytes(request.mutable_depthhighdata(), depthHighData);
    // depthLowData and information stay empty, so they are not sent.
    assignBytes(request.mutable_velocitydata(), velocityData);
    request.set_positionx(wireFloat(position.x));
    request.set_positiony(wireFloat(position.y));
    request.set_positionz(wireFloat(position.z));
    request.set_rotationx(wireFloat(rotation.x));
    request.set_rotationy(wireFloat(rotation.y));
    request.set_rotationz(wireFloat(rotation.z));
    request.set_clipsizex(wireFloat(clipSize.x));
    request.set_clipsizey(wireFloat(clipSize.y));
    request.set_clipsizez(wireFloat(clipSize.z));
    reply.Clear();
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + kCallDeadline);

    const grpc::Status status = stub->SendData(&context, request, &reply);
    if (status.ok()) return reply.result();
    writeLine(std::to_string(static_cast<int>(status.error_code())) + ": " + status.error_message());
    return "RPC failed";
}

}  // namespace VantrelTransmit
}  // namespace Holvane
