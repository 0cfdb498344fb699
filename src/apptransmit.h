#pragma once
// What the application hands to a sensor's transmit client: the target and the block bytes.
#include "ofBufferObject.h"

#include <cstdint>
#include <string>
#include <vector>

// "Host" + ":" + "Port". A host holding a ':' without brackets (an IPv6 address such as "::1")
// is put in brackets, since "::1:50051" names no address; every other host is joined unchanged.
std::string transmitTarget(const std::string& host, const std::string& port);

// Copies the whole buffer into `bytes` through a read-only mapping. `bytes` ends up empty when the
// buffer is not allocated (size 0; nothing is mapped) or the mapping yields no pointer; returns
// whether the bytes were copied.
bool copyBlockBuffer(const ofBufferObject& buffer, std::vector<uint8_t>& bytes);
