// The porter's requests, served on the dispatch thread.
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorDescRecord.h"
#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/program/Version.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "net/Entry.h"
#include "net/EntryBlocks.h"
#include "net/OwnAddress.h"
#include "net/Porter.h"
#include "net/TimedSock.h"
#include "platform/crypto/Guid.h"
#include "script/runtime/AtomTable.h"
#include "spaces/QfSpace.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"

namespace {

// Takes its own reference to the log for the write; with no network log the call does nothing.
template <class... Args>
void NetTrace(const char* pszFormat, Args... args) {
    if (std::shared_ptr<CLogFile> pLog = NetLogFile()) pLog->WriteF(pszFormat, args...);
}

constexpr char kZeroGuidText[] = "{00000000-0000-0000-0000-000000000000}";
// Byte layout of the house information: edition at 0, language at 1, version at 2 to 7, eight
// 16-bit time fields at 8 to 23, the 38 characters of the GUID text at 24 to 61, the build date at
// 62 to 72. The rest up to 332 stays zero.
constexpr size_t kReplyVersion = 2, kVersionChars = 6, kReplyTime = 8, kReplyGuid = 24,
                 kReplyBuildDate = 62, kBuildDateChars = 11;
// Notice sounds of an inquiry: below this a beep type (0 none), then the two dialogs.
constexpr uint8_t kNoticeOwnedDialog = 254;
constexpr uint8_t kNoticeFreeDialog = 255;

// Low byte first whatever the host's order: the year 2024 is 0x07E8 and goes out as E8 07.
void Put16(uint8_t* p, uint16_t n) {
    p[0] = uint8_t(n);
    p[1] = uint8_t(n >> 8);
}
// Low byte first as well; the -1 of an unanswered peek becomes four bytes FF.
void Put32(uint8_t* p, uint32_t n) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(n >> (8 * i));
}

int TimeOut() { return UserSettings().m_nTimeOut; }

// Notices and telegrams come only from the community server, while a user is logged in and
// wants them.
bool ShowsServerTexts(uint32_t dwPeer) {
    return UserSettings().m_bTelegrams && ClientOnline() && dwPeer == CommunityServerAddress();
}

void ShowServerText(const std::string& strText) {
    std::shared_ptr<IShellPort> pShell = ShellPort();
    pShell->LogViewSendEntry(strText, 0, kPorterLogKind, 0);
    pShell->ShowPeerNotice(strText, 0);
}

// A zero in byte 1 marks a notice, byte 2 is its sound and the text starts at byte 3. Sound 0
// shows the text silently, 16 beeps with type 16 first, 254 and 255 open a dialog instead. The
// house information is sent whether or not a notice was shown.
void ServeInquiry(CPorterConnection& conn, uint32_t dwPeer, const std::string& strPeer,
                  const PorterRequest& request) {
    NetTrace("HMG_INQUIRE from %s\n", strPeer.c_str());
    if (request[1] == 0 && ShowsServerTexts(dwPeer)) {
        const std::string strText(PorterRequestText(request, 3));
        const uint8_t nSound = request[2];
        if (nSound < kNoticeOwnedDialog) {
            if (nSound != 0) ShellPort()->MessageBeep(nSound);
            ShowServerText(strText);
        } else {
            ShellPort()->ShowHTMLDialog(strText, nSound == kNoticeOwnedDialog);
        }
    }
    const HouseInfoReply reply =
        MakeHouseInfoReply(ShellPort()->GermanUI(), RegGetString("Settings", "VersionQF", "??????"),
                           TimeValueToCalendar(LocalTimeNow()), BuildDate());
    uint32_t nError = 0;
    if (TimedSend(conn.Socket(), reply.data(), reply.size(), TimeOut(), &nError))
        NetTrace("Porter: snd house info to %s\n", strPeer.c_str());
    else
        NetTrace("Porter: snd house info to %s failed %d\n", strPeer.c_str(), int(nError));
    conn.Close();
}

// The text starts right after the kind byte, so it has at most 263 characters. The peer gets no
// reply, just the close.
void ServeTelegram(CPorterConnection& conn, uint32_t dwPeer, const std::string& strPeer,
                   const PorterRequest& request) {
    NetTrace("HMG_TELEGRAM from %s\n", strPeer.c_str());
    if (ShowsServerTexts(dwPeer)) ShowServerText(std::string(PorterRequestText(request, 1)));
    conn.Close();
}

// Works on a copy, so that the address and state blob put in for the peer leave the shared
// description alone. Without an owner description the connection is closed with no reply.
void ServeOwner(CPorterConnection& conn, const std::string& strPeer) {
    NetTrace("HMG_OWNER from %s\n", strPeer.c_str());
    CActorDescRef pOwner = OwnerDescForPeer();
    if (!pOwner) {
        conn.Close();
        return;
    }
    CActorDesc copy;
    {
        // The lock covers the copying and ends before the sends, which may each last the whole
        // time-out and would hold up other threads at the lock.
        std::lock_guard lock(PorterCriticalSection());
        copy.CopyFrom(*pOwner);
        if (CActor* pActor = OwnerActor()) copy.SetStateBlob(pActor);
        copy.m_dwIPAddr = OwnAddress();
    }
    const ActorDescRecord record(copy);
    uint32_t nError = 0;
    platform::CSocket& sock = conn.Socket();
    if (TimedSend(sock, record.Bytes().data(), record.Bytes().size(), TimeOut(), &nError)) {
        NetTrace("Porter: snd owner desc\n");
        // The blob follows only when the fixed record went out completely and there is a blob;
        // each of the two sends has a time-out of its own.
        if (record.BlobLength() > 0 &&
            TimedSend(sock, record.Blob().data(), record.Blob().size(), TimeOut(), &nError))
            NetTrace("Porter: snd owner tpl info\n");
    }
    conn.Close();
}

// HMG_PEEK: the space is opened for a visitor to be counted, and the main frame closes it again.
void HandleNumVis(CPorterConnection& conn, const std::string& strPeer,
                  const PorterRequest& request) {
    NetTrace("HMG_PEEK from %s\n", strPeer.c_str());
    // Both values stay -1 if the space key is not found, there is no space manager or the space
    // does not open; the peer still gets that reply.
    int32_t anReply[2] = {-1, -1};
    // Declared outside the try so that a space opened before an exception is still posted for
    // closing at the end.
    CSpaceRecord* pSpace = nullptr;
    try {
        // The space's GUID is in bytes 1 to 16, after the kind byte.
        const platform::GUID guid =
            platform::GUID::FromBytes(std::span<const uint8_t, 16>(request.data() + 1, 16));
        CSpaceMan* pMan = TheSpaceMan();
        if (std::optional<CSpaceKeyRecord> record = ReadSpaceKey(guid); record && pMan) {
            pSpace = pMan->OpenSpace(Symbols.Add(record->m_strPath.c_str()), false);
            if (pSpace) {
                bool bOwnerPresent = false;
                int32_t nReservations = 0;
                const int32_t nVisitors = pMan->GetNrVisitorI(pSpace, bOwnerPresent, nReservations,
                                                              platform::kNoAddress, false);
                // Reserved places count as taken: 3 visitors and 1 reservation are reported as 4.
                anReply[0] = nVisitors + nReservations;
                anReply[1] = SpaceMaxVisitors(record->m_nFlags);
            }
        }
        uint8_t reply[kPeekReplySize];
        Put32(reply, uint32_t(anReply[0]));
        Put32(reply + 4, uint32_t(anReply[1]));
        uint32_t nError = 0;
        // The result is not needed, as the connection is closed next either way.
        TimedSend(conn.Socket(), reply, sizeof reply, TimeOut(), &nError);
    } catch (const std::exception&) {
        DebugLogText("C HandleNumVis\n");
    }
    conn.Close();
    if (pSpace) ShellPort()->PostCloseSpace(pSpace);
}

}  // namespace

// strnlen keeps the search inside the request: from offset 3 a text without a zero ends after 261
// characters. The view points into the request, so it must not outlive it; the services copy it
// into a string.
std::string_view PorterRequestText(const PorterRequest& request, size_t nOffset) {
    if (nOffset >= request.size()) return {};
    const char* p = reinterpret_cast<const char*>(request.data()) + nOffset;
    const size_t nMax = request.size() - nOffset;
    return std::string_view(p, strnlen(p, nMax));
}

HouseInfoReply MakeHouseInfoReply(bool bGerman, std::string_view strVersion, const SYSTEMTIME& now,
                                  std::string_view strBuildDate) {
    // Zeroed first, so a text shorter than its field is padded: the version "1.2.3" leaves byte 7
    // zero. One that fills its six bytes has no terminator, and the time follows directly.
    HouseInfoReply reply{};
    reply[0] = 'C';
    reply[1] = bGerman ? '1' : 0x01;
    std::memcpy(&reply[kReplyVersion], strVersion.data(),
                std::min(strVersion.size(), kVersionChars));
    // The order is that of the SYSTEMTIME members, with the day of the week before the day.
    const uint16_t anTime[8] = {now.wYear, now.wMonth,  now.wDayOfWeek, now.wDay,
                                now.wHour, now.wMinute, now.wSecond,    now.wMilliseconds};
    for (size_t i = 0; i < 8; ++i) Put16(&reply[kReplyTime + 2 * i], anTime[i]);
    // Copied without its terminating zero, since the build date starts at the next byte.
    std::memcpy(&reply[kReplyGuid], kZeroGuidText, sizeof kZeroGuidText - 1);
    std::memcpy(&reply[kReplyBuildDate], strBuildDate.data(),
                std::min(strBuildDate.size(), kBuildDateChars));
    return reply;
}

namespace {

void ServeEntry(CPorterConnection& conn, uint32_t dwPeer, const std::string& strPeer,
                const PorterRequest& request) {
    // The nickname is cut to kEntryNickMax because PorterRequestText may run on to the end of the
    // request. The temporary string lives until the call returns.
    NetTrace("HMG_ENTER_GUID from %s (%s)\n", strPeer.c_str(),
             std::string(PorterRequestText(request, kEntryNickAt).substr(0, kEntryNickMax))
                 .c_str());
    // Counted before the handshake starts and taken back on both ways out, or the counter would
    // stay too high after an exception. The exception goes on to DispatchThread, which closes the
    // connection; otherwise the connection is left to CBVisComingIn.
    ++EntriesInProgress();
    NetTrace("HMG_ENTER_GUID from %s starts\n", strPeer.c_str());
    try {
        CBVisComingIn(conn, dwPeer, request);
    } catch (...) {
        --EntriesInProgress();
        throw;
    }
    --EntriesInProgress();
    NetTrace("HMG_ENTER_GUID from %s ends\n", strPeer.c_str());
}

using PorterService = void (*)(CPorterConnection& conn, uint32_t dwPeer,
                               const std::string& strPeer, const PorterRequest& request);
// Pairs a first byte with its service. Services that need fewer arguments are wrapped in
// captureless lambdas, which convert to the plain function pointer.
struct CPorterKind {
    uint8_t nKind;
    PorterService pfnServe;
};

// Every kind the porter serves: the dispatch and PorterRequestKinds read this one table.
constexpr CPorterKind kPorterKinds[] = {
    {HMG_INQUIRE, ServeInquiry},
    {HMG_TELEGRAM, ServeTelegram},
    {HMG_OWNER, [](CPorterConnection& conn, uint32_t, const std::string& strPeer,
                   const PorterRequest&) { ServeOwner(conn, strPeer); }},
    {HMG_PEEK, [](CPorterConnection& conn, uint32_t, const std::string& strPeer,
                  const PorterRequest& request) { HandleNumVis(conn, strPeer, request); }},
    {HMG_ENTER_GUID, ServeEntry},
};

}  // namespace

std::vector<uint8_t> PorterRequestKinds() {
    std::vector<uint8_t> kinds;
    for (const CPorterKind& kind : kPorterKinds) kinds.push_back(kind.nKind);
    return kinds;
}

// Looks the first byte up in the table. An unknown kind is traced and the connection closed
// without a reply, so the peer does not wait for one.
int ServePorterRequest(CPorterConnection& conn, uint32_t dwPeer, const PorterRequest& request) {
    const std::string strPeer = platform::AddressToDotted(dwPeer);
    for (const CPorterKind& kind : kPorterKinds)
        if (kind.nKind == request[0]) {
            kind.pfnServe(conn, dwPeer, strPeer, request);
            return 1;
        }
    NetTrace("Unknown porter msg 0x%x from %s\n", unsigned(request[0]), strPeer.c_str());
    conn.Close();
    return 0;
}
