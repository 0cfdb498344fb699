// The transmit target made from "Host" and "Port".
#include "apptransmit.h"

#include <gtest/gtest.h>

namespace {

struct TargetCase {
    std::string host;
    std::string port;
    std::optional<std::string> target;  // nothing: refused
};

TEST(TransmitTarget, BracketsOnlyAnIPv6AddressAndRefusesWhatNamesNoHost) {
    const std::string longest(kMaxTransmitTargetLength - 6, 'h');  // with ":50051", just at the bound
    const std::string zonedLongest = "::1%" + std::string(kMaxTransmitTargetLength - 10, 'l');  // the same
    const TargetCase cases[] = {
        {"127.0.0.1", "50051", "127.0.0.1:50051"},
        {"localhost", "50051", "localhost:50051"},
        {"::1", "50051", "[::1]:50051"},
        {"fe80::1:2", "7", "[fe80::1:2]:7"},
        {"::ffff:127.0.0.1", "50051", "[::ffff:127.0.0.1]:50051"},
        {"[::1]", "50051", "[::1]:50051"},  // already bracketed: unchanged
        {"[::1%lo]", "50051", "[::1%lo]:50051"},
        // A zone after the first '%': an interface name or number.
        {"::1%lo", "50051", "[::1%lo]:50051"},
        {"fe80::1%eth0", "50051", "[fe80::1%eth0]:50051"},
        {"fe80::1%1", "7", "[fe80::1%1]:7"},
        {"fe80::1%br-lan_0.10", "7", "[fe80::1%br-lan_0.10]:7"},
        {"::ffff:127.0.0.1%lo", "50051", "[::ffff:127.0.0.1%lo]:50051"},
        // No address before the first '%', or no interface name or number after it: joined as they are.
        {"::1%", "50051", "::1%:50051"},
        {"127.0.0.1%lo", "50051", "127.0.0.1%lo:50051"},
        {"%lo", "50051", "%lo:50051"},
        {"1:2:3%lo", "50051", "1:2:3%lo:50051"},
        {"::1%lo/x", "50051", "::1%lo/x:50051"},
        {"::1%a%b", "50051", "::1%a%b:50051"},
        {"::1%lo:2", "50051", "::1%lo:2:50051"},
        {"::1%lo ", "50051", "::1%lo :50051"},
        // gRPC's own target forms hold a ':' and are no address: joined as they are.
        {"ipv4:127.0.0.1", "50051", "ipv4:127.0.0.1:50051"},
        {"ipv6:[::1]", "50051", "ipv6:[::1]:50051"},
        {"dns:///localhost", "50051", "dns:///localhost:50051"},
        {"dns:localhost", "50051", "dns:localhost:50051"},
        {"1:2:3", "50051", "1:2:3:50051"},  // not an IPv6 address either
        {"", "50051", ":50051"},            // joined as before, checked by the channel
        {"127.0.0.1", "", "127.0.0.1:"},
        {longest, "50051", longest + ":50051"},
        {longest + "h", "50051", std::nullopt},
        // The bound holds for the host as written: the brackets come after it.
        {zonedLongest, "50051", "[" + zonedLongest + "]:50051"},
        {zonedLongest + "o", "50051", std::nullopt},
        {"127.0.0.1", std::string(kMaxTransmitTargetLength, '5'), std::nullopt},
        {std::string(1 << 20, 'h'), "50051", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transmitTarget(c.host, c.port), c.target) << c.host.substr(0, 40) << " (" << c.host.size() << ")";
    }
}

}  // namespace
