#pragma once

// The porter: the TCP listener on the porter port that admits other users' clients. Each
// accepted connection gets a dispatch thread of its own, which reads one 264-byte request and
// serves it by its first byte: house information with an optional notice from the community
// server, a telegram, the owner's description, or the visitor count of a space. At most
// kMaxDispatchThreads run at once, one per peer address; PorterExit shuts their connections
// down and waits for them, bounded by "TimeOut". Traces go to the network log.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/math/CalendarTime.h"
#include "platform/net/Socket.h"

// Request kinds (the request's first byte).
inline constexpr uint8_t HMG_INQUIRE = 1;
inline constexpr uint8_t HMG_TELEGRAM = 2;
inline constexpr uint8_t HMG_OWNER = 4;
inline constexpr uint8_t HMG_PEEK = 5;

inline constexpr size_t kPorterRequestSize = 264;
inline constexpr size_t kHouseInfoReplySize = 332;
inline constexpr size_t kPeekReplySize = 8;
// The listener's accept notice to the main frame.
inline constexpr uint32_t kMsgPorterAccept = 1235;
// Dispatch threads that may run at once; a further connection is closed at accept.
inline constexpr size_t kMaxDispatchThreads = 64;
// The log window's entry kind of notices and telegrams.
inline constexpr int32_t kPorterLogKind = 9;

using PorterRequest = std::array<uint8_t, kPorterRequestSize>;
using HouseInfoReply = std::array<uint8_t, kHouseInfoReplySize>;

// Starts the listener (main thread, once): 1 when it listens, 0 when it cannot start.
int PorterInit();
// Closes the listener, shuts the dispatch threads' connections down and waits for them at most
// "TimeOut" ms, running the main queue meanwhile (a thread may wait for the main thread). 1.
int PorterExit();
// The accept notice (main thread): one connection accepted and handed to a dispatch thread.
// 1, or 0 when the connection was refused or the accept failed.
int PorterThd();

// The porter port in host order; PorterInit reads "Q7Port" only while it is 0.
uint16_t PorterPort();
void SetPorterPort(uint16_t nPort);
// The community server's address (network order) as the log-in command gives it; notices and
// telegrams are shown only from there.
uint32_t CommunityServerAddress();
void SetCommunityServerAddress(uint32_t dwAddress);
// "EntryBeep" as PorterInit read it.
bool PorterEntryBeep();
// The entry handshakes running now; the visitor counts add it to the visitors present.
std::atomic<int32_t>& EntriesInProgress();
// Serialises the refresh of the description copies that dispatch threads send.
std::recursive_mutex& PorterCriticalSection();
// Dispatch threads that have not ended; whether one serves the address now.
size_t DispatchThreadCount();
bool PorterServesAddress(uint32_t dwAddress);

// One accepted connection: the exit may shut it down from the main thread while its dispatch
// thread uses it, so the close and the shutdown go under its lock.
class CPorterConnection {
public:
    explicit CPorterConnection(platform::CSocket sock) : m_sock(std::move(sock)) {}
    CPorterConnection(const CPorterConnection&) = delete;
    CPorterConnection& operator=(const CPorterConnection&) = delete;
    // Used by the serving thread only.
    platform::CSocket& Socket() { return m_sock; }
    void Close();
    // Ends a wait of the serving thread on the connection; nothing once it is closed.
    void Shutdown();
    // Hands the socket over to a new owner; the connection is closed afterwards.
    platform::CSocket Release();

private:
    std::mutex m_lock;
    platform::CSocket m_sock;
};

// Serves one complete request from the peer address (network order) and closes the connection.
// 1 for a known kind, 0 for any other.
int ServePorterRequest(CPorterConnection& conn, uint32_t dwPeer, const PorterRequest& request);
// The request kinds (first bytes) that ServePorterRequest serves, in the porter's table order.
std::vector<uint8_t> PorterRequestKinds();

// The house information: edition 'C', the language mark, the first six characters of the
// version text, the local time, the zero GUID text and the build date ("Mmm dd yyyy").
HouseInfoReply MakeHouseInfoReply(bool bGerman, std::string_view strVersion, const SYSTEMTIME& now,
                                  std::string_view strBuildDate);

// A text of the request from the offset: up to its zero, or to the request's end.
std::string_view PorterRequestText(const PorterRequest& request, size_t nOffset);
