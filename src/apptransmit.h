#pragma once
// What the application hands to a sensor's transmit client: the target and the block bytes.
#include "ofBufferObject.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Longest target a client is made for. A DNS name has at most 253 characters and a port five
// digits; the rest leaves room for gRPC's scheme and authority forms. A longer target names no
// host, and gRPC's resolver spends seconds on one of megabytes while the worker cannot stop.
constexpr size_t kMaxTransmitTargetLength = 512;

// "Host" + ":" + "Port". A host that is an IPv6 address ("::1", "fe80::1:2"), or one with a zone
// after a '%' ("fe80::1%eth0", "fe80::1%2": an interface name or number of letters, digits, '.',
// '-' and '_'), is put in brackets, since "::1:50051" names no address; every other host, gRPC's
// own target forms among them ("ipv4:127.0.0.1", "dns:///localhost"), is joined unchanged.
// Nothing when host, ':' and port are longer than kMaxTransmitTargetLength.
std::optional<std::string> transmitTarget(const std::string& host, const std::string& port);

// Copies the whole buffer into `bytes` through a read-only mapping. `bytes` ends up empty when the
// buffer is not allocated (size 0; nothing is mapped) or the mapping yields no pointer; returns
// whether the bytes were copied.
bool copyBlockBuffer(const ofBufferObject& buffer, std::vector<uint8_t>& bytes);
