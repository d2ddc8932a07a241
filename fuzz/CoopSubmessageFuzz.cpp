// Cooperation sub-messages from a peer, on both sides. The first byte picks the side (bit 0:
// the visitor's own connection, else a host-side connection) and whether the handles of the
// frame are replaced by live ones (bit 1: A and B both the session's or the window's handle);
// bit 2 keeps the input's own header instead of a well-formed one. The rest of the input is the
// frame from its sub-code on. The host holds one session managed by the connection, with a
// candidate it invited; the visitor holds one window of that connection. Nothing may read past
// the frame or touch a record after it went.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/coop/CoopMessages.h"
#include "net/coop/CoopSession.h"
#include "net/coop/CoopWindow.h"
#include "net/testing/CoopWindowViewFake.h"
#include "net/wire/PeerWire.h"
#include "platform/files/Path.h"
#include "platform/threads/Thread.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/core/ScriptSystem.h"
#include "spaces/SpaceRecord.h"
#include "spaces/User.h"
#include "spaces/testing/VisSockRecorder.h"

namespace {

void Check(bool bHolds) {
    if (!bHolds) abort();
}

struct CFuzzWorld {
    std::unique_ptr<CSpaceRecord> pSpace;
    std::shared_ptr<spacestest::CVisSockRecorder> pHostSide;  // a visitor's connection at the host
    std::shared_ptr<spacestest::CVisSockRecorder> pOwn;       // the visitor's connection to its host
};

CFuzzWorld& StartOnce() {
    static CFuzzWorld world = [] {
        platform::SetMainThreadId(platform::CurrentThreadId());
        char szFolder[] = "/tmp/coopfuzzXXXXXX";
        Check(mkdtemp(szFolder) != nullptr);
        setenv("TESSARAND_CONFIG", szFolder, 1);
        platform::SetBaseFolder(szFolder);
        std::string strError;
        Check(ScriptSystemInit({}, strError));
        Check(ActivateUser(kUserRightCoop, "Host", "Hut", 0x0100007Fu, "01", 0x0100007Fu,
                           nullptr) == 1);
        CoopManInit();
        CFuzzWorld w;
        w.pSpace = std::make_unique<CSpaceRecord>(Symbols.Add("fuzz"), platform::GUID{});
        w.pHostSide = std::make_shared<spacestest::CVisSockRecorder>(1, 0x0A00000Au);
        w.pHostSide->m_pSpace = w.pSpace.get();
        w.pOwn = std::make_shared<spacestest::CVisSockRecorder>(2, 0x0B00000Au);
        return w;
    }();
    return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzWorld& world = StartOnce();
    if (size < 1) return 0;
    const uint8_t nMode = data[0];
    ++data;
    --size;
    nettest::CScopedCoopViews views;

    // The host's session: managed by the connection, with an invited candidate on it.
    auto pSession = std::make_shared<CCoopServer>();
    Check(pSession->Register(pSession));
    pSession->m_nSpace = 1;
    pSession->m_pManager = std::make_shared<CCoopUser>(pSession.get(), "Mgr", kCoopManager);
    pSession->m_pManager->m_bVisitor = true;
    pSession->m_pManager->m_pSock = world.pHostSide;
    auto pAnn = std::make_shared<CCoopUser>(pSession.get(), "Ann", kCoopInvited);
    pAnn->m_bVisitor = true;
    pAnn->m_pSock = world.pHostSide;
    pSession->m_candidates["Ann"] = pAnn;
    pAnn.reset();
    // The visitor's window.
    CoopProcessMG(std::vector<uint8_t>(
                      [] {
                          std::vector<uint8_t> buf(200);
                          buf.resize(size_t(CrCoopMG(buf.data(), buf.size(), kCoopOpenClient, 9, 0,
                                                     {"t", "about:blank", 1, 1})));
                          return buf;
                      }()),
                  world.pOwn);
    Check(CoopWindowListSize() == 1);
    const uint32_t hWindow = uint32_t(std::stoul(views.Log().events.back().substr(5)));

    std::vector<uint8_t> frame;
    if (nMode & 4) {
        frame.assign(data, data + size);
    } else {
        frame.resize(wire::kHeaderLength);
        frame.insert(frame.end(), data, data + std::min<size_t>(size, 1010));
        wire::WriteHeaderStart(frame, wire::MG_COOP, 0x0100007Fu);
        wire::WriteHeaderLength(frame, uint16_t(frame.size()));
        if ((nMode & 2) && frame.size() >= kCoopHeader) {
            const uint32_t h = (nMode & 1) ? hWindow : pSession->Handle();
            wire::PutU32(frame, 15, h);
            wire::PutU32(frame, 19, h);
        }
    }
    CoopProcessMG(frame, (nMode & 1) ? std::shared_ptr<CVisSockBase>(world.pOwn)
                                     : std::shared_ptr<CVisSockBase>(world.pHostSide));

    pSession->Close();
    CoopSessionsReset();
    CoopWindowsReset();
    Check(CoopPageMapSize() == 0);
    world.pHostSide->m_sent.clear();
    world.pOwn->m_sent.clear();
    return 0;
}
