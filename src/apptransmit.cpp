#include "apptransmit.h"

#include <arpa/inet.h>

std::optional<std::string> transmitTarget(const std::string& host, const std::string& port) {
    // Measured before anything is joined: a refused host may be megabytes long.
    if (host.size() + 1 + port.size() > kMaxTransmitTargetLength) return std::nullopt;
    in6_addr address;
    const bool ipv6 = inet_pton(AF_INET6, host.c_str(), &address) == 1;
    return (ipv6 ? "[" + host + "]" : host) + ":" + port;
}

bool copyBlockBuffer(const ofBufferObject& buffer, std::vector<uint8_t>& bytes) {
    bytes.clear();
    const auto size = static_cast<size_t>(buffer.size());
    if (size == 0) return false;
    const auto* mapped = buffer.map<const uint8_t>(GL_READ_ONLY);
    if (!mapped) return false;
    bytes.assign(mapped, mapped + size);
    buffer.unmap();
    return true;
}
