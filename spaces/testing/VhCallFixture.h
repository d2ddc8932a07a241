#pragma once

// The house-and-visitor module's tests: the real script system with the module's rows, each row
// called as the machine calls it and its registration checked against the test's table. The house
// tests add the real space manager with the space "hall" open and current below a base folder of
// their own, the peer link and the shell faked, visitors on recording connections and live actors.
// Both stand on the plain script system fixture unless a test names one that starts more of the
// program (the scene, the actors) around it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "actors/model/ActorDescRecord.h"
#include "actors/world/Actor.h"
#include "base/ports/PeerPort.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "net/wire/tests/GoldenFrames.h"
#include "platform/threads/Thread.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimArray.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/TestGuids.h"
#include "spaces/testing/VisSockRecorder.h"
#include "spaces/vhcall/VhCall.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace spacestest {

template <class TBase = sysfunctest::CScriptSystemTest>
class CVhRowsOn : public TBase {
protected:
    void SetUp() override {
        TBase::SetUp();
        platform::SetMainThreadId(platform::CurrentThreadId());
        ASSERT_EQ(VhCallInit(), 1);
    }
    void TearDown() override {
        VhCallExit();
        TBase::TearDown();
    }

    // The row called as the machine calls it: NIL for the arguments left out.
    static CPoly Sys(const char* pszName, std::vector<CPoly> args = {}) {
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        EXPECT_NE(pRecord, nullptr) << pszName;
        CPoly result;
        if (pRecord) SimCallSysfunc(*pRecord, result, uint32_t(args.size()), args.data());
        return result;
    }
    static CPoly Array(std::vector<CPoly> values) {
        return ArrayBuildFrom(CurrentRuntimeThread(), values.data(), uint32_t(values.size()));
    }
    static std::string Text(const CPoly& v) {
        return v.Tag() == kPolyString ? std::string(v.Chars(), v.Length()) : "<not a string>";
    }
    static bool IsBool(const CPoly& v, bool b) {
        return v.Tag() == kPolyBool && (v.Word() != 0) == b;
    }

    // A row as the test's table gives it: its arguments and their masks, its result and class.
    struct CSignature {
        const char* pszName;
        int nMin, nMax;
        std::vector<uint32_t> masks;
        uint32_t nResult;
        uint8_t nClass;
    };
    // The one record of the row's name, with that signature, help and a handler of its own, so
    // that reports name the right function.
    static void ExpectSignature(const CSignature& c) {
        const SysfuncRecord* p = SysfuncLookupName(c.pszName);
        ASSERT_NE(p, nullptr);
        EXPECT_NE(p->m_pHandler, nullptr);
        EXPECT_EQ(p->m_pNext, nullptr);
        EXPECT_EQ(p->m_nMinArgs, c.nMin);
        EXPECT_EQ(p->m_nMaxArgs, c.nMax);
        for (size_t i = 0; i < kSysfuncArgMasks; ++i)
            EXPECT_EQ(p->m_aArgMasks[i], i < c.masks.size() ? c.masks[i] : 0u) << "argument " << i;
        EXPECT_EQ(p->m_nResult, c.nResult);
        EXPECT_EQ(p->m_nClass, c.nClass);
        ASSERT_NE(p->m_pszHelp, nullptr);
        EXPECT_EQ(SysfuncFindByHandler(p->m_pHandler), p);
    }

    // A row of a family's table as the test's table gives it: its name and arguments' count.
    struct CArgCount {
        const char* pszName;
        int nMin, nMax;
    };
    // The family's rows in the table's order, each found by its name, with a handler and help of
    // its own.
    static void ExpectArgCounts(std::span<const SysfuncRecord> rows,
                                std::span<const CArgCount> cases) {
        ASSERT_EQ(rows.size(), cases.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            const CArgCount& c = cases[i];
            SCOPED_TRACE(c.pszName);
            const SysfuncRecord& row = rows[i];
            EXPECT_STREQ(row.m_pszName, c.pszName);
            EXPECT_EQ(SysfuncLookupName(c.pszName), &row);
            EXPECT_EQ(SysfuncFindByHandler(row.m_pHandler), &row) << "a handler of its own";
            EXPECT_EQ(row.m_nMinArgs, c.nMin);
            EXPECT_EQ(row.m_nMaxArgs, c.nMax);
            ASSERT_NE(row.m_pszHelp, nullptr);
            EXPECT_NE(row.m_pszHelp[0], '\0');
        }
    }
};

class CVhRowsTest : public CVhRowsOn<> {};

template <class TBase = sysfunctest::CScriptSystemTest>
class CVhHouseOn : public CVhRowsOn<TBase> {
protected:
    explicit CVhHouseOn(const char* pszFolder) : m_base{pszFolder} {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CVhRowsOn<TBase>::SetUp());
        StartAgencyAndSpaces(m_base.Path());
        ASSERT_EQ(SpaceManInit(), 1);
        m_pSpace = OpenTestSpace(m_base.Path(), Guid(1), "hall");
        ASSERT_NE(m_pSpace, nullptr);
        SceneLocation().pCurrentSpace = m_pSpace;
    }
    void TearDown() override {
        for (const std::shared_ptr<CActor>& pActor : m_actors) UnregisterLiveActor(pActor.get());
        m_actors.clear();
        SceneLocation() = CSceneLocation{};
        m_visitors.clear();
        StopSpaces();
        CVhRowsOn<TBase>::TearDown();
    }

    // The peer link of a host at kOwn, visiting while m_bVisiting says so: messages are built
    // in m_buf (their kinds kept) and those to the visited host kept.
    void LinkPeer() {
        m_peer->m_fnOwnIPAddr = [] { return kOwn; };
        m_peer->m_fnVisiting = [this] { return m_bVisiting; };
        m_peer->m_fnCreateMGBuf = [this](int32_t nKind) {
            m_kinds.push_back(nKind);
            return m_buf.data();
        };
        m_peer->m_fnVisSockSendMsg = [this](const uint8_t* p, size_t n) {
            m_toHost.emplace_back(p, p + n);
        };
    }

    // A visitor at the address with the nickname in its description, in the space (the hall
    // unless given).
    std::shared_ptr<CVisSockRecorder> Visit(uint32_t dwAddr, const std::string& strNick = "",
                                            CSpaceRecord* pSpace = nullptr) {
        auto pSock = std::make_shared<CVisSockRecorder>(m_nNextSocket++, dwAddr);
        pSock->m_desc.SetText(ActorDescRecord::kNickname, strNick, 64);
        pSpace = pSpace ? pSpace : m_pSpace;
        pSock->m_pSpace = pSpace;
        EXPECT_GE(TheSpaceMan()->AddVisitor(pSpace, pSock), 0);
        m_visitors.push_back(pSock);
        return pSock;
    }
    // A live actor of the holder at the address, named when a name is given.
    std::shared_ptr<CActor> LiveActor(const char* pszName, uint32_t dwAddr,
                                      EActorHolder holder = EActorHolder::Puppet) {
        std::shared_ptr<CActor> pActor = NewActorObject();
        if (pszName) pActor->m_atomName = Symbols.Add(pszName);
        pActor->m_dwIPAddr = dwAddr;
        RegisterLiveActor(pActor.get(), holder, int32_t(m_actors.size()));
        m_actors.push_back(pActor);
        return pActor;
    }
    // A visitor's puppet at the address, as scripts see it.
    CPoly ActorAt(uint32_t dwAddr) { return LiveActor(nullptr, dwAddr)->SelfValue(); }

    // The golden frames' sender (192.168.0.5) and addressed peer (10.0.0.7), as the wire keeps
    // them, and another peer.
    static constexpr uint32_t kOwn = 0x0500A8C0u;
    static constexpr uint32_t kAddrA = 0x0700000Au;
    static constexpr uint32_t kAddrB = 0x0B00000Au;
    static constexpr wiretest::CGolden kVisitGolden[] = {
#include "net/wire/tests/golden/VisitFrames.inc"
    };

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base;
    basetest::CPortFake<basetest::CPeerPortFake> m_peer;
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
    std::vector<uint8_t> m_buf = std::vector<uint8_t>(kPeerSendBuffer);
    std::vector<int32_t> m_kinds;
    std::vector<std::vector<uint8_t>> m_toHost;
    bool m_bVisiting = false;
    CSpaceRecord* m_pSpace = nullptr;
    std::vector<std::shared_ptr<CVisSockRecorder>> m_visitors;
    std::vector<std::shared_ptr<CActor>> m_actors;
    int64_t m_nNextSocket = 100;
};

class CVhHouseTest : public CVhHouseOn<> {
protected:
    using CVhHouseOn::CVhHouseOn;
};

}  // namespace spacestest
