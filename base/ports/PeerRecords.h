#pragma once

// What a received visit message hands to the main frame: each record is owned by the receiver.
// Records name the sender by address (and a servant by name), never by actor pointer: the actor
// may have left before the main frame takes the record.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/math/Vector.h"

class CActor;
class CActorDesc;
class CPolyGroup;
class CVisSock;

// Main-frame messages of the records.
inline constexpr uint32_t kMsgPeerGroupSayLog = 1087;
inline constexpr uint32_t kMsgPeerRemoteThing = 1207;
inline constexpr uint32_t kMsgPeerRemoteThingRefresh = 1210;
inline constexpr uint32_t kMsgPeerFileOffer = 1233;
inline constexpr uint32_t kMsgPeerQuestion = 1253;
inline constexpr uint32_t kMsgPeerAnswer = 1255;
inline constexpr uint32_t kMsgPeerThingUrl = 1285;
// The loss of a visitor (its address) after the host relayed its leaving.
inline constexpr uint32_t kMsgPeerLost = 1209;
inline constexpr uint32_t kMsgPeerPackCheck = 1279;
inline constexpr uint32_t kMsgPeerMessageBox = 1281;

// A question to the owner: from the sender's puppet, or from the named servant.
struct PeerQuestionRecord {
    uint32_t dwSender = 0;
    std::optional<std::string> servant;  // the asking servant's name
    uint32_t nWord = 0;
    std::string strFirst, strSecond;
    int32_t nIndex = -1;
    std::vector<std::string> choices;  // empty unless a list question
};

// An answer to a question: from the sender's puppet, or, on the host, from the visit connection
// whose VISSOCK handle it names.
struct PeerAnswerRecord {
    uint32_t dwSender = 0;
    uint32_t nWord = 0;
    uint32_t nVisSock = 0;  // 0 for none
    std::string strFirst, strSecond;
    int32_t nIndex = -1;
};

struct PackCheckRecord {
    std::array<std::string, 3> texts;
};

struct PeerMessageBoxRecord {
    std::string strText, strCaption;
    uint32_t nStyle = 0;
};

// A file a visitor offers: tag "SAND", the sender, the offered name (at most 259 characters),
// the transfer's handle (-1 for none) and two words 0.
inline constexpr size_t kFileOfferNameMax = 259;
struct FileOfferRecord {
    std::array<char, 4> tag{'S', 'A', 'N', 'D'};
    uint32_t dwSender = 0;
    std::string strName;
    int32_t nHandle = -1;
    uint32_t nWordA = 0, nWordB = 0;
};

// A line spoken by a furniture group, for the log window: kind 8, colour 0.
struct GroupSayLogRecord {
    std::string strText;
    uint32_t nSpeakerAtom = 0;
    int32_t nKind = 8;
    int32_t nColor = 0;
};

// The web address of a thing a visitor asked for, to be sent back to the requester's address.
struct ThingUrlRecord {
    uint32_t dwRequester = 0;
    std::string strUrl;
};

// A part file of a peer's file-based description to fetch from that peer unless the
// remote-resource cache has it (1157): the name (at most 63 characters), the peer's visit
// connection (gone when it closed), the request kind, the number 17 and a reference to the
// description, which the record gives back with its end.
struct CreationFileRecord {
    std::string strName;
    std::weak_ptr<CVisSock> pSock;
    int32_t nKind = 0;
    int32_t nNumber = 17;
    std::shared_ptr<CActorDesc> pDesc;
};

using PeerRecord = std::variant<PeerQuestionRecord, PeerAnswerRecord, PackCheckRecord,
                                PeerMessageBoxRecord, FileOfferRecord, GroupSayLogRecord,
                                ThingUrlRecord, CreationFileRecord>;

// A thing another house announces, as its announcement carries it.
inline constexpr size_t kRemoteThingNameField = 260;
struct RemoteThingRecord {
    int32_t nId = 0;
    CVector vPosition{};
    std::array<float, 12> afOrientation{};
    int32_t nSupportGroup = -1;  // the number of the group the thing stands on; -1 for none
    int32_t nResolutionStep = 0;
    int32_t nWallSizeStep = 0;
    int32_t nPictureWidth = -1;
    int32_t nPictureHeight = -1;
    bool bNoPicture = true;
    uint64_t nWriteTime = 0;
    uint32_t nSize = 0;
    std::string strName;  // a plain file name that fits its 260-byte field
    std::string strTitle, strLink;
};

// A shot description as a script fills it. The target is an actor for client type 1 (CT_ACTOR),
// a scene group for type 2 (CT_GROUP), and not sent for the other types; flags 0 is SD_REQ.
struct CShotDescription {
    uint32_t nId = 0;
    CVector vFrom;
    CVector vTo;
    int32_t nTargetType = 0;
    CActor* pActor = nullptr;
    CPolyGroup* pGroup = nullptr;
    int32_t nTargetData = 0;
    int32_t nFlags = 0;
};

// The in-visit transfer's answers (messages 1274 MG_REQFILEACK, 1374 MG_REQVISUALSACK) and
// go-aheads (1276 MG_STARTFILESEND, 1376 MG_STARTVISUALS), posted to the main frame, which sends
// them on the connection.
inline constexpr uint32_t kMsgReqFileAck = 1274;
inline constexpr uint32_t kMsgReqVisualsAck = 1374;
inline constexpr uint32_t kMsgStartFileSend = 1276;
inline constexpr uint32_t kMsgStartVisuals = 1376;
// The received visuals of a remote thing, applied by the main frame.
inline constexpr uint32_t kMsgThingVisuals = 1208;
struct CInVisitXferPost {
    uint32_t nMessage = 0;
    uint32_t nKey = 0;
    int32_t nSource = 0;      // answers: 0 a file, 3 the remote-resource cache
    uint32_t nSize = 0;       // answers: 0 not available
    uint64_t nWriteTime = 0;  // answers
    uint32_t nOffset = 0;     // go-aheads: where the data starts
};
