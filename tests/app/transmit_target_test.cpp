// The transmit target made from "Host" and "Port".
#include "apptransmit.h"

#include <gtest/gtest.h>

namespace {

struct TargetCase {
    const char* host;
    const char* port;
    const char* target;
};

TEST(TransmitTarget, BracketsOnlyABareIPv6Host) {
    const TargetCase cases[] = {
        {"127.0.0.1", "50051", "127.0.0.1:50051"},
        {"localhost", "50051", "localhost:50051"},
        {"::1", "50051", "[::1]:50051"},
        {"fe80::1:2", "7", "[fe80::1:2]:7"},
        {"[::1]", "50051", "[::1]:50051"},  // already bracketed: unchanged
        {"", "50051", ":50051"},            // joined as before, checked by the channel
        {"127.0.0.1", "", "127.0.0.1:"},
    };
    for (const auto& c : cases) EXPECT_EQ(transmitTarget(c.host, c.port), c.target) << c.host;
}

}  // namespace
