#pragma once

// Whether the host is connected to the Internet, as its interfaces and routes show it. There is
// no dial-up here: asking to connect does nothing, and a connection always goes through a
// local network.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace platform {

// The flag of a connection through a local network.
inline constexpr uint32_t kConnectionLan = 0x02;

struct CConnectionState {
    bool m_bConnected = false;
    uint32_t m_nFlags = 0;  // kConnectionLan while connected
};

// An interface other than loopback that is up and carries a default route (IPv4 or IPv6)
// counts as a connection.
CConnectionState InternetConnectionState();

// The same decision from the kernel's routing tables as text (the IPv4 table with its header
// line, the IPv6 table without one) and the names of the interfaces that are up, loopback left
// out.
CConnectionState ConnectionStateFrom(std::string_view ipv4Routes, std::string_view ipv6Routes,
                                     const std::set<std::string>& upInterfaces);

}  // namespace platform
