#include "apptransmit.h"

std::string transmitTarget(const std::string& host, const std::string& port) {
    const bool bareIPv6 = host.find(':') != std::string::npos && host.find('[') == std::string::npos &&
                          host.find(']') == std::string::npos;
    return (bareIPv6 ? "[" + host + "]" : host) + ":" + port;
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
