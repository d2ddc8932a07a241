// The connection state decided from routing tables as the kernel writes them: a default route on
// an interface that is up counts, loopback and routes that are down or not default do not.
#include "platform/net/Connection.h"

#include <gtest/gtest.h>

namespace {

// Feeds made-up routing tables to ConnectionStateFrom and checks whether it reports a connection.
// Each case gives the IPv4 table, the IPv6 table and the names of the interfaces that are up, so
// the result doesn't depend on the machine. One last test asks for the machine's real state and
// checks only that flags and answer agree.
constexpr char kHeader[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// Puts the heading line first, as the kernel's table has it. V4("") is a table with no routes,
// unlike the empty string of the "nothing to read" case.
std::string V4(const char* pszRows) { return std::string(kHeader) + pszRows; }

TEST(Connection, ADefaultRouteOnAnInterfaceThatIsUpConnects) {
    struct Case {
        const char* pszName;
        std::string v4;
        std::string v6;
        std::set<std::string> up;
        bool bConnected;
    };
    // A default route has destination and mask zero, or prefix length 00 in the IPv6 rows; 40
    // there is hex for a 64-bit prefix. In the IPv4 flags the value 1 means up and 2 means
    // gateway, so 0003 counts and 0002 doesn't.
    const Case cases[] = {
        {"IPv4 default route on eth0",
         V4("eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
            "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"),
         "", {"eth0"}, true},
        {"only a local network route",
         V4("eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"), "", {"eth0"},
         false},
        {"the default route's interface is down",
         V4("eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"), "", {"wlan0"},
         false},
        {"a default route that is not up",
         V4("eth0\t00000000\t0100A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n"), "", {"eth0"},
         false},
        {"loopback is never counted",
         V4("lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"), "", {}, false},
        {"IPv6 default route",
         V4(""),
         "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
         "fe800000000000000000000000000001 00000400 00000001 00000000 00000003 eth1\n",
         {"eth1"}, true},
        {"IPv6 route to one prefix only",
         V4(""),
         "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
         "00000000000000000000000000000000 00000100 00000001 00000000 00000001 eth1\n",
         {"eth1"}, false},
        {"nothing to read", "", "", {"eth0"}, false},
        {"a cut line", V4("eth0\t00000000\n"), "00 00\n", {"eth0"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        platform::CConnectionState state = platform::ConnectionStateFrom(c.v4, c.v6, c.up);
        EXPECT_EQ(state.m_bConnected, c.bConnected);
        EXPECT_EQ(state.m_nFlags, c.bConnected ? platform::kConnectionLan : 0u);
    }
}

// The host's own state is one of the two answers, whatever the machine has.
TEST(Connection, TheHostsStateIsConsistent) {
    platform::CConnectionState state = platform::InternetConnectionState();
    EXPECT_EQ(state.m_nFlags, state.m_bConnected ? platform::kConnectionLan : 0u);
}

}  // namespace
