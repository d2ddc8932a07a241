// Visit messages from peers reach the puppet master whatever they hold. The first byte's low bit
// chooses a visit with the message coming from the visited host (so the host's kinds are taken),
// the rest is the message. Every message is handled without a fault and without an exception
// escaping, and a puppet that stays keeps its skeleton's arrays.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "actors/model/TemplateCache.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/PuppetMessage.h"
#include "actors/world/Servant.h"
#include "actors/world/testing/PoseFixture.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "fuzz/ScriptSystemFuzzStart.h"
#include "scene/SceneEnter.h"

namespace {

constexpr uint32_t kSender = 0x0500000A;
constexpr uint32_t kHost = 0x0100000A;
constexpr uint32_t kOwn = 0x0900000A;
constexpr size_t kParts = 6;

bool g_bVisiting = false;

class CFuzzPeer : public CNullPeerPort {
public:
    bool Visiting() override { return g_bVisiting; }
    uint32_t OwnIPAddr() override { return kOwn; }
};

// A log window exists, so that every logging path runs.
class CFuzzShell : public CNullShellPort {
public:
    uint32_t LogViewWindow() override { return 1; }
};

void StartOnce() {
    static const bool bStarted = [] {
        InstallPeerPort(std::make_shared<CFuzzPeer>());
        InstallShellPort(std::make_shared<CFuzzShell>());
        ActorModelInit();
        ActorsWorldInit();
        ServantModuleInit();
        SceneLocation().dwHostAddress = kHost;
        return true;
    }();
    (void)bStarted;
}

// A fresh puppet table with one puppet of the sender: messages may replace or remove it.
CActor* FreshPuppet() {
    PuppetMasterExit();
    PuppetMasterInit();
    std::shared_ptr<CActor> p = NewActorObject();
    p->SetTemplate(Symbols.Add("Posed"), actorworldtest::PoseTemplate(kParts));
    p->UpdatePartCorners();
    p->m_dwIPAddr = kSender;
    AddPuppetByAddr(kSender, p);
    // The last input's puppets leave before the tables made with the first actor.
    static const bool bExitSet = std::atexit([] { PuppetMasterExit(); }) == 0;
    (void)bExitSet;
    return p.get();
}

void Check(bool bHolds) {
    if (!bHolds) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartScriptSystemOnce();
    StartOnce();
    if (size == 0) return 0;
    CActor* pPuppet = FreshPuppet();
    g_bVisiting = data[0] & 1;
    std::vector<uint8_t> message(data + 1, data + size);
    if (g_bVisiting && message.size() >= 14)
        for (int i = 0; i < 4; ++i) message[10 + size_t(i)] = uint8_t(kHost >> (8 * i));
    Check(MessageForPuppet(message.data(), message.size(), nullptr) == 1);
    if (FindPuppetActor(kSender) == pPuppet)
        Check(pPuppet->m_pTarget.size() == kParts && pPuppet->m_pbJointSet.size() == kParts);
    for (CActor* pServant : Servants()) RemoveServant(pServant);
    return 0;
}
