// The visitor's side of the entry handshake, on the main thread: the entry block, the host's
// answers with the password dialog, the own description out, the space data and the
// descriptions of everybody present in, the host's room built and the puppets made.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorDescRecord.h"
#include "actors/model/ActorFile.h"
#include "actors/world/ActionLists.h"
#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "actors/world/PuppetMaster.h"
#include "base/crypt/UrlEncrypt.h"
#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "base/ports/SpacesPort.h"
#include "base/settings/Registry.h"
#include "base/text/TextEncode.h"
#include "base/text/TextTools.h"
#include "net/Entry.h"
#include "net/EntryBlocks.h"
#include "net/VisSock.h"
#include "net/VisitState.h"
#include "net/xfer/XferMan.h"
#include "platform/threads/Clock.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "spaces/Agency.h"
#include "spaces/SpaceRecord.h"
#include "ui/toolkit/dialogs/EntryDlgs.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace {

// Does nothing when NetLogFile() gives no log. The shared pointer keeps the log alive for the
// length of the write. Arguments go to WriteF as they are, so callers hand over c_str() and cast
// numbers to the type the format expects.
template <class... Args>
void NetTrace(const char* pszFormat, Args... args) {
    if (std::shared_ptr<CLogFile> pLog = NetLogFile()) pLog->WriteF(pszFormat, args...);
}

// Each input byte can grow to three ("%20" for a space), so the buffer is sized for that worst
// case plus one: a 3-byte name gets 10. The length URLEncodeBuf returns then cuts off the unused
// tail.
std::string UrlEncoded(const std::string& strText) {
    std::string strOut(strText.size() * 3 + 1, '\0');
    strOut.resize(URLEncodeBuf(strOut.data(), strOut.size(), strText.data(), strText.size()));
    return strOut;
}

// The password dialog with the prompt; nothing when it was cancelled. The busy display is
// ended while the dialog is up and started again afterwards.
std::optional<std::string> AskPassword(bool bFirst) {
    std::shared_ptr<IShellPort> pShell = ShellPort();
    pShell->EndBusy();
    CEntryPasswordDlg dlg;
    dlg.m_strPrompt =
        LoadResourceString(bFirst ? kStrPasswordPrompt : kStrPasswordAgain).value_or("");
    const int nResult = dlg.DoModal();
    pShell->BeginBusy("");
    // The busy display is back before the result is tested, so a cancel restores it too. An empty
    // password confirmed with OK is still a value and is sent; only a cancel gives nullopt.
    if (nResult != kDlgOK) return std::nullopt;
    // The host keeps at most 31 characters.
    return dlg.m_strPassword.substr(0, kPasswordMax);
}

// Read again at each call. Text that is no number gives 0 through atoi, which with the + 1 in
// EnterHouse leaves room for a single description.
int32_t MaxNumVisitor() {
    return std::atoi(RegGetString("Settings", "MaxNumVisitor", "64").c_str());
}

}  // namespace

// Parameters are appended with '&', so the configured path must already contain the '?', as the
// default does. User and room names are encoded because a '&' or a space in them would otherwise
// break the query apart.
std::string RoomPageAddress(const std::string& strRoom) {
    char szServer[512] = {};
    GetServerURL(szServer, sizeof szServer);
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    std::string strUrl = szServer;
    strUrl += RegGetString("Communication", "ASRoom2", "/as.dll?ecroom");
    strUrl += "&ln=" + pSpaces->LanguageCode();
    strUrl += "&un=" + UrlEncoded(pSpaces->UserName());
    strUrl += "&rm=" + UrlEncoded(strRoom);
    strUrl += MakeCacheBuster();
    return strUrl;
}

// Returns 1 when the visit stands, -1 for the answer 'R', -2 for 'U' with the host's text left in
// SceneLocation(), and 0 for a cancel or other failure. The steps share one raw byte stream, so
// each read must take exactly what the host sent, in this order.
int CVisSock::EnterHouse(int32_t nProtocol) {
    // Holds the descriptions from step 9 until the room is built in step 12. Declared outside the
    // try so that the handler can clear it as well.
    std::vector<CActorDescRef> kept;
    std::string strHostNick;  // the host's nickname from its own description
    CSceneLocation& loc = SceneLocation();
    try {
        SetVisitEntering(true);
        const std::string strHost = platform::AddressToDotted(m_dwIPAddr);
        const char* pszName = Name();
        NetTrace("VS %s: start entry to %s (%d)\n", strHost.c_str(),
                 platform::GuidToText(m_guid).c_str(), int(nProtocol));
        // Common exit for failures inside the try: drops the collected descriptions and ends the
        // entering state before passing the result on.
        const auto Fail = [&](int nResult) {
            kept.clear();
            SetVisitEntering(false);
            return nResult;
        };
        // Only a result of 1 from ReadStream counts as a full read; anything else ends the entry
        // at the caller.
        const auto Read = [&](void* pBuf, size_t nCount) {
            int32_t nLength = int32_t(nCount);
            return ReadStream(static_cast<uint8_t*>(pBuf), nLength, true) == 1;
        };

        // 2: the entry block.
        CActorDescRef pOwnerDesc = OwnerDescForPeer();
        CEntryBlock block;
        block.strNickName = pOwnerDesc ? std::string(pOwnerDesc->m_szNickname) : std::string();
        block.guid = m_guid;
        block.nProtocol = uint32_t(nProtocol);
        const PorterRequest request = WriteEntryBlock(block);
        if (SendRaw(request.data(), request.size()) != 1) return Fail(0);
        NetTrace("VS %s: snd HMG_ENTER_GUID\n", pszName);

        // 3: the host's answers.
        int32_t nKept = nProtocol;
        // Version and marker are taken from a 'P' only when it is the very first answer. After a
        // password round nKept stays at nProtocol and bMarker stays false, so no creation
        // information is exchanged in either direction.
        bool bMarker = false;
        // The host decides how often a password is asked: each 'Q' opens the dialog again, and
        // bFirst, false from the second answer on, switches the prompt to the "again" text.
        for (bool bFirst = true;; bFirst = false) {
            PorterReply reply{};
            if (!Read(reply.data(), reply.size())) return Fail(0);
            const CPorterReplyFields fields = ReadPorterReply(reply);
            NetTrace("VS %s: rcv PW ack %d\n", pszName, int(uint8_t(fields.cLetter)));
            if (fields.cLetter == 'P') {
                if (bFirst) {
                    nKept = int32_t(fields.nProtocol);
                    bMarker = fields.bMarker;
                }
                break;
            }
            if (fields.cLetter == 'Q') {
                const std::optional<std::string> password = AskPassword(bFirst);
                if (!password) {
                    const PasswordBlock cancel = MakeCancelBlock();
                    // The result is ignored because the entry ends here whether or not the cancel
                    // reaches the host.
                    SendRaw(cancel.data(), cancel.size());
                    NetTrace("VS %s: snd pw cancel\n", pszName);
                    return Fail(0);
                }
                const PasswordBlock pw = MakePasswordBlock(*password);
                if (SendRaw(pw.data(), pw.size()) != 1) return Fail(0);
                NetTrace("VS %s: snd pw\n", pszName);
                continue;
            }
            // A break in here leaves only the switch, so an unknown letter is passed over and the
            // loop reads the next answer.
            switch (fields.cLetter) {
                case 'R':
                    return Fail(-1);
                case 'S':
                    return Fail(0);
                case 'U':
                    loc.strHostText = fields.strText;
                    return Fail(-2);
                case 'V':
                    ProblemDlg(kProblemSpaceFull);
                    return Fail(0);
                default:
                    break;
            }
        }

        // 4: the own description.
        {
            // State and creation information are filled into this copy, not into the description
            // pOwnerDesc refers to.
            CActorDesc copy;
            if (pOwnerDesc) copy.CopyFrom(*pOwnerDesc);
            std::shared_ptr<CActor> pOwner = OwnerActorShared();
            if (pOwner) copy.SetStateBlob(pOwner.get());
            if (bMarker && (copy.m_dwFlags & kActorDescFileBased) && copy.m_creationInfo.empty())
                AD::ERCI(copy, pOwner.get());
            ActorDescRecord record;
            record.CopyFrom(copy, !bMarker);
            // The registry value wins over m_nTransferPort, which serves as the default in text
            // form. The cast below keeps the low 16 bits: a setting of 70000 would be sent as
            // 4464.
            const int32_t nPort = std::atoi(
                RegGetString("Communication", "Q7XFerPort", std::to_string(m_nTransferPort))
                    .c_str());
            record.SetFlags(WithTransferPort(record.Flags(), uint16_t(nPort)));
            if (SendRaw(record.Bytes().data(), record.Bytes().size()) != 1) return Fail(0);
            NetTrace("VS %s: snd owner desc\n", pszName);
            // The record carries the blob length, so the blob follows only when that is not zero.
            if (record.BlobLength() > 0) {
                if (SendRaw(record.Blob().data(), record.Blob().size()) != 1) return Fail(0);
                NetTrace("VS %s: snd owner tpl inf\n", pszName);
            }
            // The size goes out even when it is 0, since the receiving side expects four bytes
            // whenever marker and flag are both set. Leaving it out would shift everything after
            // it.
            if (bMarker && (record.Flags() & kGroupFileBased)) {
                const std::vector<uint8_t>& info = copy.m_creationInfo;
                const uint32_t nSize = uint32_t(info.size());
                // Low byte first, whatever the machine's own byte order: a size of 300 goes out as
                // 2C 01 00 00.
                const uint8_t size[4] = {uint8_t(nSize), uint8_t(nSize >> 8), uint8_t(nSize >> 16),
                                         uint8_t(nSize >> 24)};
                if (SendRaw(size, sizeof size) != 1) return Fail(0);
                NetTrace("VS %s: snd owner cr inf size %d\n", pszName, int(nSize));
                if (nSize > 0) {
                    if (SendRaw(info.data(), info.size()) != 1) return Fail(0);
                    NetTrace("VS %s: snd owner cr inf\n", pszName);
                }
            }
        }

        // 5, 6: the space data.
        ShellPort()->HideEntryWait();
        // The fields are read one by one into this single buffer, with p moving along, so that
        // ReadSpaceData can decode the whole block once its last 8 bytes are in.
        std::array<uint8_t, kSpaceDataSize> data{};
        uint8_t* p = data.data();
        if (!Read(p, kSpaceHouseField)) return Fail(0);
        // The last byte of the field is left out of the text, so a name has at most
        // kSpaceHouseField - 1 characters. The room name is handled the same way.
        m_strHouseName = FieldText({p, kSpaceHouseField - 1});
        NetTrace("VS %s: rcv house name '%s'\n", pszName, m_strHouseName.c_str());
        p += kSpaceHouseField;
        if (!Read(p, kSpaceHostIdField)) return Fail(0);
        p += kSpaceHostIdField;
        if (!Read(p, kSpaceRoomField)) return Fail(0);
        const std::string strRoom = FieldText({p, kSpaceRoomField - 1});
        NetTrace("VS %s: rcv rom name '%s'\n", pszName, strRoom.c_str());
        p += kSpaceRoomField;

        // 7: the room must be here.
        CAgency* pAgency = TheAgency();
        // Checked as soon as the room name is known, before rights and users are read. For an
        // unknown room the main frame is sent to the room's page and this entry ends, with the
        // rest of the stream left unread.
        if (!pAgency || !pAgency->RoomExists(strRoom)) {
            ShellPort()->MainFrameNavigate(RoomPageAddress(strRoom), true);
            return Fail(0);
        }

        // 8: rights and the number of users.
        if (!Read(p, 8)) return Fail(0);
        const std::optional<CEntrySpaceData> space = ReadSpaceData(data);
        // A host identifier that is no GUID text would name a folder of the in-visit cache.
        if (!space) return Fail(0);
        NetTrace("VS %s: rcv spc rights %d\n", pszName, int(space->nRights));
        NetTrace("VS %s: nr user %d\n", pszName, int(space->nUsers));
        // Bounds the loop below before anything is read for it. The extra one allows for the
        // host's own description: with a limit of 64, 65 descriptions pass and 66 end the entry.
        if (space->nUsers > uint32_t(MaxNumVisitor()) + 1) return Fail(0);

        // 9: the descriptions of everybody present.
        for (uint32_t nUser = 0; nUser < space->nUsers; ++nUser) {
            CDescriptionGroup group;
            std::string strWho;
            // The first callback tells whether creation information follows a record, by the same
            // marker and flag test as on the sending side in step 4. The second only traces; its
            // Record stage sets strWho, which the later traces use.
            const EGroupError error = ReadDescriptionGroup(
                Read,
                [bMarker](const ActorDescRecord& r) {
                    return bMarker && (r.Flags() & kGroupFileBased) != 0;
                },
                [&](EGroupStage stage, int32_t n) {
                    if (stage == EGroupStage::Record) {
                        strWho =
                            platform::AddressToDotted(group.record.Word(ActorDescRecord::kIPAddr));
                        NetTrace("VS %s: owner desc %s\n", pszName, strWho.c_str());
                    } else if (stage == EGroupStage::CreationSize) {
                        NetTrace("VS %s: for %s cr info size %d\n", pszName, strWho.c_str(),
                                 int(n));
                    } else if (stage == EGroupStage::CreationInfo) {
                        NetTrace("VS %s: for %s cr info\n", pszName, strWho.c_str());
                    }
                },
                group);
            // A failed group leaves the position in the stream unknown, so the whole entry ends.
            // The branches only choose the trace text, judging by how far the group got.
            if (error != EGroupError::None) {
                if (group.record.BlobLength() > 0 && group.blob.empty())
                    NetTrace("VS %s: ERR rcv tpl info\n", pszName);
                else if (!group.bSizeRead && bMarker && (group.record.Flags() & kGroupFileBased))
                    NetTrace("VS %s: ERR rcv cr info size from %s\n", pszName, strWho.c_str());
                else if (group.bSizeRead)
                    NetTrace("VS %s: ERR rcv cr info from %s\n", pszName, strWho.c_str());
                return Fail(0);
            }
            CActorDescRef pDesc = CActorDescRef::Adopt(NewActorDescFromRecord(group.record));
            // Here the group was read completely and the stream is still in step, so one unusable
            // description is skipped without ending the entry.
            if (!pDesc || !IsValidActorDesc(pDesc.get())) {
                NetTrace("VS %s: skip bad desc\n", pszName);
                continue;
            }
            if (!group.blob.empty()) pDesc->SetBlob(uint32_t(group.blob.size()), group.blob.data());
            pDesc->m_creationInfo = std::move(group.creationInfo);
            // A description without an address is taken as the host's own. It gets the address of
            // this connection, and its nickname is kept for the file transfer set up in step 10.
            if (pDesc->m_dwIPAddr == platform::kNoAddress) {
                pDesc->m_dwIPAddr = m_dwIPAddr;
                strHostNick = pDesc->m_szNickname;
            }
            kept.push_back(std::move(pDesc));
        }

        // 10: the visit state.
        SetVisitedRights(space->nRights & kSpaceRightsMask);
        // The visit state is set before the room is built, so BuildRoom runs with it in place.
        // That is why its failure branch has to take it back.
        loc.bVisiting = true;
        SetVisitConnected(true);
        loc.dwHostAddress = m_dwIPAddr;
        CVisitHouse house;
        house.dwHost = m_dwIPAddr;
        house.nPorterPort = m_nPorterPort;
        house.nTransferPort = m_nTransferPort;
        // Cut to 32 characters before the key is made, so that strKey belongs to the same text
        // that is stored as strHouse.
        house.strHouse = m_strHouseName.substr(0, 32);
        house.strHostId = space->strHostId;
        MakeRemoteHouseKey(house.strHouse, m_dwIPAddr, house.strKey);
        SetVisitHouse(std::move(house));
        // Files are fetched from and sent to this host while the visit connection stands.
        SetXferVisitedHost(CXferVisitedHost{m_dwIPAddr, m_nTransferPort, strHostNick});
        SpacesPort()->UpdateRoomsWnd();

        // 11: the host's room.
        CScene* pScene = TheScene();
        // A missing scene counts as a failed build, and only a result of 1 is a success.
        if (!pScene || pScene->BuildRoom(strRoom.substr(0, kSpaceRoomField)) != 1) {
            loc.bVisiting = false;
            SetVisitConnected(false);
            loc.dwHostAddress = platform::kNoAddress;
            // Works on a copy of the stored house and changes just the host address; the other
            // fields stay as they were set above.
            CVisitHouse gone = VisitHouse();
            gone.dwHost = platform::kNoAddress;
            SetVisitHouse(std::move(gone));
            return Fail(0);
        }

        // 12: the puppets.
        for (CActorDescRef& pDesc : kept) {
            std::shared_ptr<CActor> pActor = pDesc->Create(false);
            // One person who cannot be created is left out; the others still get their puppets.
            if (!pActor) {
                DebugLogText("EnterHouse: pActor == NULL\n");
                continue;
            }
            const CActorDescPose pose = pDesc->Pose();
            // Taken before the move below, which leaves pActor empty. After a negative result from
            // AddPuppetByAddr the pointer must not be used, hence the continue.
            CActor* pRaw = pActor.get();
            if (AddPuppetByAddr(pDesc->m_dwIPAddr, std::move(pActor)) < 0) continue;
            pRaw->SetVisible(true, true);
            // Only x and z of the position are passed on; the height in the pose is not used.
            pRaw->PlaceOnGround(pose.m_pos.x, pose.m_pos.z, pose.m_fRotX, pose.m_fRotY, true);
        }
        kept.clear();

        // 13, 14: the final acknowledgement and the switch to framed messages.
        PorterReply last{};
        // This last 'P' carries the visitor's start position. Its x and z move the owner, while y
        // only appears in the trace.
        if (!Read(last.data(), last.size())) return Fail(0);
        const CPorterReplyFields fields = ReadPorterReply(last);
        if (fields.cLetter != 'P') {
            NetTrace("VS %s: rcv MG_ACK0n", pszName);
            return Fail(0);
        }
        OwnerTeleportTo(fields.fX, fields.fZ, 0.0f, 0.0f);
        NetTrace("VS %s: rcv ack & pos %.2f %.2f %.2f\n", pszName, double(fields.fX),
                 double(fields.fY), double(fields.fZ));
        // From here on the connection carries framed messages, so no raw Read may follow this
        // point.
        ResetReceiver();
        SelectReadNotices(kMsgVisitorReadNotice);
        if (space->nRights & kSpaceRightVoice)
            SoundPort()->VoiceConnectClient(platform::GuidToText(m_guid));
        if (space->nRights & kSpaceRightVideo) SoundPort()->VideoStart();
        // Counts the time since the last receipt from the end of the handshake, not from an
        // earlier value.
        m_nLastReceive = platform::TickCount64();
        // Cleared before the warning about the protocol, so the visit already counts as entered
        // while that is shown. A different protocol version only warns; the result is still 1.
        SetVisitEntering(false);

        // 15.
        if (nKept != int32_t(kEntryProtocol))
            ProblemDlg(kProblemOldProtocol, nullptr, nullptr, kOldProtocolNoWarn);
        return 1;
    } catch (const std::exception&) {
        // Fail is local to the try block, so its steps are repeated here.
        DebugLogText("C CVisSock::EnterHouse\n");
        kept.clear();
        SetVisitEntering(false);
        return 0;
    }
}
