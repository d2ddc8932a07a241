#pragma once

// The main frame's handlers of visits and peers: the arrival of a visitor, the read notices of
// both sides of a visit connection, a lost peer, the entry into another user's house, the
// owner's admission question, peers' questions, answers, interactions, cooperation invitations
// and file offers, the transfer server's questions and notices, and the relays that send visit
// messages for other threads. Each is registered on a message table by RegisterVisitHandlers.
// Main thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/frame/FrameMessages.h"
#include "platform/crypto/Guid.h"

class CSpaceRecord;

// 0x50F, sent by the porter's thread: the visitor's nickname and the space it asks to enter.
struct CAdmissionQuestion {
    std::string strNickName;
    platform::GUID guid;
};
// What 0x50F answers besides admit (1) and refuse (0): refused with the owner's text, which
// goes back in the answer's text.
inline constexpr int64_t kAdmitRefusedWithText = 2;
// The longest refusal text that goes back to the visitor.
inline constexpr size_t kAdmitRefusalMax = 255;

// 0x52F, posted by a porter thread whose entry ended without a visitor.
struct CCloseSpaceRecord {
    CSpaceRecord* pSpace = nullptr;
    bool bOwner = false;
};

// 0x4AB: a puppet asks the owner for an interaction. The puppet is named by its address: it
// may leave before the frame takes the request.
struct CInteractionRequest {
    uint32_t nInteraction = 0;  // the interaction's atom
    uint32_t dwRequester = 0;   // network order
};

// 0x4E3: a file a peer sent has arrived.
struct COwnerReceivedRecord {
    uint32_t dwSender = 0;
    std::string strPath;
};

// 0x533 and 0x534, sent by the transfer server: may the user, connecting from the address, read
// or write in its space? The handler writes the space's folder (empty when refused).
struct CXferAccessQuestion {
    std::string strUser;
    uint32_t dwPeer = 0;
    std::string strFolder;
};
// The rights bits the transfer questions ask for.
inline constexpr uint32_t kXferReadRight = 0x20;
inline constexpr uint32_t kXferWriteRight = 0x100;

// 0x535, sent by the transfer server: the file of the user connected from the address has been
// written; the alias is the drop place the visitor sent with it.
struct CXferReceivedRecord {
    std::string strUser;
    uint32_t dwPeer = 0;
    std::string strPath;
    std::string strAlias;
};

// 0x4F8, sent by the voice host: the visitor of that nickname; the handler stores its space.
struct CVisitorSpaceQuestion {
    std::string strName;
    CSpaceRecord* pSpace = nullptr;
};

// The kinds of CMainFrame::RoomGo: 0 to 3 do nothing, 5 reports the full space, 4 and the
// kinds above 5 enter.
inline constexpr int32_t kRoomGoEnter = 4;
inline constexpr int32_t kRoomGoFull = 5;

// CMainFrame::RoomGo: enters the space (null: the house's entry space) of the user's house at
// the address with the entry of the scene; a throwing entry leads back to the last location.
void RoomGo(uint32_t dwAddress, const platform::GUID* pGuid, int32_t nKind,
            const std::string& strUserName, int32_t nPorterPort, int32_t nTransferPort);
// The user name the last entry was given; the next one without a name takes it.
std::string LastVisitedUser();
void SetLastVisitedUser(std::string strName);

// The name an offered file is saved under: the last component of the peer's name; none for an
// empty name, ".", "..", a control character or ":".
std::optional<std::string> ReceivedFileName(const std::string& strOffered);
// The folder joined with the name; a name taken already becomes "stem (2).ext", "stem (3).ext",
// and so on.
std::filesystem::path UniqueReceivedPath(const std::filesystem::path& folder,
                                         const std::string& strName);
// Whether the file lies inside the folder, both resolved (links followed, "." and ".." gone)
// and compared component by component without regard to case.
bool PathInsideFolder(const std::string& strPath, const std::string& strFolder);

// The missing-actor dialog is a window: the windowed start gives the frame the call that opens
// one without waiting (the template's and the outfit's names); without it nothing opens.
using MissingActorRunner =
    std::function<void(const std::string& strTemplate, const std::string& strOutfit)>;
void SetMissingActorRunner(MissingActorRunner fnRun);

// The two re-entry counters of the read notices (tests read them).
int32_t VisitorReadDepth();
int32_t HostReadDepth();

// Registers the handlers on the table; UnregisterVisitHandlers takes them out again.
void RegisterVisitHandlers(CFrameMessages& messages);
void UnregisterVisitHandlers(CFrameMessages& messages);
