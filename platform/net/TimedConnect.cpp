/*
 * Connects with a time limit while the caller stays responsive: the connection is started
 * non-blocking and then awaited in short slices, with the caller's pump and abort test run between
 * them. An abort can also come through a process-wide flag. The probe builds on this to learn
 * which local address reaches a host.
 */
#include "platform/net/TimedConnect.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/net/HostLookup.h"

namespace platform {
namespace {

// Short enough that a pump between slices keeps the windows responsive.
constexpr int kSliceMs = 50;

std::atomic<bool> g_bAbort{false};

}  // namespace

void RequestConnectAbort() { g_bAbort.store(true); }
bool ConnectAbortRequested() { return g_bAbort.load(); }

uint32_t ResolveHostAddress(const std::string& strHost) {
    uint32_t nAddress = kNoAddress;
    if (ParseDottedAddress(strHost, nAddress)) return nAddress;
    if (strHost.empty()) {
        SetLastSocketError(kHostNotFound);
        return kNoAddress;
    }
    CHostAnswer answer = HostByName(strHost);
    if (answer.nError || answer.entry.addresses.empty()) return kNoAddress;
    return answer.entry.addresses.front();
}

bool TimedConnect(CSocket& sock, uint32_t nAddress, uint16_t nPort, const CConnectWait& wait) {
    // Drops a request left from before, so only one made during this attempt counts.
    g_bAbort.store(false);
    if (!sock.IsValid() || !sock.SetNonBlocking(true)) return false;
    if (sock.Connect(nAddress, nPort)) return true;
    if (LastSocketError() != kSockWouldBlock) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait.nTimeoutMs);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) {
            SetLastSocketError(kSockTimedOut);
            return false;
        }
        const int nLeft =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count());
        // A rest below 1 ms counts as 0 and would poll without waiting, so at least 1 is used. A
        // limit of 120 ms gives slices of about 50, 50 and 20.
        const int nReady = sock.WaitWritable(std::min(kSliceMs, std::max(nLeft, 1)));
        if (nReady > 0) return sock.PendingError() == 0;
        if (nReady < 0) return false;
        if (wait.fnPump) wait.fnPump();
        // Tested after the pump, so an abort requested inside it ends the attempt in the same
        // round.
        if (g_bAbort.load() || (wait.fnAbort && wait.fnAbort())) {
            g_bAbort.store(false);
            SetLastSocketError(kSockInterrupted);
            return false;
        }
    }
}

bool ProbeLocalAddress(const std::string& strHost, uint16_t nPort, const CConnectWait& wait,
                       uint32_t& nLocal) {
    const uint32_t nAddress = ResolveHostAddress(strHost);
    if (nAddress == kNoAddress) return false;
    CSocket sock(ESocketType::Stream);
    if (!TimedConnect(sock, nAddress, nPort, wait)) return false;
    CSockAddr local;
    if (!sock.LocalAddress(local)) return false;
    // The system picks the local address when connecting, so it is read only afterwards.
    nLocal = local.nAddress;
    return true;
}

}  // namespace platform
