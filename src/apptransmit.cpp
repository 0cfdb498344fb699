#include "apptransmit.h"

#include <arpa/inet.h>

#include <algorithm>

namespace {

bool isIPv6Address(const std::string& text) {
    in6_addr address;
    return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// An interface name or number, as it follows the '%' of a zoned address.
bool isZone(const std::string& zone) {
    return !zone.empty() && std::all_of(zone.begin(), zone.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_';
    });
}

// inet_pton refuses a zone, so the address before the first '%' is parsed alone.
bool isIPv6Host(const std::string& host) {
    const size_t percent = host.find('%');
    if (percent == std::string::npos) return isIPv6Address(host);
    return isIPv6Address(host.substr(0, percent)) && isZone(host.substr(percent + 1));
}

}  // namespace

std::optional<std::string> transmitTarget(const std::string& host, const std::string& port) {
    // Measured before anything is joined: a refused host may be megabytes long.
    if (host.size() + 1 + port.size() > kMaxTransmitTargetLength) return std::nullopt;
    return (isIPv6Host(host) ? "[" + host + "]" : host) + ":" + port;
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
