// The entry handshake over real loopback connections. The host's side: the real porter, space
// manager and visitor sockets here, a scripted visitor that sends and reads the blocks, and
// visitors already inside on host-side sockets whose far ends this test reads. The visitor's
// side: the real visitor socket here against a scripted host in a child process. And three
// processes: this host, a visitor inside in one child, a newcomer in another.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorDescRecord.h"
#include "actors/model/ActorFile.h"
#include "actors/model/assembly/AsmContainer.h"
#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "actors/world/PuppetMaster.h"
#include "base/content/Store.h"
#include "base/crypt/UrlEncrypt.h"
#include "base/errors/LogFile.h"
#include "base/ports/SpacesPort.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/StoreTamper.h"
#include "net/Entry.h"
#include "net/EntryBlocks.h"
#include "net/OwnAddress.h"
#include "net/Porter.h"
#include "net/TimedSock.h"
#include "net/VisSock.h"
#include "net/VisitState.h"
#include "net/testing/SpaceVisitFixture.h"
#include "net/testing/TestPorter.h"
#include "net/wire/ActorPayloads.h"
#include "net/wire/PeerWire.h"
#include "net/xfer/XferMan.h"
#include "platform/net/SocketNotices.h"
#include "platform/testing/LoopbackPeer.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "rooms/Room.h"
#include "rooms/testing/RoomFakes.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "scene/SceneInit.h"
#include "script/runtime/AtomTable.h"
#include "spaces/Agency.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/TestGuids.h"
#include "testsupport/Subprocess.h"
#include "ui/toolkit/dialogs/EntryDlgs.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"

namespace {

using platformtest::kHostLoopback;
using platformtest::kPeerWaitMs;
using platformtest::kVisitorLoopback;
using platformtest::PumpUntil;
using spacestest::Guid;

const uint32_t kOtherLoopback = platform::MakeAddress(127, 0, 0, 4);
const uint32_t kThirdLoopback = platform::MakeAddress(127, 0, 0, 5);
constexpr char kHostId[] = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";

uint32_t U32At(const std::vector<uint8_t>& b, size_t n) {
    return uint32_t(b[n]) | uint32_t(b[n + 1]) << 8 | uint32_t(b[n + 2]) << 16 |
           uint32_t(b[n + 3]) << 24;
}

// A record of the visitor's own: nickname, house, a plain template and the state word.
ActorDescRecord VisitorRecord(const char* pszNick, uint32_t nWord, int32_t nBlob = 0) {
    ActorDescRecord record;
    record.Clear();
    record.SetText(ActorDescRecord::kHouse, "Hut", 64);
    record.SetText(ActorDescRecord::kNickname, pszNick, 64);
    record.SetText(ActorDescRecord::kTemplate, "BOX", 64);
    record.SetFlags(nWord);
    if (nBlob > 0) {
        const std::vector<uint8_t> blob(size_t(nBlob), 7);
        record.SetBlob(nBlob, blob.data());
    }
    return record;
}

// A blocking socket read in full; false when the peer closed or the wait ran out.
bool ReadAll(platform::CSocket& sock, void* pBuf, size_t nCount, int nWaitMs = kPeerWaitMs) {
    return platformtest::ReceiveAll(sock, pBuf, nCount, nWaitMs);
}

template <class Bytes>
bool SendBytes(platform::CSocket& sock, const Bytes& bytes) {
    return sock.Send(bytes.data(), bytes.size()) == int(bytes.size());
}

// The visitor's side as a script in this process: the main queue runs while it waits, so the
// host's thread can reach the main thread.
class CScriptedVisitor {
public:
    explicit CScriptedVisitor(uint32_t dwFrom)
        : m_sock(platformtest::ConnectFrom(dwFrom, kHostLoopback, PorterPort())) {}
    bool Send(const void* p, size_t n) { return m_sock.Send(p, n) == int(n); }
    template <class Bytes>
    bool Send(const Bytes& bytes) {
        return Send(bytes.data(), bytes.size());
    }
    std::optional<std::vector<uint8_t>> Read(size_t n) {
        std::vector<uint8_t> got;
        bool bClosed = false;
        PumpUntil([&] {
            if (m_sock.WaitReadable(0) != 1) return false;
            uint8_t buf[4096];
            const int r = m_sock.Receive(buf, std::min(sizeof buf, n - got.size()));
            if (r <= 0) return bClosed = true;
            got.insert(got.end(), buf, buf + r);
            return got.size() == n;
        });
        if (got.size() != n) return std::nullopt;
        return got;
    }
    char Letter() {
        const std::optional<std::vector<uint8_t>> reply = Read(kPorterReplySize);
        return reply ? char((*reply)[0]) : '\0';
    }
    // Nothing more comes: the host closes.
    bool ClosedEmpty() {
        bool bClosed = false;
        size_t nMore = 0;
        PumpUntil([&] {
            if (m_sock.WaitReadable(0) != 1) return false;
            uint8_t b;
            const int r = m_sock.Receive(&b, 1);
            if (r <= 0) return bClosed = true;
            ++nMore;
            return false;
        });
        return bClosed && nMore == 0;
    }
    void Enter(uint32_t nProtocol = kEntryProtocol, const char* pszNick = "Newt") {
        EXPECT_TRUE(Send(WriteEntryBlock({pszNick, Guid(1), nProtocol})));
    }
    void SendGroup(const ActorDescRecord& record, bool bSize,
                   const std::vector<uint8_t>& info = {}) {
        EXPECT_TRUE(Send(WriteDescriptionGroup(record, bSize, info)));
    }
    // The space data, the groups of the users (with sizes when asked for) and the last letter.
    struct CRest {
        std::optional<CEntrySpaceData> data;
        std::vector<ActorDescRecord> records;
        std::vector<std::optional<uint32_t>> sizes;
        char cLast = 0;
        float fX = -1, fZ = -1;
    };
    CRest ReadRest(bool bSizes) {
        CRest rest;
        const std::optional<std::vector<uint8_t>> data = Read(kSpaceDataSize);
        if (!data) return rest;
        rest.data =
            ReadSpaceData(std::span<const uint8_t, kSpaceDataSize>(data->data(), kSpaceDataSize));
        if (!rest.data) return rest;
        for (uint32_t i = 0; i < rest.data->nUsers; ++i) {
            const std::optional<std::vector<uint8_t>> bytes = Read(kActorDescRecordSize);
            if (!bytes) return rest;
            ActorDescRecord record = *ActorDescRecord::FromBytes(*bytes);
            if (record.BlobLength() > 0 && !Read(size_t(record.BlobLength()))) return rest;
            std::optional<uint32_t> nSize;
            if (bSizes && (record.Flags() & kGroupFileBased)) {
                const std::optional<std::vector<uint8_t>> size = Read(4);
                if (!size) return rest;
                nSize = U32At(*size, 0);
                if (*nSize > 0 && !Read(*nSize)) return rest;
            }
            rest.records.push_back(record);
            rest.sizes.push_back(nSize);
        }
        const std::optional<std::vector<uint8_t>> last = Read(kPorterReplySize);
        if (!last) return rest;
        PorterReply reply{};
        std::copy(last->begin(), last->end(), reply.begin());
        const CPorterReplyFields fields = ReadPorterReply(reply);
        rest.cLast = fields.cLetter;
        rest.fX = fields.fX;
        rest.fZ = fields.fZ;
        return rest;
    }
    platform::CSocket& Socket() { return m_sock; }

private:
    platform::CSocket m_sock;
};

// The frames a visitor inside reads on the far end of its host-side socket: (kind, frame).
std::vector<std::pair<uint16_t, std::vector<uint8_t>>> Frames(platform::CSocket& sock,
                                                              size_t nWanted) {
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> frames;
    std::vector<uint8_t> bytes;
    PumpUntil([&] {
        uint8_t buf[4096];
        while (sock.WaitReadable(0) == 1) {
            const int r = sock.Receive(buf, sizeof buf);
            if (r <= 0) return true;
            bytes.insert(bytes.end(), buf, buf + r);
        }
        frames.clear();
        size_t nAt = 0;
        while (nAt + wire::kHeaderLength <= bytes.size()) {
            const size_t nLength = size_t(bytes[nAt + 4]) | size_t(bytes[nAt + 5]) << 8;
            if (nLength < wire::kHeaderLength || nAt + nLength > bytes.size()) break;
            const uint16_t nKind = uint16_t(bytes[nAt + 8] | bytes[nAt + 9] << 8);
            frames.emplace_back(nKind, std::vector<uint8_t>(bytes.begin() + long(nAt),
                                                            bytes.begin() + long(nAt + nLength)));
            nAt += nLength;
        }
        return frames.size() >= nWanted;
    });
    return frames;
}

class EntryTest : public nettest::CSpaceVisitTest {
protected:
    EntryTest() : CSpaceVisitTest("entry") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CSpaceVisitTest::SetUp());
        OwnerModuleInit();
        CActorDesc* pOwner = OwnerMakeActorDesc(false, false);
        ASSERT_NE(pOwner, nullptr);
        CActorDesc::SetText(pOwner->m_szHouse, "Villa");
        KeepNetLog();
        SetOwnAddress(kHostLoopback);
        RegPutString("Settings", "HostID", kHostId);
        ASSERT_EQ(nettest::StartTestPorter(), 1);
    }
    void TearDown() override {
        m_others.clear();
        EXPECT_EQ(PorterExit(), 1);
        StopNotices();
        SetPorterPort(0);
        SetClientOnline(false);
        SetUserSettings(CUserSettings{});
        OwnerModuleExit();
        EndVisits();
    }
    // The space of Guid(1) open in the manager with the flags (its maximum in bits 16 to 23)
    // and the room "HALL".
    CSpaceRecord* OpenSpace(uint32_t nFlags, const char* pszPassword = nullptr) {
        CSpaceRecord* pSpace = spacestest::OpenTestSpace(m_base.Path(), Guid(1), "hall");
        const std::string strKey = RegBasePath() + "\\SPID\\" + platform::GuidToText(Guid(1));
        RegPutDWordKey(strKey, "FLAGS", nFlags);
        RegPutStringKey(strKey, "BROM", "HALL");
        if (pszPassword) RegPutStringKey(strKey, "PASSWORD", pszPassword);
        return pSpace;
    }
    // A visitor inside: its host-side socket in the space, its far end kept here.
    platform::CSocket& AddOther(CSpaceRecord* pSpace, uint32_t dwFrom, const char* pszNick,
                                const std::vector<uint8_t>& creationInfo = {}) {
        platformtest::CLoopbackListener listener;
        platform::CSocket far = platformtest::ConnectFrom(dwFrom, kHostLoopback, listener.Port());
        platform::CSockAddr peer;
        platform::CSocket near = listener.Accept(kPeerWaitMs, &peer);
        CActorDesc* pDesc = CActorDesc::New();
        pDesc->Init("Cabin", pszNick, "BOX", "", "");
        pDesc->m_dwIPAddr = dwFrom;
        if (!creationInfo.empty()) {
            pDesc->m_dwFlags = pDesc->m_dwFlags | kActorDescFileBased;
            pDesc->m_creationInfo = creationInfo;
        }
        // As an entry does: a reservation, which the arrival gives back.
        TheSpaceMan()->GetNrVisitorI(pSpace, m_bOwner, m_nRes, dwFrom, true);
        std::shared_ptr<CVisSock> pSock = m_harness.Arrive(pSpace, std::move(near), peer.nAddress,
                                                           pszNick, CActorDescRef::Adopt(pDesc));
        EXPECT_NE(pSock, nullptr);
        m_others.push_back(std::move(far));
        return m_others.back();
    }
    std::string Space() { return platform::GuidToText(Guid(1)); }
    int32_t Reservations() {
        int32_t n = 0;
        bool b = false;
        for (CSpaceRecord* p : TheSpaceMan()->Spaces()) {
            TheSpaceMan()->GetNrVisitorI(p, b, n, 0, false);
            return n;
        }
        return 0;
    }
    void WaitDispatch() {
        EXPECT_TRUE(PumpUntil([] { return DispatchThreadCount() == 0; }));
    }
    // Between the cases of a table: every visitor out, every space closed.
    void CloseAll() {
        EXPECT_TRUE(PumpUntil([] { return platform::MainQueue().PendingCount() == 0; }));
        m_harness.m_arrived.clear();
        CSpaceMan* pMan = TheSpaceMan();
        for (int nTries = 0; nTries < 8 && !pMan->Spaces().empty(); ++nTries) {
            CSpaceRecord* p = pMan->Spaces()[0];
            for (const std::shared_ptr<CVisSockBase>& pSock : p->VisitorSnapshot())
                pMan->RemoveVisitor(p, pSock->m_dwIPAddr, -1);
            pMan->CloseSpace(p, false);
        }
        EXPECT_TRUE(pMan->Spaces().empty());
    }

    std::vector<platform::CSocket> m_others;
    bool m_bOwner = false;
    int32_t m_nRes = 0;
};

// ---- the host's side ----

// An older protocol gets 'R' and nothing else; no space is opened.
TEST_F(EntryTest, AnOldProtocolGetsRAndNothingElse) {
    OpenSpace(0x1 | 8 << 16);
    CScriptedVisitor visitor(kVisitorLoopback);
    visitor.Enter(kEntryOldProtocol);
    EXPECT_EQ(visitor.Letter(), 'R');
    EXPECT_TRUE(visitor.ClosedEmpty());
    WaitDispatch();
    EXPECT_EQ(m_harness.m_nClosed, 0);
    const std::string strNet = NetLog();
    EXPECT_NE(strNet.find("HMG_ENTER_GUID from 127.0.0.3 (Newt)\n"), std::string::npos) << strNet;
    EXPECT_NE(strNet.find("VCI: Snd to 127.0.0.3: greet/refusal 0x52\n"), std::string::npos);
    EXPECT_EQ(EntriesInProgress().load(), 0);
}

// With "EntryBeep" an entry starts with three default beeps; every entry tells the main frame
// (its entry sound) before the first answer.
TEST_F(EntryTest, AnEntryStartsWithTheBeepsAndTheEntrySound) {
    EXPECT_EQ(PorterExit(), 1);
    RegPutString("Communication", "EntryBeep", "1");
    ASSERT_EQ(PorterInit(), 1);
    m_harness.m_shell->m_rec.TakeCalls();
    CScriptedVisitor visitor(kVisitorLoopback);
    visitor.Enter(kEntryOldProtocol);
    EXPECT_EQ(visitor.Letter(), 'R');
    WaitDispatch();
    std::vector<std::string> calls;
    for (const std::string& s : m_harness.m_shell->m_rec.TakeCalls())
        if (s.starts_with("MessageBeep") || s == "VisitorEntryStarts") calls.push_back(s);
    const std::string strBeep = "MessageBeep " + std::to_string(kDefaultBeep);
    EXPECT_EQ(calls, (std::vector<std::string>{strBeep, strBeep, strBeep, "VisitorEntryStarts"}));
}

// The refusals of the first answer: each one block, the log window told where the Part says.
TEST_F(EntryTest, RefusalsOfTheFirstAnswer) {
    struct Case {
        const char* pszName;
        bool bRecord;
        uint32_t nFlags;
        int32_t nAnswer;  // the owner's, when asked
        std::string strText;
        char cLetter;
        std::string strReplyText;
        std::vector<std::string> log;  // LogViewSendEntry calls
    };
    const Case cases[] = {
        {"no record", false, 0, 0, "", 'S', "", {}},
        {"closed",
         true,
         0x80000001u | 8 << 16,
         0,
         "",
         'S',
         "",
         {"LogViewSendEntry Newt tried to enter a closed space. 0 4 0"}},
        {"owner says no",
         true,
         0x5u | 8 << 16,
         0,
         "",
         'S',
         "",
         {"LogViewSendEntry You did not admit Newt. 0 4 0"}},
        {"owner writes",
         true,
         0x5u | 8 << 16,
         2,
         std::string(300, 'o'),
         'U',
         std::string(255, 'o'),
         {}},
        {"full",
         true,
         0x1u | 0 << 16,
         0,
         "",
         'V',
         "",
         {"LogViewSendEntry Newt could not enter: the space is full. 0 4 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        if (c.bRecord) OpenSpace(c.nFlags);
        m_harness.m_shell->m_fnAskOwnerEntry = [&c](const std::string&, const platform::GUID&) {
            return CEntryAnswer{c.nAnswer, c.strText};
        };
        m_harness.m_shell->m_rec.TakeCalls();
        CScriptedVisitor visitor(kVisitorLoopback);
        visitor.Enter();
        const std::optional<std::vector<uint8_t>> reply = visitor.Read(kPorterReplySize);
        ASSERT_TRUE(reply);
        PorterReply block{};
        std::copy(reply->begin(), reply->end(), block.begin());
        EXPECT_EQ(char(block[0]), c.cLetter);
        EXPECT_EQ(ReadPorterReply(block).strText, c.strReplyText);
        EXPECT_TRUE(visitor.ClosedEmpty());
        WaitDispatch();
        std::vector<std::string> log;
        for (const std::string& s : m_harness.m_shell->m_rec.TakeCalls())
            if (s.starts_with("LogViewSendEntry")) log.push_back(s);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(Reservations(), 0) << "every reservation given back";
        CloseAll();
    }
}

// A password space: three wrong ones give Q, Q, Q, S; the right third gives Q, Q, P; with no
// retries the S comes at once; a cancel block ends it with nothing more. The password is never
// in the network log.
TEST_F(EntryTest, ThePasswordRoundsAndTheCancelBlock) {
    struct Case {
        const char* pszName;
        const char* pszRetries;
        std::vector<std::string> sent;  // "" for the cancel block
        std::string strLetters;         // the greeting's, then the answers
        bool bAdmitted;
    };
    const Case cases[] = {
        {"three wrong", "3", {"a", "b", "c"}, "QQQQS", false},
        {"right third", "3", {"a", "b", "Sesame"}, "QQQP", true},
        {"no retries", "0", {}, "QS", false},
        {"cancel", "3", {""}, "Q", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        OpenSpace(0x9u | 8 << 16, "Sesame");
        RegPutString("Settings", "NrPasswordRetry", c.pszRetries);
        CScriptedVisitor visitor(kVisitorLoopback);
        visitor.Enter();
        std::string strLetters(1, visitor.Letter());
        for (const std::string& s : c.sent) {
            visitor.Send(s.empty() ? MakeCancelBlock() : MakePasswordBlock(s));
            if (!s.empty()) strLetters += visitor.Letter();
        }
        if (c.strLetters.size() > strLetters.size() && c.strLetters.back() == 'S')
            strLetters += visitor.Letter();
        EXPECT_EQ(strLetters, c.strLetters);
        if (c.bAdmitted) {
            visitor.SendGroup(VisitorRecord("Newt", 0), false);
            const CScriptedVisitor::CRest rest = visitor.ReadRest(false);
            EXPECT_EQ(rest.cLast, 'P');
            ASSERT_TRUE(PumpUntil([&] { return !m_harness.m_arrived.empty(); }));
        } else {
            EXPECT_TRUE(visitor.ClosedEmpty());
        }
        WaitDispatch();
        EXPECT_EQ(Reservations(), 0);
        const std::string strNet = NetLog();
        EXPECT_EQ(strNet.find("Sesame"), std::string::npos) << "no password in the log";
        if (!c.sent.empty()) {
            EXPECT_NE(strNet.find("VCI: Rcv from 127.0.0.3: pw <hidden>\n"), std::string::npos);
        }
        CloseAll();
    }
}

// Ask the owner first; when the owner admits, the password follows.
TEST_F(EntryTest, TheOwnerIsAskedBeforeThePassword) {
    OpenSpace(0xDu | 8 << 16, "Sesame");
    std::vector<std::string> order;
    m_harness.m_shell->m_fnAskOwnerEntry = [&](const std::string& strNick,
                                               const platform::GUID& g) {
        EXPECT_EQ(g, Guid(1));
        order.push_back("ask " + strNick);
        return CEntryAnswer{1, ""};
    };
    CScriptedVisitor visitor(kVisitorLoopback);
    visitor.Enter();
    const std::optional<std::vector<uint8_t>> first = visitor.Read(kPorterReplySize);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)[0], 'Q');
    EXPECT_EQ(order, std::vector<std::string>{"ask Newt"});
    EXPECT_EQ(U32At(*first, 1), 4097u);
    EXPECT_EQ(U32At(*first, 5), kCreationInfoMarker);
    visitor.Send(MakeCancelBlock());
    EXPECT_TRUE(visitor.ClosedEmpty());
    WaitDispatch();
}

// A space whose maximum is 2 with two visitors in answers 'V'; one of the two reconnecting is
// not counted against it.
TEST_F(EntryTest, TheMaximumCountsOthersOnly) {
    CSpaceRecord* pSpace = OpenSpace(0x1u | 2 << 16);
    AddOther(pSpace, kOtherLoopback, "Otto");
    AddOther(pSpace, kThirdLoopback, "Tia");
    {
        CScriptedVisitor visitor(kVisitorLoopback);
        visitor.Enter();
        EXPECT_EQ(visitor.Letter(), 'V');
        EXPECT_TRUE(visitor.ClosedEmpty());
        WaitDispatch();
    }
    CScriptedVisitor again(kOtherLoopback);
    again.Enter();
    EXPECT_EQ(again.Letter(), 'P');
    ActorDescRecord bad = VisitorRecord("Otto", 0);
    bad.PutWord(ActorDescRecord::kBlobLength, 521);
    again.Send(bad.Bytes());
    EXPECT_TRUE(again.ClosedEmpty());
    WaitDispatch();
    EXPECT_EQ(Reservations(), 0);
}

// A newcomer that takes no creation information gets every record with state word 0 and no
// sizes; the space data names the house, the host and the room; the others hear of the newcomer
// at the entry position, and the arrival reaches the main frame.
TEST_F(EntryTest, ANewcomerWithoutCreationInfoGetsPlainRecords) {
    CSpaceRecord* pSpace = OpenSpace(0x1u | 0x10u | 8 << 16);
    platform::CSocket& otto = AddOther(pSpace, kOtherLoopback, "Otto", {1, 2, 3});
    CScriptedVisitor visitor(kVisitorLoopback);
    visitor.Enter();
    EXPECT_EQ(visitor.Letter(), 'P');
    visitor.SendGroup(VisitorRecord("Newt", WithTransferPort(0, 9800), 5), false);
    const CScriptedVisitor::CRest rest = visitor.ReadRest(false);
    ASSERT_TRUE(rest.data);
    EXPECT_EQ(rest.data->strHouse, "Villa");
    EXPECT_EQ(rest.data->strHostId, kHostId);
    EXPECT_EQ(rest.data->strRoom, "HALL");
    EXPECT_EQ(rest.data->nRights, 0x1u | 0x10u | 8 << 16);
    ASSERT_EQ(rest.data->nUsers, 1u) << "the owner is not in the space";
    ASSERT_EQ(rest.records.size(), 1u);
    EXPECT_EQ(rest.records[0].Flags(), 0u);
    EXPECT_EQ(rest.records[0].GetText(ActorDescRecord::kNickname, 64), "Otto");
    EXPECT_EQ(rest.records[0].Word(ActorDescRecord::kIPAddr), kOtherLoopback);
    EXPECT_EQ(rest.cLast, 'P');
    EXPECT_EQ(rest.fX, 0.0f);
    EXPECT_EQ(rest.fZ, 0.0f);

    const auto frames = Frames(otto, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].first, wire::MG_RACTORENTER);
    wire::CRActorEnter enter;
    ASSERT_TRUE(wire::Read(frames[0].second, enter));
    EXPECT_EQ(enter.dwActor, kVisitorLoopback);
    EXPECT_EQ(enter.blob.size(), 5u);

    ASSERT_TRUE(PumpUntil([&] { return !m_harness.m_arrived.empty(); }));
    const CVisitorArrival& arrival = m_harness.m_arrived[0].record;
    EXPECT_EQ(arrival.strNickName, "Newt");
    EXPECT_EQ(arrival.strHouse, "Hut");
    EXPECT_EQ(arrival.guid, Guid(1));
    EXPECT_EQ(arrival.pSpace, pSpace);
    EXPECT_EQ(arrival.nTransferPort, 9800);
    EXPECT_EQ(arrival.dwPeer, kVisitorLoopback);
    ASSERT_NE(m_harness.m_arrived[0].pSock, nullptr);
    EXPECT_EQ(pSpace->m_visitors.size(), 2u);
    EXPECT_EQ(Reservations(), 0) << "the arrival gave the reservation back";
    const std::string strNet = NetLog();
    for (const char* psz :
         {"VCI: Rcv from 127.0.0.3: desc\n", "VCI: Rcv from 127.0.0.3: tpl info\n",
          "VCI: Snd to 127.0.0.3: house name Villa\n", "VCI: Snd to 127.0.0.3: rom HALL\n",
          "VCI: Snd to 127.0.0.3: nr user 1\n", "VCI: Snd to 127.0.0.3: owner desc of 127.0.0.4\n",
          "VCI: Snd to 127.0.0.3: ack & start\n", "HMG_ENTER_GUID from 127.0.0.3 ends\n"})
        EXPECT_NE(strNet.find(psz), std::string::npos) << psz;
}

// Creation information of 1025 bytes reaches the others as MG_BEGIN_CI with 3 pieces and MG_CI
// pieces of 512, 512 and 1 bytes before the newcomer's MG_RACTORENTER; the newcomer that takes
// creation information gets the sizes of the others' file-based descriptions.
TEST_F(EntryTest, CreationInfoGoesToTheOthersInPieces) {
    CSpaceRecord* pSpace = OpenSpace(0x1u | 8 << 16);
    const std::vector<uint8_t> ottoInfo = {4, 5, 6};
    platform::CSocket& otto = AddOther(pSpace, kOtherLoopback, "Otto", ottoInfo);
    CScriptedVisitor visitor(kVisitorLoopback);
    visitor.Enter();
    EXPECT_EQ(visitor.Letter(), 'P');
    std::vector<uint8_t> info(1025);
    for (size_t i = 0; i < info.size(); ++i) info[i] = uint8_t(i * 7);
    visitor.SendGroup(VisitorRecord("Newt", kGroupCreationInfo | kGroupFileBased), true, info);
    const CScriptedVisitor::CRest rest = visitor.ReadRest(true);
    ASSERT_EQ(rest.records.size(), 1u);
    EXPECT_EQ(rest.records[0].Flags() & 3u, 3u);
    EXPECT_EQ(rest.sizes[0], std::optional<uint32_t>(3u));
    EXPECT_EQ(rest.cLast, 'P');

    const auto frames = Frames(otto, 5);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0].first, wire::MG_BEGIN_CI);
    wire::CBeginCI begin;
    ASSERT_TRUE(wire::Read(frames[0].second, begin));
    EXPECT_EQ(begin.nTotal, 1025u);
    EXPECT_EQ(begin.nPieces, 3u);
    std::vector<size_t> pieces;
    std::vector<uint8_t> joined;
    for (size_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(frames[i].first, wire::MG_CI);
        wire::CCI piece;
        ASSERT_TRUE(wire::Read(frames[i].second, piece));
        EXPECT_EQ(piece.nPiece, uint32_t(i - 1));
        pieces.push_back(piece.bytes.size());
        joined.insert(joined.end(), piece.bytes.begin(), piece.bytes.end());
    }
    EXPECT_EQ(pieces, (std::vector<size_t>{512, 512, 1}));
    EXPECT_EQ(joined, info);
    EXPECT_EQ(frames[4].first, wire::MG_RACTORENTER);
    wire::CRActorEnter enter;
    ASSERT_TRUE(wire::Read(frames[4].second, enter));
    EXPECT_EQ(U32At(std::vector<uint8_t>(enter.record.begin(), enter.record.end()),
                    ActorDescRecord::kFlags) &
                  3u,
              3u)
        << "the full state word";
    ASSERT_TRUE(PumpUntil([&] { return !m_harness.m_arrived.empty(); }));
    EXPECT_EQ(m_harness.m_arrived[0].record.pDesc->m_creationInfo, info);
}

// A file-based newcomer without creation information gets the default look before the others
// hear of it: their MG_RACTORENTER announces no creation information.
TEST_F(EntryTest, AFileBasedNewcomerWithoutCreationInfoGetsTheDefaults) {
    CSpaceRecord* pSpace = OpenSpace(0x1u | 8 << 16);
    platform::CSocket& otto = AddOther(pSpace, kOtherLoopback, "Otto");
    CScriptedVisitor visitor(kVisitorLoopback);
    visitor.Enter();
    EXPECT_EQ(visitor.Letter(), 'P');
    visitor.SendGroup(VisitorRecord("Newt", kGroupCreationInfo | kGroupFileBased), true, {});
    EXPECT_EQ(visitor.ReadRest(true).cLast, 'P');
    const auto frames = Frames(otto, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].first, wire::MG_RACTORENTER);
    wire::CRActorEnter enter;
    ASSERT_TRUE(wire::Read(frames[0].second, enter));
    const std::vector<uint8_t> record(enter.record.begin(), enter.record.end());
    EXPECT_EQ(U32At(record, ActorDescRecord::kFlags) & kGroupFileBased, 0u);
    ASSERT_TRUE(PumpUntil([&] { return !m_harness.m_arrived.empty(); }));
    EXPECT_EQ(m_harness.m_arrived[0].record.pDesc->m_dwFlags & kActorDescFileBased, 0u);
}

// The owner's actor file, from another user's package, declares a soul of nearly 4 GB: the
// owner's block is refused before anything is allocated, and the newcomer still comes in and
// hears of the owner, without the block.
TEST_F(EntryTest, AnOwnerWithADamagedActorFileStillLetsTheNewcomerIn) {
    const std::string strPath = (m_base.Path() / "owner.actor").string();
    {
        CStoreCreator creator(strPath.c_str(), kStoreActor);
        const char szSoul[] = "K";
        ASSERT_EQ(creator.AddBuffer("PART A", 6, kActorTemplateEntry, kStoreCompressed), 0);
        ASSERT_EQ(creator.AddBuffer("\0\0\0\0", 4, kActorOutfit2XEntry, kStoreCompressed), 0);
        ASSERT_EQ(creator.AddBuffer(szSoul, sizeof szSoul, kActorSoulEntry, 0), 0);
        ASSERT_EQ(creator.Commit(), 0);
    }
    ASSERT_TRUE(basetest::TamperStoreEntry(strPath, kActorSoulEntry, 0, 0xFFFFFFF0u, 2));
    CActorDesc* pOwnerDesc = OwnerDesc();
    pOwnerDesc->m_dwFlags |= kActorDescFileBased;
    pOwnerDesc->m_strPath = strPath;

    CSpaceRecord* pSpace = OpenSpace(0x1u | 8 << 16);
    pSpace->m_bOwnerPresent = true;
    std::shared_ptr<CActor> pOwner = NewActorObject();
    ASSERT_NE(pOwner, nullptr);
    std::shared_ptr<CActor> pPrevious = OwnerExchangeActor(pOwner);
    CScriptedVisitor visitor(kVisitorLoopback);
    visitor.Enter();
    EXPECT_EQ(visitor.Letter(), 'P');
    visitor.SendGroup(VisitorRecord("Newt", kGroupCreationInfo | kGroupFileBased), true, {});
    const CScriptedVisitor::CRest rest = visitor.ReadRest(true);
    ASSERT_EQ(rest.records.size(), 1u) << "the owner";
    EXPECT_EQ(rest.records[0].GetText(ActorDescRecord::kHouse, 64), "Villa");
    EXPECT_EQ(rest.sizes[0].value_or(0), 0u) << "no block";
    EXPECT_EQ(rest.cLast, 'P');
    ASSERT_TRUE(PumpUntil([&] { return !m_harness.m_arrived.empty(); }));
    m_harness.m_arrived.clear();
    OwnerExchangeActor(pPrevious);
}

// A scripted visitor with oversized counts ends at the ending: the reservation given back, the
// space closed, the connection closed, nothing announced.
TEST_F(EntryTest, OversizedCountsOfAVisitorEndTheEntry) {
    struct Case {
        const char* pszName;
        uint32_t nWord;
        int32_t nBlob;
        uint32_t nCreation;
    };
    const Case cases[] = {
        {"template information 521", 0, 521, 0},
        {"creation information 100001", 3, 0, 100001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        OpenSpace(0x1u | 8 << 16);
        const int nClosed = m_harness.m_nClosed;
        CScriptedVisitor visitor(kVisitorLoopback);
        visitor.Enter();
        EXPECT_EQ(visitor.Letter(), 'P');
        ActorDescRecord record = VisitorRecord("Newt", c.nWord);
        record.PutWord(ActorDescRecord::kBlobLength, uint32_t(c.nBlob));
        visitor.Send(record.Bytes());
        const uint32_t n = c.nCreation;
        const uint8_t size[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        if (n) visitor.Send(size, 4);
        EXPECT_TRUE(visitor.ClosedEmpty());
        WaitDispatch();
        EXPECT_TRUE(PumpUntil([&] { return m_harness.m_nClosed == nClosed + 1; }));
        EXPECT_EQ(Reservations(), 0);
        EXPECT_TRUE(m_harness.m_arrived.empty());
        EXPECT_NE(NetLog().find("VCI: Bad desc from 127.0.0.3\n"), std::string::npos);
        CloseAll();
    }
}

// The entry position is the reference point of the region the first puppet stands in, in the
// room on screen; the visitors' descriptions go out refreshed from their puppets' actors.
TEST_F(EntryTest, TheEntryPositionAndThePuppetsDescriptions) {
    CRoom room;
    room.m_strName = "HALL";
    roomstest::AddRectRegion(room, 0.0f, 0.0f, 1.0f, 1.0f);
    roomstest::AddRectRegion(room, 10.0f, 20.0f, 14.0f, 30.0f);
    ASSERT_TRUE(TheAgency()->StoreRoom(room.m_strName, room, CRoomFileLists{}));
    ASSERT_TRUE(SceneInit());
    ASSERT_EQ(TheScene()->BuildRoom("HALL"), 1);
    ASSERT_EQ(PuppetMasterInit(), 1);

    CSpaceRecord* pSpace = OpenSpace(0x1u | 8 << 16);
    platform::CSocket& otto = AddOther(pSpace, kOtherLoopback, "Otto");
    std::shared_ptr<CActor> pPuppet = NewActorObject();
    pPuppet->m_nRegion = 1;
    // The actor's place as the actors answer it, read on the main thread only: the main thread
    // changes the puppets while a porter thread serves.
    bool bOffMain = false;
    m_actors.Set(&basetest::CActorsPortFake::m_fnActorLiveState,
                 [&](CActor* pActor, CActorLiveState& state) {
                     if (!platform::IsMainThread()) bOffMain = true;
                     if (pActor != pPuppet.get()) return false;
                     state.m_pos = CVector{12.5f, 0.0f, 27.0f};
                     return true;
                 });
    const int32_t nSlot = AddPuppetByAddr(kOtherLoopback, pPuppet);
    ASSERT_GE(nSlot, 0);
    pSpace->VisitorSnapshot()[0]->m_nPuppet = nSlot;

    CScriptedVisitor visitor(kVisitorLoopback);
    visitor.Enter();
    EXPECT_EQ(visitor.Letter(), 'P');
    visitor.SendGroup(VisitorRecord("Newt", 0), false);
    const CScriptedVisitor::CRest rest = visitor.ReadRest(false);
    ASSERT_EQ(rest.records.size(), 1u);
    EXPECT_EQ(rest.records[0].Float(ActorDescRecord::kPosX), 12.5f) << "from the puppet's actor";
    EXPECT_EQ(rest.records[0].Float(ActorDescRecord::kPosX + 8), 27.0f);
    const CRegion& region = TheScene()->Room()->m_pRegions[1];
    EXPECT_EQ(rest.cLast, 'P');
    EXPECT_EQ(rest.fX, region.m_fCenterX);
    EXPECT_EQ(rest.fZ, region.m_fCenterZ);
    EXPECT_NE(rest.fX, 0.0f);
    EXPECT_FALSE(bOffMain) << "an actor was read on the porter's thread";

    const auto frames = Frames(otto, 1);
    ASSERT_EQ(frames.size(), 1u);
    wire::CRActorEnter enter;
    ASSERT_TRUE(wire::Read(frames[0].second, enter));
    const ActorDescRecord announced = *ActorDescRecord::FromBytes(enter.record);
    EXPECT_EQ(announced.Float(ActorDescRecord::kPosX), region.m_fCenterX);
    EXPECT_EQ(announced.Float(ActorDescRecord::kPosX + 8), region.m_fCenterZ);
    ASSERT_TRUE(PumpUntil([&] { return !m_harness.m_arrived.empty(); }));
    m_harness.m_arrived.clear();
    CloseAll();
    PuppetMasterExit();
    SceneExit();
}

// ---- three processes ----

// The newcomer in a child: enters from its own address and checks what it receives: the owner's
// description first with no address, the visitor's inside with its own, then the final 'P'.
int NewcomerChild(uint16_t nPort) {
    platform::CSocket sock = platformtest::ConnectFrom(kThirdLoopback, kHostLoopback, nPort);
    if (!sock.IsValid()) return 10;
    if (!SendBytes(sock, WriteEntryBlock({"Newt", Guid(1), kEntryProtocol}))) return 11;
    PorterReply reply{};
    if (!ReadAll(sock, reply.data(), reply.size()) || reply[0] != 'P') return 12;
    if (!SendBytes(sock, WriteDescriptionGroup(VisitorRecord("Newt", 0), false, {}))) return 13;
    std::array<uint8_t, kSpaceDataSize> data{};
    if (!ReadAll(sock, data.data(), data.size())) return 14;
    const std::optional<CEntrySpaceData> space = ReadSpaceData(data);
    if (!space || space->nUsers != 2 || space->strHouse != "Villa") return 15;
    std::vector<std::pair<std::string, uint32_t>> users;
    for (int i = 0; i < 2; ++i) {
        std::array<uint8_t, kActorDescRecordSize> bytes{};
        if (!ReadAll(sock, bytes.data(), bytes.size())) return 16;
        const ActorDescRecord record = *ActorDescRecord::FromBytes(bytes);
        if (record.Flags() != 0) return 17;
        std::vector<uint8_t> blob(size_t(std::max(0, record.BlobLength())));
        if (!blob.empty() && !ReadAll(sock, blob.data(), blob.size())) return 18;
        users.emplace_back(record.GetText(ActorDescRecord::kNickname, 64),
                           record.Word(ActorDescRecord::kIPAddr));
    }
    if (users[0] != std::pair<std::string, uint32_t>("Default", platform::kNoAddress)) return 19;
    if (users[1] != std::pair<std::string, uint32_t>("Otto", kOtherLoopback)) return 20;
    if (!ReadAll(sock, reply.data(), reply.size()) || reply[0] != 'P') return 21;
    return 0;
}

// The visitor inside in a child: reads frames until the newcomer's MG_RACTORENTER.
int InsideChild(uint16_t nPort) {
    platform::CSocket sock = platformtest::ConnectFrom(kOtherLoopback, kHostLoopback, nPort);
    if (!sock.IsValid()) return 30;
    for (;;) {
        std::array<uint8_t, wire::kMaxAcceptedLength> frame{};
        if (!ReadAll(sock, frame.data(), wire::kHeaderLength)) return 31;
        const size_t nLength = size_t(frame[4]) | size_t(frame[5]) << 8;
        if (nLength < wire::kHeaderLength || nLength > frame.size()) return 32;
        if (!ReadAll(sock, frame.data() + wire::kHeaderLength, nLength - wire::kHeaderLength))
            return 33;
        if ((frame[8] | frame[9] << 8) != wire::MG_RACTORENTER) continue;
        wire::CRActorEnter enter;
        if (!wire::Read(std::span<const uint8_t>(frame.data(), nLength), enter)) return 34;
        if (enter.dwActor != kThirdLoopback) return 35;
        const ActorDescRecord record = *ActorDescRecord::FromBytes(enter.record);
        if (record.GetText(ActorDescRecord::kNickname, 64) != "Newt") return 36;
        if (record.Float(ActorDescRecord::kPosX) != 0.0f ||
            record.Float(ActorDescRecord::kPosX + 8) != 0.0f)
            return 37;
        return 0;
    }
}

// Host, a visitor inside and a newcomer in three processes: the newcomer hears of the owner and
// the visitor inside, the visitor inside hears of the newcomer at the entry position, and the
// arrival is registered here.
TEST_F(EntryTest, ANewcomerMeetsTheOwnerAndAVisitorInside) {
    CSpaceRecord* pSpace = OpenSpace(0x1u | 8 << 16);
    pSpace->m_bOwnerPresent = true;
    std::shared_ptr<CActor> pOwner = NewActorObject();
    ASSERT_NE(pOwner, nullptr);
    std::shared_ptr<CActor> pPrevious = OwnerExchangeActor(pOwner);

    platformtest::CLoopbackListener listener(kHostLoopback);
    testsupport::CForkedChild inside([&] { return InsideChild(listener.Port()); });
    platform::CSockAddr peer;
    platform::CSocket accepted = listener.Accept(kPeerWaitMs, &peer);
    ASSERT_TRUE(accepted.IsValid());
    CActorDesc* pDesc = CActorDesc::New();
    pDesc->Init("Cabin", "Otto", "BOX", "", "");
    TheSpaceMan()->GetNrVisitorI(pSpace, m_bOwner, m_nRes, peer.nAddress, true);
    ASSERT_NE(m_harness.Arrive(pSpace, std::move(accepted), peer.nAddress, "Otto",
                               CActorDescRef::Adopt(pDesc)),
              nullptr);

    const uint16_t nPorter = PorterPort();
    testsupport::CForkedChild newcomer([&] { return NewcomerChild(nPorter); });
    ASSERT_TRUE(PumpUntil([&] { return newcomer.Ended().has_value(); }));
    EXPECT_EQ(newcomer.Ended(), 0);
    ASSERT_TRUE(PumpUntil([&] { return inside.Ended().has_value(); }));
    EXPECT_EQ(inside.Ended(), 0);
    ASSERT_TRUE(PumpUntil([&] { return !m_harness.m_arrived.empty(); }));
    EXPECT_EQ(m_harness.m_arrived[0].record.dwPeer, kThirdLoopback);
    EXPECT_NE(m_harness.m_arrived[0].pSock, nullptr);
    EXPECT_NE(NetLog().find("VCI: Snd to 127.0.0.5: owner desc\n"), std::string::npos);
    m_harness.m_arrived.clear();
    OwnerExchangeActor(pPrevious);
}

// ---- the visitor's side ----

// A host's side as a script in a child: it takes the entry block and then plays its part; the
// exit code tells what it saw (0 all as expected).
using HostScript = std::function<int(platform::CSocket& sock, const PorterRequest& request)>;
int RunHost(platformtest::CLoopbackListener& listener, const HostScript& fnScript) {
    platform::CSocket sock = listener.Accept(kPeerWaitMs);
    if (!sock.IsValid()) return 90;
    PorterRequest request{};
    if (!ReadAll(sock, request.data(), request.size())) return 91;
    const int nCode = fnScript(sock, request);
    // Until the visitor lets go, so that nothing sent is lost in a reset.
    uint8_t b = 0;
    while (sock.WaitReadable(kPeerWaitMs) == 1 && sock.Receive(&b, 1) > 0) {}
    return nCode;
}
// The visitor's group as the host reads it: the record, its blob, and the size and bytes when
// the marker went out and the record is file-based. Its state word, or none.
std::optional<uint32_t> ReadVisitorGroup(platform::CSocket& sock, bool bMarker) {
    std::array<uint8_t, kActorDescRecordSize> bytes{};
    if (!ReadAll(sock, bytes.data(), bytes.size())) return std::nullopt;
    const ActorDescRecord record = *ActorDescRecord::FromBytes(bytes);
    std::vector<uint8_t> rest(size_t(std::max(0, record.BlobLength())));
    if (!rest.empty() && !ReadAll(sock, rest.data(), rest.size())) return std::nullopt;
    if (bMarker && (record.Flags() & kGroupFileBased)) {
        uint8_t size[4];
        if (!ReadAll(sock, size, 4)) return std::nullopt;
    }
    return record.Flags();
}
std::array<uint8_t, kSpaceDataSize> SpaceBytes(const std::string& strRoom, uint32_t nUsers,
                                               const std::string& strHostId = kHostId) {
    return WriteSpaceData({"Villa", strHostId, strRoom, 0x1u, nUsers});
}

class EntryVisitorTest : public EntryTest {
protected:
    void SetUp() override {
        EntryTest::SetUp();
        CRoom room;
        room.m_strName = "HALL";
        ASSERT_TRUE(TheAgency()->StoreRoom(room.m_strName, room, CRoomFileLists{}));
    }
    // The visitor's entry against the script; the entry's result and the child's code.
    std::pair<int, int> Enter(const HostScript& fnScript, int32_t nProtocol = kEntryProtocol) {
        platformtest::CLoopbackListener listener(kHostLoopback);
        testsupport::CForkedChild child([&] { return RunHost(listener, fnScript); });
        m_pSock = CVisSock::NewVisitorSide("Hosta", kHostLoopback, Guid(1),
                                           int32_t(listener.Port()), 9800);
        EXPECT_EQ(m_pSock->Connect(false), 1);
        const int nResult = m_pSock->EnterHouse(nProtocol);
        EXPECT_FALSE(VisitEntering()) << "the entering flag ends with the entry";
        m_pSock->Socket().Close();
        EXPECT_TRUE(PumpUntil([&] { return child.Ended().has_value(); }));
        return {nResult, child.Ended().value_or(-2)};
    }
    std::shared_ptr<CVisSock> m_pSock;
    toolkittest::CProblemDlgFake m_problems;
    toolkittest::CScriptedRunnerScope m_runner;
};

// Each refusal letter gives its result; 'U' keeps the text, cut to 255 characters even without
// its NUL; 'V' tells the user; a letter of no meaning is read over.
TEST_F(EntryVisitorTest, TheHostsLettersGiveTheirResults) {
    struct Case {
        const char* pszName;
        std::vector<PorterReply> replies;
        int nResult;
        std::string strText;
        std::vector<std::string> problems;
    };
    PorterReply longText = MakeLetterReply('U');
    std::fill(longText.begin() + 1, longText.end(), uint8_t('u'));
    const Case cases[] = {
        {"R", {MakeLetterReply('R')}, -1, "", {}},
        {"S", {MakeLetterReply('S')}, 0, "", {}},
        {"U", {longText}, -2, std::string(255, 'u'), {}},
        {"V", {MakeLetterReply('V')}, 0, "", {"ProblemDlg 1009 null null null null"}},
        {"X then S", {MakeLetterReply('X'), MakeLetterReply('S')}, 0, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        SceneLocation().strHostText.clear();
        m_problems.TakeCalls();
        const auto [nResult, nCode] = Enter([&c](platform::CSocket& sock, const PorterRequest& r) {
            const CEntryBlock block = ReadEntryBlock(r);
            if (block.guid != Guid(1) || block.nProtocol != kEntryProtocol) return 1;
            if (block.strNickName != "Default") return 2;
            for (const PorterReply& reply : c.replies)
                if (!SendBytes(sock, reply)) return 3;
            return 0;
        });
        EXPECT_EQ(nResult, c.nResult);
        EXPECT_EQ(nCode, 0);
        EXPECT_EQ(SceneLocation().strHostText, c.strText);
        EXPECT_EQ(m_problems.TakeCalls(), c.problems);
    }
}

// A host that closes without a block (its space could not be opened) ends the entry with 0 at
// once, not after the time-out.
TEST_F(EntryVisitorTest, AHostThatClosesEndsTheEntryAtOnce) {
    platformtest::CLoopbackListener listener(kHostLoopback);
    testsupport::CForkedChild child([&] {
        platform::CSocket sock = listener.Accept(kPeerWaitMs);
        PorterRequest request{};
        return ReadAll(sock, request.data(), request.size()) ? 0 : 1;
    });
    m_pSock =
        CVisSock::NewVisitorSide("Hosta", kHostLoopback, Guid(1), int32_t(listener.Port()), -1);
    ASSERT_EQ(m_pSock->Connect(false), 1);
    const uint64_t nStart = platform::TickCount64();
    EXPECT_EQ(m_pSock->EnterHouse(kEntryProtocol), 0);
    EXPECT_LT(platform::TickCount64() - nStart, uint64_t(kPeerWaitMs));
    EXPECT_FALSE(VisitEntering());
    EXPECT_TRUE(PumpUntil([&] { return child.Ended().has_value(); }));
    EXPECT_EQ(child.Ended(), 0);
}

// A password space: the dialog's entry goes out scrambled and the record that follows a first
// 'Q' has bits 0 and 1 clear; a cancelled dialog sends the cancel block and ends with 0.
TEST_F(EntryVisitorTest, ThePasswordDialogAndTheCancelBlock) {
    m_runner->AddScript(
        {toolkittest::CDlgStep::Type(kIdEntryEdit, "Sesame"), toolkittest::CDlgStep::Press(kIdOK)});
    auto [nResult, nCode] = Enter([](platform::CSocket& sock, const PorterRequest&) {
        if (!SendBytes(sock, MakeFirstAck('Q'))) return 1;
        PasswordBlock pw{};
        if (!ReadAll(sock, pw.data(), pw.size())) return 2;
        if (ReadPasswordBlock(pw) != "Sesame") return 3;
        if (!SendBytes(sock, MakeFirstAck('P'))) return 4;
        const std::optional<uint32_t> nWord = ReadVisitorGroup(sock, false);
        if (!nWord) return 5;
        if ((*nWord & 3u) != 0) return 6;
        if (TransferPortOf(*nWord) != 9800) return 7;
        return SendBytes(sock, SpaceBytes("NOPE", 0)) ? 0 : 8;
    });
    EXPECT_EQ(nResult, 0) << "the room is missing here";
    EXPECT_EQ(nCode, 0);

    m_runner->AddScript({toolkittest::CDlgStep::Press(kIdCancel)});
    std::tie(nResult, nCode) = Enter([](platform::CSocket& sock, const PorterRequest&) {
        if (!SendBytes(sock, MakeFirstAck('Q'))) return 1;
        PasswordBlock pw{};
        if (!ReadAll(sock, pw.data(), pw.size())) return 2;
        return IsCancelBlock(pw) ? 0 : 3;
    });
    EXPECT_EQ(nResult, 0);
    EXPECT_EQ(nCode, 0);
    EXPECT_NE(NetLog().find("VS Hosta: snd pw cancel\n"), std::string::npos);
}

// The marker makes the visitor's record take creation information (bit 0), with its transfer
// port; a room that is not here sends the user to the room page with the exact address, and a
// house name without its NUL is cut at its field.
TEST_F(EntryVisitorTest, AMissingRoomShowsTheRoomPage) {
    std::string strUrl;
    m_harness.m_shell.Set(&basetest::CShellPortFake::m_fnMainFrameNavigate,
                          [&](const std::string& s, bool bBrowser) {
                              EXPECT_TRUE(bBrowser);
                              strUrl = s;
                          });
    RegPutString("Communication", "ASRoom2", "/rooms?page");
    const auto [nResult, nCode] = Enter([](platform::CSocket& sock, const PorterRequest&) {
        if (!SendBytes(sock, MakeFirstAck('P'))) return 1;
        const std::optional<uint32_t> nWord = ReadVisitorGroup(sock, true);
        if (!nWord) return 2;
        if ((*nWord & kGroupCreationInfo) == 0) return 3;
        if (TransferPortOf(*nWord) != 9800) return 4;
        std::array<uint8_t, kSpaceDataSize> data = SpaceBytes("Lost Room&", 0);
        std::fill(data.begin(), data.begin() + kSpaceHouseField, uint8_t('h'));
        return SendBytes(sock, data) ? 0 : 5;
    });
    EXPECT_EQ(nResult, 0);
    EXPECT_EQ(nCode, 0);
    EXPECT_EQ(m_pSock->m_strHouseName, std::string(63, 'h'));
    const std::string strExpected = std::string(kBuiltInServerURL) +
                                    "/rooms?page&ln=" + SpacesPort()->LanguageCode() +
                                    "&un=" + SpacesPort()->UserName() + "&rm=Lost+Room%26&r=";
    EXPECT_EQ(strUrl.substr(0, strExpected.size()), strExpected) << strUrl;
    EXPECT_FALSE(SceneLocation().bVisiting);
}

// A scripted host with an oversized user count, template information or creation information,
// or a host identifier that is no GUID text: the entry ends with 0 before anything is made.
TEST_F(EntryVisitorTest, OversizedCountsOfAHostEndTheEntry) {
    struct Case {
        const char* pszName;
        uint32_t nUsers;
        std::string strHostId;
        uint32_t nBlob;
        uint32_t nCreation;
        const char* pszLast;  // the entry's last trace
    };
    const Case cases[] = {
        {"users 66", 66, kHostId, 0, 0, "VS Hosta: nr user 66\n"},
        {"host id", 1, "..\\..\\x", 0, 0, "VS Hosta: rcv rom name 'HALL'\n"},
        {"template information 521", 1, kHostId, 521, 0, "VS Hosta: ERR rcv tpl info\n"},
        {"creation information 100001", 1, kHostId, 0, 100001,
         "VS Hosta: ERR rcv cr info from 255.255.255.255\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const size_t nSeen = NetLog().size();
        const auto [nResult, nCode] = Enter([&c](platform::CSocket& sock, const PorterRequest&) {
            if (!SendBytes(sock, MakeFirstAck('P'))) return 1;
            if (!ReadVisitorGroup(sock, true)) return 2;
            std::array<uint8_t, kSpaceDataSize> data = SpaceBytes("HALL", c.nUsers);
            std::fill(data.begin() + kSpaceHouseField,
                      data.begin() + kSpaceHouseField + kSpaceHostIdField, uint8_t(0));
            std::copy(c.strHostId.begin(), c.strHostId.end(), data.begin() + kSpaceHouseField);
            if (!SendBytes(sock, data)) return 3;
            ActorDescRecord record = VisitorRecord("Host", kGroupCreationInfo | kGroupFileBased);
            record.PutWord(ActorDescRecord::kBlobLength, c.nBlob);
            if (!SendBytes(sock, record.Bytes())) return 4;
            const uint32_t n = c.nCreation;
            const uint8_t size[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16),
                                     uint8_t(n >> 24)};
            return sock.Send(size, 4) == 4 ? 0 : 5;
        });
        EXPECT_EQ(nResult, 0);
        EXPECT_EQ(nCode, 0);
        EXPECT_FALSE(SceneLocation().bVisiting);
        EXPECT_FALSE(VisitConnected());
        const std::string strNew = NetLog().substr(nSeen);
        const size_t nAt = strNew.find(c.pszLast);
        ASSERT_NE(nAt, std::string::npos) << strNew;
        EXPECT_EQ(strNew.find("VS Hosta:", nAt + 1), std::string::npos)
            << "nothing after it: " << strNew;
    }
}

// A whole entry against a scripted host: the room built by the scene, the host's description
// given the host's address, the visit state set, voice and video by the rights, the read notices
// on, and the older host's problem when its protocol was not 4097.
TEST_F(EntryVisitorTest, TheVisitorEntersTheHostsRoom) {
    ASSERT_TRUE(SceneInit());
    struct Case {
        const char* pszName;
        uint32_t nHostProtocol;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"current host", kEntryProtocol, {}},
        {"older host", kEntryOldProtocol, {"ProblemDlg 969 null null OldProtNoWarn null"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_problems.TakeCalls();
        m_sound->m_rec.TakeCalls();
        const auto [nResult, nCode] = Enter([&c](platform::CSocket& sock, const PorterRequest&) {
            PorterReply first = MakeFirstAck('P');
            first[1] = uint8_t(c.nHostProtocol);
            first[2] = uint8_t(c.nHostProtocol >> 8);
            if (!SendBytes(sock, first)) return 1;
            if (!ReadVisitorGroup(sock, true)) return 2;
            std::array<uint8_t, kSpaceDataSize> data =
                WriteSpaceData({"Villa", kHostId, "HALL", 0x1u | 0x10u | 0x800u, 1});
            if (!SendBytes(sock, data)) return 3;
            ActorDescRecord host = VisitorRecord("Hosta", 0);
            host.PutFloat(ActorDescRecord::kPosX, 2.0f);
            if (!SendBytes(sock, WriteDescriptionGroup(host, false, {}))) return 4;
            return SendBytes(sock, MakeFinalAck(1.5f, -2.5f)) ? 0 : 5;
        });
        EXPECT_EQ(nResult, 1);
        EXPECT_EQ(nCode, 0);
        EXPECT_TRUE(SceneLocation().bVisiting);
        EXPECT_TRUE(VisitConnected());
        EXPECT_EQ(SceneLocation().dwHostAddress, kHostLoopback);
        EXPECT_EQ(VisitedRights(), 0x810u);
        EXPECT_EQ(VisitHouse().strHouse, "Villa");
        EXPECT_EQ(VisitHouse().strHostId, kHostId);
        EXPECT_EQ(VisitHouse().strKey, "Villa127.0");
        EXPECT_EQ(VisitHouse().dwHost, kHostLoopback);
        // The transfers go to the host the entry reached, named by its own description.
        const std::optional<CXferVisitedHost> xfer = XferVisitedHost();
        ASSERT_TRUE(xfer);
        EXPECT_EQ(xfer->dwAddress, kHostLoopback);
        EXPECT_EQ(xfer->strNick, "Hosta");
        EXPECT_EQ(m_problems.TakeCalls(), c.problems);
        const std::vector<std::string> sound = m_sound->m_rec.TakeCalls();
        EXPECT_NE(std::find(sound.begin(), sound.end(),
                            "VoiceConnectClient " + platform::GuidToText(Guid(1))),
                  sound.end());
        EXPECT_NE(std::find(sound.begin(), sound.end(), "VideoStart"), sound.end());
        const std::string strNet = NetLog();
        EXPECT_NE(strNet.find("VS Hosta: owner desc 255.255.255.255\n"), std::string::npos);
        EXPECT_NE(strNet.find("VS Hosta: rcv ack & pos 1.50 0.00 -2.50\n"), std::string::npos)
            << strNet;
        SceneLocation().bVisiting = false;
        SetVisitConnected(false);
    }
    SceneExit();
}

}  // namespace
