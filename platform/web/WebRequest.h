#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// HTTP requests of the program, on libcurl. Texts are the program's 1252; the URL becomes
// UTF-8 for the host, the body comes back as the server's bytes.
namespace platform {

struct CWebAnswer {
    // False when the URL is not an http:// URL curl can read: nothing was sent.
    bool m_bSent = false;
    // The HTTP status, or 0 when no answer came (no connection, time-out).
    long m_nStatus = 0;
    // At most the bytes asked for, from the start of the body.
    std::string m_strBody;
};

// Connect and stall limits, as the desktop platform's web client had them: no worker waits on
// a silent server for ever.
inline constexpr long kWebConnectTimeoutSeconds = 60;
inline constexpr long kWebStallSeconds = 30;

// A GET of an http:// URL (redirects followed within http) with the header lines given
// ("Name: value"), reading the body until nMaxBody bytes or its end.
CWebAnswer WebGet(const std::string& strUrl, const std::vector<std::string>& headers,
                  size_t nMaxBody);

// The machine's host name; empty when it cannot be read.
std::string HostName();

// The official name of an IPv4 address (network order, as inet_addr gives it) from the
// system's reverse lookup; empty when there is none.
std::string HostNameOfAddress(uint32_t nAddress);

}  // namespace platform
