/*
 * Asks the porter at another address what answers there, and times the host being visited. RPing
 * and GetVI turn away the own address first, then share Inquire, which opens a short connection of
 * its own and hands back a complete reply or nothing. RPing reads just the first byte of that
 * reply; GetVI also cuts two text fields out of it. PingHost takes another path: it sends a frame
 * from CreateMGBuf over the standing visit connection and waits there. These three block the
 * caller while they wait.
 */
#include "net/Inquiry.h"

#include <cstring>
#include <memory>
#include <optional>

#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/text/TextTools.h"
#include "net/MGBuild.h"
#include "net/OwnAddress.h"
#include "net/Porter.h"
#include "net/TimedSock.h"
#include "net/VisSock.h"
#include "net/wire/PeerWire.h"
#include "platform/threads/Clock.h"
#include "scene/SceneEnter.h"

namespace {

// The log is fetched anew for each trace; while there is none the trace is dropped, and the shared
// pointer holds the log through the write.
template <class... Args>
void NetTrace(const char* pszFormat, Args... args) {
    if (std::shared_ptr<CLogFile> pLog = NetLogFile()) pLog->WriteF(pszFormat, args...);
}

// The edition letter, version and build date of HouseInfoReply.
constexpr size_t kReplyVersion = 2, kVersionChars = 6, kReplyBuildDate = 62, kBuildDateChars = 11;

bool IsOwnAddress(uint32_t dwAddress) {
    return dwAddress == OwnAddress() || dwAddress == LoopbackAddress();
}

// One inquiry: connect, send HMG_INQUIRE, read the reply; the traces under the prefix.
std::optional<HouseInfoReply> Inquire(const char* pszWho, uint32_t dwAddress, int nTimeOut,
                                      bool bBusy, const std::string& strBusy) {
    platform::CSocket sock(platform::ESocketType::Stream);
    if (!sock.IsValid()) return std::nullopt;
    std::shared_ptr<IShellPort> pShell = ShellPort();
    // BeginBusy may decline, so its result is kept: EndBusy below must run just for a display that
    // was begun here.
    const bool bStarted = bBusy && pShell->BeginBusy(strBusy);
    sock.SetNoDelay(true);
    const std::string strAddress = platform::AddressToDotted(dwAddress);
    const char* psz = strAddress.c_str();
    std::optional<HouseInfoReply> reply;
    NetTrace("%s to %s: contacting\n", pszWho, psz);
    // Connect, send and receive each get the full nTimeOut, so one inquiry can take about three
    // times that value.
    if (TimedConnect(sock, MakeSockAddr(dwAddress, PorterPort()), nTimeOut, false)) {
        NetTrace("%s to %s: connected\n", pszWho, psz);
        PorterRequest request{};
        request[0] = HMG_INQUIRE;
        NetTrace("%s to %s: snd inq\n", pszWho, psz);
        uint32_t nError = 0;
        HouseInfoReply got{};
        // The answer is received into a local buffer and passed on only after both steps succeed,
        // so callers never parse a reply that broke off.
        if (TimedSend(sock, request.data(), request.size(), nTimeOut, &nError) &&
            TimedReceive(sock, got.data(), got.size(), nTimeOut, false)) {
            NetTrace("%s to %s: rcv resp\n", pszWho, psz);
            reply = got;
        }
    }
    if (bStarted) pShell->EndBusy();
    sock.Close();
    if (!reply) NetTrace("%s to %s: failed\n", pszWho, psz);
    return reply;
}

// A field may fill its width without a terminating zero, hence strnlen. The caller keeps nAt +
// nMax inside the reply: the build date ends at 62 + 11 = 73.
std::string Field(const HouseInfoReply& reply, size_t nAt, size_t nMax) {
    const char* p = reinterpret_cast<const char*>(reply.data()) + nAt;
    return std::string(p, strnlen(p, nMax));
}

}  // namespace

int RPing(uint32_t dwAddress, int nTimeOut, bool bBusy, bool bEmptyText) {
    // Gives the same 1 as edition 'V', so a caller cannot tell the two apart by the result.
    if (IsOwnAddress(dwAddress)) {
        NetTrace("SelfPing!\n");
        return 1;
    }
    const std::string strBusy =
        bEmptyText ? std::string() : LoadResourceString(kStrInquiryBusy).value_or("");
    const std::optional<HouseInfoReply> reply =
        Inquire("RPing", dwAddress, nTimeOut, bBusy, strBusy);
    if (!reply) return 0;
    switch ((*reply)[0]) {
        case 'V':
            return 1;
        case 'B':
            return 3;
        case 'C':
            return 4;
        case 'F':
            return 5;
        default:
            return 2;
    }
}

int GetVI(uint32_t dwAddress, std::string& strText, int nTimeOut, bool bBusy) {
    // Cleared before any check, so each failing return leaves the text empty.
    strText.clear();
    if (IsOwnAddress(dwAddress)) {
        NetTrace("GetVI from local rejected\n");
        return 0;
    }
    const std::optional<HouseInfoReply> reply = Inquire(
        "GetVI", dwAddress, nTimeOut, bBusy, LoadResourceString(kStrInquiryBusy).value_or(""));
    if (!reply) return 0;
    // The edition, the version and the build date as the porter writes them.
    strText = std::string(1, char((*reply)[0])) + ' ' +
              Field(*reply, kReplyVersion, kVersionChars) + ' ' +
              Field(*reply, kReplyBuildDate, kBuildDateChars);
    return 1;
}

int PingHost(int32_t& nAnswerMs) {
    // Stays -1 when no answer arrives. An answer that does not begin with 'P' still sets the time,
    // though the result is 0, so the return value decides.
    nAnswerMs = -1;
    CSceneLocation& loc = SceneLocation();
    std::shared_ptr<CVisSock> pSock = loc.pVisSock;
    if (!loc.bVisiting || !pSock) return 0;
    uint8_t* pBuf = SharedMGBuffer();
    if (!pBuf) return 0;
    const int nLength = CreateMGBuf({pBuf, kSharedMGCapacity}, wire::MG_PING, CMgNoFields{});
    if (nLength <= 0) return 0;
    // The clock starts after the frame is built but before it is sent, so the time covers sending
    // as well as the wait.
    const uint64_t nStart = platform::TickCount64();
    if (!pSock->SendMsg(pBuf, size_t(nLength))) return 0;
    // Read past the receiver: the read notice it raises finds nothing later.
    std::array<uint8_t, kPingAckSize> ack{};
    if (!TimedReceive(pSock->Socket(), ack.data(), ack.size(), kPingHostTimeOut, false)) return 0;
    nAnswerMs = int32_t(platform::TickCount64() - nStart);
    return ack[0] == 'P' ? 1 : 0;
}

int QueryRemHouseInfo(std::array<std::string, 5>& texts) {
    for (std::string& s : texts) s.clear();
    return 0;
}
int QueryRemHomepageInfo(std::string& strText) {
    strText.clear();
    return 0;
}
int QueryRemEmailAddress(std::string& strText) {
    strText.clear();
    return 0;
}
int QueryRemOwnerName(std::string& strText) {
    strText.clear();
    return 0;
}
