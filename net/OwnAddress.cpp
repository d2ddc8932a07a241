/*
 * Keeps the own address and the bind address in two atomics, which can be read on any thread
 * without a lock. Changes to the own address go through Adopt, so the owner actor follows.
 * RefreshOwnerIA tries its sources in order and stops at the first that gives an address, but
 * leaves a known address alone, so one from the setting or the log-in is kept. The last functions
 * turn names and dotted texts into socket addresses and host entries.
 */
#include "net/OwnAddress.h"

#include <atomic>
#include <memory>
#include <vector>

#include "actors/world/Actor.h"
#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
#include "base/ports/ShellPort.h"
#include "net/HostSearch.h"
#include "platform/web/WebRequest.h"
#include "spaces/SpaceMan.h"

namespace {

std::atomic<uint32_t> g_dwOwnAddress{platform::MakeAddress(127, 0, 0, 1)};
std::atomic<uint32_t> g_dwBind{platform::kAnyAddress};

template <typename... Args>
void NetTrace(const char* pszFormat, Args... args) {
    if (std::shared_ptr<CLogFile> pLog = NetLogFile()) pLog->WriteF(pszFormat, args...);
}

void Adopt(uint32_t dwAddress) {
    // Relaxed order is enough, as no other data is published through this value.
    g_dwOwnAddress.store(dwAddress, std::memory_order_relaxed);
    if (CActor* pOwner = OwnerActor()) pOwner->m_dwIPAddr = dwAddress;
}

// The first visit connection of the space manager, in the order they were registered, whose
// local address can be read. The manager gives it in host order.
std::optional<uint32_t> FirstVisitorLocalAddress() {
    const CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return std::nullopt;
    const uint32_t dwHostOrder = pMan->FirstLocalAddress();
    if (dwHostOrder == 0) return std::nullopt;
    // The bytes are taken from the top: 0x7F000001 becomes 127, 0, 0, 1, which MakeAddress joins
    // in network order.
    return platform::MakeAddress(uint8_t(dwHostOrder >> 24), uint8_t(dwHostOrder >> 16),
                                 uint8_t(dwHostOrder >> 8), uint8_t(dwHostOrder));
}

// The host's own addresses: the first unless the user picks another.
uint32_t FromHostAddresses() {
    const std::string strHost = platform::HostName();
    if (strHost.empty()) {
        NetTrace("RefreshOwnerIA failed: %d\n", int(platform::kSockInvalid));
        return LoopbackAddress();
    }
    platform::CHostAnswer answer = platform::HostByName(strHost);
    if (answer.nError != 0 || answer.entry.addresses.empty()) {
        // A lookup that succeeds without giving an address has no error number, so kHostNoData is
        // logged for it.
        NetTrace("RefreshOwnerIA failed: %d\n",
                 int(answer.nError ? answer.nError : platform::kHostNoData));
        return LoopbackAddress();
    }
    const std::vector<uint32_t>& addresses = answer.entry.addresses;
    if (addresses.size() == 1) return addresses.front();
    std::optional<size_t> chosen = ShellPort()->AddressChoiceDlg(addresses);
    // A choice that was not made or lies outside the list, such as 2 with two addresses, falls
    // back to the first.
    return chosen && *chosen < addresses.size() ? addresses[*chosen] : addresses.front();
}

}  // namespace

uint32_t LoopbackAddress() { return platform::MakeAddress(127, 0, 0, 1); }

uint32_t OwnAddress() { return g_dwOwnAddress.load(std::memory_order_relaxed); }

void SetOwnAddress(uint32_t dwAddress) { Adopt(dwAddress); }

bool OwnAddressKnown() {
    const uint32_t dw = OwnAddress();
    return dw != 0 && dw != platform::kNoAddress && dw != LoopbackAddress();
}

void RefreshOwnerIA(const platform::CSocket* pSock) {
    if (OwnAddressKnown()) return;
    // A local address of 0 is the any address of a socket not bound to a particular one; it tells
    // nothing, so the search goes on.
    if (platform::CSockAddr local; pSock && pSock->LocalAddress(local) && local.nAddress != 0) {
        Adopt(local.nAddress);
        NetTrace("RefreshOwnerIA to %s from %x\n",
                 platform::AddressToDotted(local.nAddress).c_str(), unsigned(pSock->Descriptor()));
        return;
    }
    try {
        if (std::optional<uint32_t> dwVisitor = FirstVisitorLocalAddress()) {
            Adopt(*dwVisitor);
            NetTrace("RefreshOwnerIA to %s\n", platform::AddressToDotted(*dwVisitor).c_str());
            return;
        }
    } catch (...) {
        // An exception here counts as no visitor: it is logged and the host's own addresses are
        // tried next.
        DebugLogText("C RefreshOwnerIA\n");
    }
    // This may adopt the loopback address again. OwnAddressKnown then stays false, and the next
    // call searches anew.
    Adopt(FromHostAddresses());
}

void ReadOwnAddressSetting() {
    // Reset first, so an empty or refused setting leaves the sockets binding to any address. The
    // own address is not touched in those cases.
    g_dwBind = platform::kAnyAddress;
    const std::string strText = RegGetProductString("Communication", "OwnAddress", "");
    if (strText.empty()) return;
    uint32_t dwAddress = 0;
    if (!platform::ParseDottedAddress(strText.c_str(), dwAddress) || dwAddress == 0 ||
        dwAddress == platform::kNoAddress || dwAddress == LoopbackAddress()) {
        NetTrace("W OwnAddress %s\n", strText.c_str());
        return;
    }
    g_dwBind = dwAddress;
    Adopt(dwAddress);
}

uint32_t BindAddress() { return g_dwBind.load(std::memory_order_relaxed); }

void ResetBindAddress() { g_dwBind = platform::kAnyAddress; }

platform::CSockAddr MakeSockAddr(uint32_t dwAddress, uint16_t nPort) {
    return platform::CSockAddr{dwAddress, nPort};
}

std::optional<platform::CSockAddr> MakeSockAddrByName(const char* pszName, uint16_t nPort,
                                                      bool /*bDialog*/) {
    if (!pszName) return MakeSockAddr(platform::kNoAddress, nPort);
    if (uint32_t dw = 0; platform::ParseDottedAddress(pszName, dw)) return MakeSockAddr(dw, nPort);
    const uint32_t dw = ResolveHostName(pszName, 0, false);
    if (dw == NoAddress) {
        platform::SetLastSocketError(platform::kSockInvalid);
        return std::nullopt;
    }
    return MakeSockAddr(dw, nPort);
}

std::optional<platform::CHostEntry> HostByName(const std::string& strName) {
    platform::CHostAnswer answer = platform::HostByName(strName);
    if (answer.nError != 0) return std::nullopt;
    return answer.entry;
}
