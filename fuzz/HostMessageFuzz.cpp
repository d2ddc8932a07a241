// Visitors' peer messages reach the host's space manager whatever they hold. The first byte
// chooses whether the space is on screen (bit 0) and whether visitors may move furniture (bit 1);
// the rest is the frame, its sender made the connection's address as the dispatcher does. Every
// frame is handled without a fault, the result word stays 0, the sender never gets its own frame
// back and another visitor gets nothing but the frame unchanged.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "actors/world/HouseHandlers.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "fuzz/ScriptSystemFuzzStart.h"
#include "rooms/PRGroup.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/testing/VisSockRecorder.h"

namespace {

constexpr uint32_t kSender = 0x0500000A;
constexpr uint32_t kOther = 0x0600000A;
constexpr uint32_t kOwn = 0x0900000A;

class CFuzzPeer : public CNullPeerPort {
public:
    uint32_t OwnIPAddr() override { return kOwn; }
};

struct CFuzzHost {
    CSpaceRecord* m_pSpace = nullptr;
    std::shared_ptr<spacestest::CVisSockRecorder> m_pSender;
    std::shared_ptr<spacestest::CVisSockRecorder> m_pOther;
};

void Check(bool bHolds) {
    if (!bHolds) abort();
}

CFuzzHost& StartOnce() {
    static CFuzzHost host = [] {
        CFuzzHost h;
        InstallPeerPort(std::make_shared<CFuzzPeer>());
        InstallShellPort(std::make_shared<CNullShellPort>());
        SpaceManInit();
        CSpaceMan& man = *TheSpaceMan();
        auto pRecord = std::make_unique<CSpaceRecord>(Symbols.Add("fuzzhall"), platform::GUID{1});
        pRecord->m_nRefCount = 1;
        h.m_pSpace = man.AddSpace(std::move(pRecord));
        auto pSofa = std::make_unique<CPRGroup>();
        pSofa->SetNameAtom(Symbols.Add("Sofa"));
        pSofa->m_nKind = 1;
        h.m_pSpace->m_groups[uint16_t(pSofa->GetNameAtom())] = std::move(pSofa);
        h.m_pSender = std::make_shared<spacestest::CVisSockRecorder>(1, kSender);
        h.m_pOther = std::make_shared<spacestest::CVisSockRecorder>(2, kOther);
        for (const auto& pSock : {h.m_pSender, h.m_pOther}) {
            pSock->m_pSpace = h.m_pSpace;
            man.AddVisitor(h.m_pSpace, pSock);
        }
        // Handlers that are not there: the arguments are built and the calls refused.
        for (int32_t nRow :
             {HH_ROOM_SIG, HH_WALKTO, HH_TELEPORT, HH_CHAT, HH_WHISPER, HH_EXPNOTIFY, HH_PSTNOTIFY,
              HH_RACTORCHG, HH_TPLINFOCHG, HH_INTERACT, HH_FINTERACT, HH_CONFIRM})
            AddHouseHandler(nRow, Symbols.Add("NoSuchHandler"));
        h.m_pSender->NoteAskedRoutine("Asked");
        std::atexit([] { SpaceManExit(); });
        return h;
    }();
    return host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartScriptSystemOnce();
    CFuzzHost& host = StartOnce();
    if (size == 0) return 0;
    SceneLocation().pCurrentSpace = (data[0] & 1) ? host.m_pSpace : nullptr;
    host.m_pSpace->m_nRights = (data[0] & 2) ? 0x200 : 0;
    std::vector<uint8_t> frame(data + 1, data + size);
    if (frame.size() >= 14)
        for (int i = 0; i < 4; ++i) frame[10 + size_t(i)] = uint8_t(kSender >> (8 * i));
    host.m_pSender->m_sent.clear();
    host.m_pOther->m_sent.clear();
    int nResult = 7;
    const int n = TheSpaceMan()->ProcessMG(frame.data(), frame.size(), *host.m_pSender, nResult);
    Check(nResult == 0 && (n == 0 || n == 1));
    Check(host.m_pSender->m_sent.empty());
    for (const std::vector<uint8_t>& sent : host.m_pOther->m_sent) Check(sent == frame);
    return 0;
}
