// The transmit target made from "Host" and "Port", and a transmit client made for one reaching a
// real server.
#include "apptransmit.h"
#include "transmit_test_server.h"
#include "vantreltransmitclient.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// Whether ::1 is on the loopback interface "lo": a socket can be bound to it.
bool hasIPv6Loopback() {
    if (if_nametoindex("lo") == 0) return false;
    const int s = socket(AF_INET6, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return bound;
}

// The zone has to survive gRPC's own parsing of the bracketed target, not only the joining.
TEST(TransmitTarget, AZonedLoopbackAddressReachesTheServer) {
    if (!hasIPv6Loopback()) GTEST_SKIP() << "no IPv6 loopback (::1 on lo) on this machine";
    transmittest::TestServer server(0, true, "[::1]");
    ASSERT_TRUE(server.isRunning());
    const std::optional<std::string> target = transmitTarget("::1%lo", std::to_string(server.port()));
    ASSERT_TRUE(target);
    Holvane::VantrelTransmit::Client client(*target);
    const std::vector<uint8_t> depth{1, 2, 3}, flow{4};
    ASSERT_TRUE(server.offerUntilCount(1, [&] { client.send("s", depth, flow, {}, {}, {}); }))
        << "no call reached [::1] through " << *target;
    client.stop();
    EXPECT_EQ(server.received().front().method, "/Holvane.VantrelTransmit.Resource/SendData");
}

}  // namespace
