/*
 * Builds the message frames that go to a peer, each stamped with the own address as sender.
 * CreateMGBuf catches whatever Build throws; Build checks the own address, looks up the kind's row
 * and lets WriteFields match the row with the fields given. Two kinds of failure travel upwards:
 * an empty optional means the fields do not suit the kind, a negative length means the frame could
 * not be written. Build traces each with its own text and turns both into -1, so callers need only
 * test the length.
 */
#include "net/MGBuild.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "actors/world/Actor.h"
#include "base/errors/LogFile.h"
#include "net/OwnAddress.h"
#include "net/wire/PayloadCodec.h"
#include "net/wire/PeerWire.h"
#include "net/wire/VisitPayloads.h"
#include "rooms/PolyGroup.h"

namespace {

template <typename... Args>
void NetTrace(const char* pszFormat, Args... args) {
    if (std::shared_ptr<CLogFile> pLog = NetLogFile()) pLog->WriteF(pszFormat, args...);
}

// The frame of a text kind, each kind through its own record.
int WriteText(std::span<uint8_t> buf, uint16_t nKind, std::string_view text) {
    const uint32_t dwSender = OwnAddress();
    switch (nKind) {
        case wire::MG_FILEREADY:
            return wire::Write(buf, dwSender, wire::CFileReady{std::string(text)});
        case wire::MG_CHAT:
            return wire::Write(buf, dwSender, wire::CChat{std::string(text)});
        case wire::MG_ROOMSIG:
            return wire::Write(buf, dwSender, wire::CRoomSig{std::string(text)});
        case wire::MG_URLOPEN:
            return wire::Write(buf, dwSender, wire::CUrlOpen{std::string(text)});
        default:
            return -1;
    }
}

// The kind a record is written as.
template <typename R>
uint16_t RecordKind(const R& record) {
    // A record type made for one kind names it as a constant; other record types carry the kind as
    // a value in each record.
    if constexpr (requires { R::kKind; })
        return R::kKind;
    else
        return record.nKind;
}

// The frame of the kind from its fields, -1 when it does not fit; none when the kind's row does
// not take the fields given.
std::optional<int> WriteFields(std::span<uint8_t> buf, const wire::CKind& row,
                               const CMgFields& fields) {
    // Plain text is taken just for kinds whose scrambled part starts right at the payload. Other
    // fields fall through to the record match below.
    if (row.nScrambledAt == wire::kPayloadAt) {
        if (const CMgText* p = std::get_if<CMgText>(&fields))
            return WriteText(buf, row.nKind, p->strText);
    }
    // Here four bytes, the recipient's address, come before the scrambled text.
    if (row.nScrambledAt == wire::kPayloadAt + 4) {
        if (const CMgWhisper* p = std::get_if<CMgWhisper>(&fields))
            return wire::Write(buf, OwnAddress(), wire::CWhisper{p->dwTo, std::string(p->strText)});
    }
    if (const auto* pShot = std::get_if<const CShotDescription*>(&fields)) {
        if (row.nKind != wire::MG_SHOTDESC) return std::nullopt;
        return CreateMG_SHOTDESC(buf, *pShot);
    }
    if (std::holds_alternative<CMgNoFields>(fields)) {
        // A bare header is written only when the row says that the header is the whole frame and
        // that somebody may send the kind. PingHost's MG_PING takes this way.
        if (row.bFixed && row.nLength == wire::kHeaderLength && row.sender != wire::ESender::Nobody)
            return wire::CFrameOut(buf, row.nKind, OwnAddress(), wire::kHeaderLength).Finish();
        return std::nullopt;
    }
    return std::visit(
        [&](const auto& record) -> std::optional<int> {
            using R = std::decay_t<decltype(record)>;
            // These alternatives are not wire records and were dealt with above; arriving here
            // means that the row did not take them.
            if constexpr (std::is_same_v<R, CMgNoFields> || std::is_same_v<R, CMgText> ||
                          std::is_same_v<R, CMgWhisper> ||
                          std::is_same_v<R, const CShotDescription*>) {
                return std::nullopt;
            } else {
                // Without this check a record would go out under its own kind although the caller
                // asked for another.
                if (RecordKind(record) != row.nKind) return std::nullopt;
                return wire::Write(buf, OwnAddress(), record);
            }
        },
        fields);
}

int Build(std::span<uint8_t> buf, uint16_t nKind, const CMgFields& fields) {
    if (!OwnAddressForBuild()) return -1;
    const wire::CKind* pRow = wire::FindKind(nKind);
    // Refused at any buffer size; a larger buffer does not help, whatever the trace text says.
    if (nKind == wire::MG_PUT || nKind == wire::MG_RECVFILE) {
        NetTrace("CreateMGBuf buf too small for 0x%x\n", unsigned(nKind));
        return -1;
    }
    // An unknown kind and fields that do not suit a known one both end as an empty optional, and
    // so share one trace.
    const std::optional<int> nLength = pRow ? WriteFields(buf, *pRow, fields) : std::nullopt;
    if (!nLength) {
        NetTrace("CreateMGBuf unknown MG_ 0x%x\n", unsigned(nKind));
        return -1;
    }
    if (*nLength < 0) {
        NetTrace("CreateMGBuf buf too small for 0x%x\n", unsigned(nKind));
        return -1;
    }
    return *nLength;
}

}  // namespace

// Build has checked the own address before it comes here; a direct caller has to call
// OwnAddressForBuild itself.
int CreateMG_SHOTDESC(std::span<uint8_t> buf, const CShotDescription* pDesc) {
    if (!pDesc) return -1;
    wire::CShotDesc shot;
    shot.nId = pDesc->nId;
    shot.vFrom = pDesc->vFrom;
    shot.vTo = pDesc->vTo;
    shot.nTargetType = pDesc->nTargetType;
    shot.nTargetData = pDesc->nTargetData;
    shot.nFlags = pDesc->nFlags;
    if (shot.nTargetType == wire::CT_ACTOR) {
        const CActor* pActor = pDesc->pActor;
        // Actors are named to the peer by address: all bits set for no actor, the own address for
        // the owner's actor, otherwise the address the actor carries.
        shot.dwTarget = !pActor                  ? 0xFFFFFFFFu
                        : pActor == OwnerActor() ? OwnAddress()
                                                 : pActor->m_dwIPAddr;
    }
    std::string strGroup;
    if (shot.nTargetType == wire::CT_GROUP) {
        try {
            // Thrown to share the handler below, so a null group and a failing name lookup both
            // give -1.
            if (!pDesc->pGroup) throw std::invalid_argument("no group");
            strGroup = pDesc->pGroup->GetName();
            // For a group the name's atom replaces the target data copied above.
            shot.nTargetData = int32_t(pDesc->pGroup->GetNameAtom());
        } catch (...) {
            DebugLogText("C CreateMG_SHOTDESC\n");
            return -1;
        }
        shot.strGroup = strGroup;
    }
    return wire::Write(buf, OwnAddress(), shot);
}

bool OwnAddressForBuild() {
    if (OwnAddress() != LoopbackAddress()) return true;
    NetTrace("CreateMGBuf: g_ia still loopback!\n");
    // One refresh is tried before giving up; the address is read again afterwards, as a frame with
    // the loopback address would not tell the peer who sent it.
    RefreshOwnerIA(nullptr);
    if (OwnAddress() != LoopbackAddress()) return true;
    NetTrace("CreateMGBuf failed (g_ia == loopback)\n");
    return false;
}

int CreateMGBuf(std::span<uint8_t> buf, uint16_t nKind, const CMgFields& fields) {
    try {
        return Build(buf, nKind, fields);
    } catch (...) {
        DebugLogF("C CreateMGBuf (%d, %d)\n", int(nKind), int(buf.size()));
        return -1;
    }
}
