/*
 * Decides whether the host is online by looking for a default route on an interface that is up and
 * not loopback. InternetConnectionState gathers the kernel's tables and the interface names, and
 * ConnectionStateFrom judges them as plain text, so the decision can be run on made-up tables.
 * Whatever cannot be read counts as absent and leads towards "not connected".
 */
#include "platform/net/Connection.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace platform {

namespace {

constexpr unsigned long kRouteUp = 0x1;  // RTF_UP

std::vector<std::string> Fields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    return fields;
}

// Compares text, not a number: an IPv6 address has 32 hex digits, too many for unsigned long. An
// empty field is not zero.
bool HexIsZero(const std::string& s) {
    return !s.empty() && s.find_first_not_of('0') == std::string::npos;
}

// Unreadable or overflowing text gives 0, which has no kRouteUp bit, so such a route is passed
// over.
unsigned long HexValue(const std::string& s) {
    try {
        return std::stoul(s, nullptr, 16);
    } catch (...) {
        return 0;
    }
}

// "Iface Destination Gateway Flags RefCnt Use Metric Mask ...": destination and mask zero.
bool Ipv4DefaultRoute(std::string_view table, const std::set<std::string>& up) {
    std::istringstream in{std::string(table)};
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::vector<std::string> f = Fields(line);
        if (f.size() < 8 || !up.count(f[0])) continue;
        if (HexIsZero(f[1]) && HexIsZero(f[7]) && (HexValue(f[3]) & kRouteUp)) return true;
    }
    return false;
}

// "destination prefix-length source source-length next-hop metric refcnt use flags iface".
bool Ipv6DefaultRoute(std::string_view table, const std::set<std::string>& up) {
    std::istringstream in{std::string(table)};
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f = Fields(line);
        // The interface is the last column here, and a default entry on loopback fails because
        // that name is not in the set.
        if (f.size() < 10 || !up.count(f[9])) continue;
        if (HexIsZero(f[0]) && HexIsZero(f[1]) && (HexValue(f[8]) & kRouteUp)) return true;
    }
    return false;
}

// A file that does not open gives empty text, so a host without IPv6 simply has no IPv6 route.
std::string ReadAll(const char* pszPath) {
    std::ifstream in(pszPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> UpInterfaces() {
    std::set<std::string> names;
    ifaddrs* pList = nullptr;
    if (getifaddrs(&pList) != 0) return names;
    // The list can hold an interface once for each address; the set keeps its name once.
    for (ifaddrs* p = pList; p; p = p->ifa_next)
        if ((p->ifa_flags & IFF_UP) && !(p->ifa_flags & IFF_LOOPBACK)) names.insert(p->ifa_name);
    freeifaddrs(pList);
    return names;
}

}  // namespace

CConnectionState ConnectionStateFrom(std::string_view ipv4Routes, std::string_view ipv6Routes,
                                     const std::set<std::string>& upInterfaces) {
    if (!Ipv4DefaultRoute(ipv4Routes, upInterfaces) &&
        !Ipv6DefaultRoute(ipv6Routes, upInterfaces))
        return {};
    return {true, kConnectionLan};
}

CConnectionState InternetConnectionState() {
    return ConnectionStateFrom(ReadAll("/proc/net/route"), ReadAll("/proc/net/ipv6_route"),
                               UpInterfaces());
}

}  // namespace platform
