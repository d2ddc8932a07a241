#pragma once

// A blocking TCP connect for the main thread: the wait runs in short slices, between which the
// caller's message pump keeps the windows alive and an abort check (the user's Esc) may end it.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/net/Socket.h"

namespace platform {

struct CConnectWait {
    int nTimeoutMs = 30000;
    // Called between slices of the wait; may be empty.
    std::function<void()> fnPump;
    // Asked between slices; true gives up. May be empty.
    std::function<bool()> fnAbort;
};

// The main loop's Esc: a timed connect under way gives up at its next slice. Each connect
// clears the request when it starts.
void RequestConnectAbort();
bool ConnectAbortRequested();

// Resolves the host (a dotted address is used as it is, else an IPv4 lookup); kNoAddress when
// it cannot be resolved (the socket error left as the last one).
uint32_t ResolveHostAddress(const std::string& strHost);

// Connects the socket (made non-blocking) to the address and port within the wait; true when
// connected. A time-out leaves kSockTimedOut, an abort kSockInterrupted as the last error.
bool TimedConnect(CSocket& sock, uint32_t nAddress, uint16_t nPort, const CConnectWait& wait);

// The local IPv4 address under which this machine reaches the host: resolve, connect within the
// wait, read the socket's own address, close. False when any step fails.
bool ProbeLocalAddress(const std::string& strHost, uint16_t nPort, const CConnectWait& wait,
                       uint32_t& nLocal);

}  // namespace platform
