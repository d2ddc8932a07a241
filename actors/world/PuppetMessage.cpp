// MessageForPuppet: a received visit message, read whole and checked, turned into its effect on
// the sender's puppet, a servant or the owner.
#include "actors/world/PuppetMessage.h"

#include <array>
#include <cctype>
#include <cstdarg>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/Expression.h"
#include "actors/model/Template.h"
#include "actors/model/TemplateCache.h"
#include "actors/world/Actor.h"
#include "actors/world/HouseHandlers.h"
#include "actors/world/Owner.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/RemoteCall.h"
#include "actors/world/Servant.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/settings/Registry.h"
#include "base/shell/ShellWeb.h"
#include "base/text/Format.h"
#include "base/text/ResourceFormat.h"
#include "base/text/TextTools.h"
#include "platform/net/Socket.h"
#include "rooms/PRGroup.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "scene/plugin/RendererBinding.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/TemplateCompile.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/SimMachine.h"

namespace {

// Passed to Say for puppets, servants and furniture groups alike, so a change here alters how all
// received lines are spoken.
constexpr int32_t kSpeechStyle = 1;
constexpr int32_t kLogActorKind = 2;
// Used in Chat for a line of the visited host when it has no puppet here. Such a line carries
// speaker atom 0, whereas the actor kind above goes with the atom of a name.
constexpr int32_t kLogHostKind = 10;
constexpr const char* kNoSpeakerName = "???";
// Whispers: the view line's format (speaker, text) and the log line's (text).
constexpr uint32_t kStrWhisperShown = 834;
constexpr uint32_t kStrWhisperLogged = 835;
constexpr uint32_t kStrDismissed = 801;
constexpr uint32_t kStrPostureTaken = 1176;
constexpr int32_t kWhisperSound = 6;
constexpr int32_t kWhisperColor = 65;
// Main frame messages: an unknown visitor, the dismissal notice, leaving the visited house.
constexpr uint32_t kMsgUnknownVisitor = 1199;
constexpr uint32_t kMsgLeaveVisitedHouse = 1269;
constexpr int32_t kNoticeLogged = 1;
constexpr size_t kPostureTextMax = 1024;
constexpr size_t kPostureNameMax = 256;
constexpr int32_t kGroupKindFurniture = 1;
constexpr uint32_t kStrFileRefused = 901;
constexpr int32_t kFileRefusedColor = 225;
// A group move as received: redraw, not announced again, marked as received.
constexpr uint32_t kGroupMoveFlags = kMoveRedraw | kMoveNoPeers | kMoveReceived;
// Both ends belong to the range: in MovableFurniture a group of kind 8 passes, one of kind 0 or 9
// does not.
constexpr int32_t kFurnitureTypeFirst = 1;
constexpr int32_t kFurnitureTypeLast = 8;
constexpr int32_t kThingOnObject = 2;
constexpr uint32_t kRightOpenUrl = 0x400;
constexpr int kAnswerOk = 1;

// Written only by CPeerChangeScope and read outside this file through PeerChangeBeingApplied. Code
// that runs inside a scope can ask whether the change it sees came from a peer.
bool g_bPeerChange = false;  // main thread

// Marks a peer's change as being applied for its scope.
class CPeerChangeScope {
public:
    // The old value is kept so that scopes can nest: an inner one that ends puts back true, and
    // only the outermost puts back false.
    CPeerChangeScope() : m_bOld(g_bPeerChange) { g_bPeerChange = true; }
    // Runs on an exception too. MessageForPuppet catches whatever a handler throws and the program
    // goes on, so without this restore the flag would stay true and later local changes would pass
    // for a peer's.
    ~CPeerChangeScope() { g_bPeerChange = m_bOld; }
    CPeerChangeScope(const CPeerChangeScope&) = delete;
    CPeerChangeScope& operator=(const CPeerChangeScope&) = delete;

private:
    bool m_bOld;
};

int OpenUrlWithShell(const char* pszUrl) { return ShellOpen(pszUrl); }
// UrlOpen calls this without a null test. That holds because it starts with the shell's opener and
// SetPeerUrlOpener turns a null into that same opener.
PeerUrlOpener g_urlOpener = OpenUrlWithShell;

// Without a net log nothing is formatted. Text that came from a peer must be passed as an argument
// for %s and not as the format, since a percent sign in it would otherwise be read as a
// conversion.
void NetLogF(const char* pszFormat, ...) {
    std::shared_ptr<CLogFile> pLog = NetLogFile();
    if (!pLog) return;
    char buf[1024];
    va_list args;
    va_start(args, pszFormat);
    VFormatN(buf, sizeof buf, pszFormat, args);
    va_end(args);
    pLog->Write(buf);
}

std::string Dotted(uint32_t dwAddress) { return platform::AddressToDotted(dwAddress); }

// A resource format filled with texts, at most kFormatLimit - 1 characters.
std::string FormatTexts(uint32_t nFormat, const char* pszDefault,
                        std::initializer_list<std::string_view> texts) {
    std::string out = FormatResourceTexts(nFormat, pszDefault, texts);
    if (out.size() > kFormatLimit - 1) out.resize(kFormatLimit - 1);
    return out;
}

bool LogWindowExists() { return ShellPort()->LogViewWindow() != 0; }

void LogActorLine(const CActor& actor, const std::string& strText) {
    if (LogWindowExists())
        ShellPort()->LogViewAddSpeakerLines(strText, actor.m_atomName, kLogActorKind,
                                            actor.m_nTalkColor);
}

void LogActorExpression(const CActor& actor, int32_t nExpression) {
    if (LogWindowExists())
        ShellPort()->LogViewAddSpeakerAtomEntry(nExpression, actor.m_atomName, kLogActorKind,
                                                actor.m_nTalkColor);
}

bool Visiting() { return PeerPort()->Visiting(); }

// At home this is false for every sender, so the kinds reserved for a host are refused there. The
// scene's host address is compared only while a visit is on.
bool FromVisitedHost(uint32_t dwSender) {
    return Visiting() && dwSender == SceneLocation().dwHostAddress;
}

// The puppets' actors in slot order.
std::vector<CActor*> Puppets() {
    // The pointers are borrowed, as the table keeps owning the actors. Use the list before
    // anything removes or replaces a puppet.
    std::vector<CActor*> actors;
    for (int32_t n = 0; n < PuppetTableSize(); ++n)
        if (PuppetEntry* pEntry = PuppetEntryAt(n); pEntry && pEntry->actor)
            actors.push_back(pEntry->actor.get());
    return actors;
}

CActor* FindSenderPuppet(uint32_t dwAddress) { return FindPuppetActor(dwAddress); }

// A sender without a puppet; after a walk or teleport the visit is repaired: a visitor tells its
// main frame, a host sends away the visitor of that address.
void UnknownActor(uint32_t dwSender, bool bRepair) {
    // Callers pass true for bRepair only for WalkTo and Teleport. Other kinds from a sender
    // without a puppet leave a trace in the log and change nothing.
    const std::string strAddress = Dotted(dwSender);
    NetLogF("PM: unknown actor %s\n", strAddress.c_str());
    if (!bRepair) return;
    if (Visiting()) {
        // The address travels as a double, which holds every 32-bit value exactly. The return
        // below keeps a visiting machine out of the host's branch, even when there is no visited
        // space.
        if (SpacesPort()->VisitedSpace())
            ShellPort()->PostUserMessage(kMsgUnknownVisitor, double(dwSender), 0, 0);
        return;
    }
    if (void* pVisitor = SpacesPort()->FindVisitor(dwSender)) {
        DebugLogF("F Dismiss unknown act %s\n", strAddress.c_str());
        SpacesPort()->DismissVisitor(pVisitor, 0);
    }
}

// The slot of the first entry with the address, with or without an actor; -1 for none.
int32_t SlotOfAddress(uint32_t dwAddress) {
    // Entries without an actor have to count, because ReplaceActor looks here for the slot that an
    // earlier failed rebuild left empty.
    for (int32_t n = 0; n < PuppetTableSize(); ++n)
        if (PuppetEntry* pEntry = PuppetEntryAt(n); pEntry && pEntry->address == dwAddress)
            return n;
    return -1;
}

// A description from a received record with the blob that followed it and the creation
// information the same sender completed before.
CActorDescRef DescFromMessage(const CPuppetMsg& msg) {
    ActorDescRecord record;
    record.Clear();
    // The message is const, so its record is copied before the blob is attached to it. The record
    // must be present here: it is dereferenced without a test, relying on the reader to have
    // filled it for the kinds that lead here.
    record = *msg.record;
    record.SetBlob(int32_t(msg.bytes.size()), msg.bytes.data());
    CActorDescRef desc = CActorDescRef::Adopt(NewActorDescFromRecord(record));
    if (!desc) return desc;
    if (!record.Blob().empty()) desc->SetBlob(uint32_t(record.Blob().size()), record.Blob().data());
    // The creation information comes in earlier messages: BeginCI opens it and CI adds the pieces.
    // When the port has none for this sender, the description keeps what it was created with.
    if (std::optional<std::vector<uint8_t>> ci = PeerPort()->GetCI(msg.dwSender))
        desc->m_creationInfo = std::move(*ci);
    return desc;
}

// The sender's puppet rebuilt from its new description in its slot, keeping place, rotation,
// visibility and state. A rebuild that fails leaves the slot and its address without an actor,
// so that a later change of that sender can fill it again.
void ReplaceActor(const CPuppetMsg& msg) {
    const int32_t nSlot = SlotOfAddress(msg.dwSender);
    // An unknown address gives slot -1, for which PuppetEntryAt answers null, so this one test
    // covers both an address not found and a slot outside the table.
    PuppetEntry* pEntry = PuppetEntryAt(nSlot);
    if (!pEntry) {
        UnknownActor(msg.dwSender, false);
        return;
    }
    CActorDescRef desc = DescFromMessage(msg);
    if (!desc) return;
    // The old actor is taken out only after the description was made, so a bad description leaves
    // the puppet as it was. The old pointer is null when the slot was already empty from an
    // earlier failure.
    std::shared_ptr<CActor> pOld = std::move(pEntry->actor);
    pEntry->actor = RecreateActorFromDesc(pOld, *desc);
    if (pEntry->actor) RegisterLiveActor(pEntry->actor.get(), EActorHolder::Puppet, nSlot);
}

// An actor the host announces enters as a puppet under the address the message gives.
void EnterActor(const CPuppetMsg& msg) {
    CActorDescRef desc = DescFromMessage(msg);
    std::shared_ptr<CActor> pActor = desc ? desc->Create(false) : nullptr;
    desc = {};
    if (!pActor) {
        OutputDebugF("PuppetMaster: Couldn't create actor");
        return;
    }
    // Reached only once the actor exists, so a failed creation leaves the visitor flag and the
    // table untouched.
    SpacesPort()->SetNoVisitors(false);
    AddPuppetByAddr(msg.dwTarget, std::move(pActor));
}

// A house signal to the handlers of row 0: the sender's puppet, or its address without one.
void RoomSignal(const CPuppetMsg& msg) {
    RuntimeThread& thread = CurrentRuntimeThread();
    CActor* pPuppet = FindSenderPuppet(msg.dwSender);
    // The string is held in a root of this thread while the handlers run, and the argument is read
    // from that root.
    CPolyRoot text(thread,
                   sim::NewStringCopy(thread, msg.texts[0].data(), uint32_t(msg.texts[0].size())));
    // A handler must expect either an actor or a number. The address is passed as a signed number,
    // so one with the top bit set arrives negative: 0xC0A80001 becomes -1062731775.
    CallHouseHandlers(
        HH_ROOM_SIG,
        {pPuppet ? pPuppet->SelfValue() : CPoly::Int(int32_t(msg.dwSender)), text.Value()});
}

void Leave(uint32_t dwAddress, bool bDismissed) {
    // The view is redrawn only when PuppetLeave reports that a puppet was there. The last argument
    // keeps the handlers of row 3 from running for departures that arrive as messages.
    if (PuppetLeave(dwAddress, bDismissed, false)) ScenePort()->Render(0);
}

// The owner for this machine's own address, else that address's puppet.
CActor* TargetOf(uint32_t dwAddress) {
    // The own address is tested first because the puppet table holds the other people of the visit
    // and not the owner. An address that belongs to nobody here gives null.
    if (dwAddress == PeerPort()->OwnIPAddr()) return OwnerActor();
    return FindSenderPuppet(dwAddress);
}

CActor* FindServant(const std::string& strName) {
    // The name is looked up and not added, so a name sent by a peer that matches nothing here does
    // not enter the atom table. Atom 0 means that no such name is known, hence no such servant.
    const uint32_t nAtom = Symbols.Find(strName.c_str());
    return nAtom ? FindServantByAtom(nAtom) : nullptr;
}

CActor* ServantOrTrace(const std::string& strName) {
    CActor* pServant = FindServant(strName);
    if (!pServant) NetLogF("PM: unknown servant %s\n", strName.c_str());
    return pServant;
}

// Serves puppets and servants alike. The actor is made visible before it gets its goal, so a
// hidden one is seen walking.
void WalkTo(CActor& actor, const CPuppetMsg& msg) {
    actor.SetVisible(true, false);
    actor.SetWalkTarget(msg.vec, msg.fA, 0, msg.nA != 0);
}

// The order matters: the actor is shown, then placed, and UpdateRegion comes last so that it works
// from the new position.
void Teleport(CActor& actor, const CPuppetMsg& msg) {
    actor.SetVisible(true, false);
    actor.SetPosRot(msg.vec.x, msg.vec.y, msg.vec.z, msg.fA, msg.fB, true);
    actor.UpdateRegion();
}

void ReceiveJoints(CActor& actor, std::span<const uint8_t> records) {
    // Changed joints are followed by Flag, here as in PostureByMessage and SetJointAxis. Keep the
    // two together when adding another way to change a joint.
    actor.ReceiveJoints(records);
    actor.Flag();
}

// A face posture sent as its packed values: turned into text, compiled and made current. A
// payload that does not give a posture changes nothing. Compiled quietly: a peer's bad posture
// must not open error boxes here.
void PostureByMessage(CActor& actor, std::span<const uint8_t> payload) {
    std::array<char, kPostureTextMax> text{};
    std::array<char, kPostureNameMax> name{};
    if (!PosturePayloadToText(payload.data(), payload.size(), text.data(), text.size(), name.data(),
                              name.size()))
        return;
    // A copy of the user's options, so that the quiet setting holds for this one compilation and
    // the user's own choice stays as it is.
    CompilerOptionBlock options = CompilerUserOptions;
    options[kOptQuiet] = 1;
    auto pCompiler = std::make_unique<CCompiler>(options);
    CompiledPosture compiled;
    // The actor is first touched after this test. A text that does not compile therefore leaves
    // the current posture in force.
    if (!CompilePosture(*pCompiler, text.data(), compiled, nullptr)) return;
    Posture posture;
    posture.Fill(compiled);
    actor.SetCurrentPosture(posture);
    actor.Flag();
    // The window is tested here although LogActorLine tests it again: this saves loading and
    // filling the format when nobody would see the line.
    if (LogWindowExists()) LogActorLine(actor, FormatTexts(kStrPostureTaken, "%s", {name.data()}));
}

// Axis 0 is flex, 1 is twist and 2 is pivot. Any other number moves no joint.
void SetJointAxis(CActor& actor, int32_t nAxis, int32_t nJoint, int32_t nAngle) {
    if (nAxis == 0)
        SetJointFlex(&actor, nJoint, nAngle);
    else if (nAxis == 1)
        SetJointTwist(&actor, nJoint, nAngle);
    else if (nAxis == 2)
        actor.SetJointPivot(nJoint, nAngle);
    actor.Flag();
}

// The chat hook FUNCTION with (ACTOR, STRING); its answer does not matter.
void CallChatHook(CActor& actor, const std::string& strText) {
    // Routine number 0 means that no hook is set, and nothing is allocated in that case.
    const uint32_t nHook = SpacesPort()->ChatHookRoutine();
    if (!nHook) return;
    RuntimeThread& thread = CurrentRuntimeThread();
    CPolyRoot text(thread, sim::NewStringCopy(thread, strText.data(), uint32_t(strText.size())));
    const CPoly args[2] = {actor.SelfValue(), text.Value()};
    CPoly result;
    SimCallFunction(nHook, result, 2, args, thread);
}

void Chat(const CPuppetMsg& msg) {
    const std::string& strText = msg.texts[0];
    CActor* pPuppet = FindSenderPuppet(msg.dwSender);
    if (!pPuppet) {
        if (!LogWindowExists()) return;
        if (FromVisitedHost(msg.dwSender))
            ShellPort()->LogViewAddSpeakerLines(strText, 0, kLogHostKind, 0);
        else
            ShellPort()->LogViewAddSpeakerLines(strText, Symbols.Add(kNoSpeakerName), kLogActorKind,
                                                0);
        return;
    }
    // Tested before balloon, log and hook, so a muted puppet's line reaches none of them.
    if (pPuppet->m_bMuted) return;
    // Say takes a pointer to a changeable string while the message is const, so it gets a copy.
    // The log and the hook use the received text, whatever Say does with its own.
    std::string strSaid = strText;
    pPuppet->Say(&strSaid, kSpeechStyle, true, true);
    LogActorLine(*pPuppet, strText);
    CallChatHook(*pPuppet, strText);
}

// The whisper shows in the view and sounds even without a log window. The log line's format has no
// speaker in it because the name goes along as an atom.
void ShowWhisper(const std::string& strSpeaker, uint32_t nSpeakerAtom, int32_t nColor,
                 const std::string& strText) {
    ShellPort()->SetViewMessage(FormatTexts(kStrWhisperShown, "%s: %s", {strSpeaker, strText}),
                                kWhisperColor);
    SoundPort()->PlaySlotSound(kWhisperSound, false, nullptr);
    if (LogWindowExists())
        ShellPort()->LogViewAddSpeakerLines(FormatTexts(kStrWhisperLogged, "%s", {strText}),
                                            nSpeakerAtom, kLogActorKind, nColor);
}

void Whisper(const CPuppetMsg& msg) {
    // A whisper can reach a machine it is not meant for, so the target is compared with the own
    // address and one for somebody else is dropped without a trace.
    const bool bToMe = msg.dwTarget == PeerPort()->OwnIPAddr();
    CActor* pPuppet = FindSenderPuppet(msg.dwSender);
    if (pPuppet) {
        if (pPuppet->m_bMuted || !bToMe) return;
        ShowWhisper(pPuppet->GetQualifiedName(), pPuppet->m_atomName, pPuppet->m_nTalkColor,
                    msg.texts[0]);
        return;
    }
    if (!Visiting()) {
        UnknownActor(msg.dwSender, false);
        return;
    }
    if (!bToMe) return;
    // A host without a nickname gives an empty name, and then atom 0 is used instead of adding an
    // empty text to the atom table.
    const std::string strHost = GetHostNickName().value_or("");
    ShowWhisper(strHost, strHost.empty() ? 0 : Symbols.Add(strHost.c_str()), 0, msg.texts[0]);
}

void Interact(CActor& puppet, const CPuppetMsg& msg) {
    const uint32_t nAtom = Symbols.Add(msg.texts[0].c_str());
    // No target address means an interaction without a partner, so the sender's puppet runs its
    // soul code alone.
    if (msg.dwTarget == kNoAddress) {
        puppet.CallSoulCode(nAtom);
        return;
    }
    CActor* pTarget = TargetOf(msg.dwTarget);
    if (!pTarget) return;
    // The request is posted only when the interaction really started and the partner is the owner.
    // With another puppet as partner the puppet starts, but nothing is asked here.
    if (puppet.StartInteraction(nAtom, pTarget) && pTarget == OwnerActor())
        ShellPort()->PostInteractionRequest(nAtom, &puppet);
}

// The roles are the reverse of Interact: the target is the actor that interacts, and the sender's
// puppet is handed to it as the partner. A nonzero nA is passed on as true.
void Confirm(CActor& puppet, const CPuppetMsg& msg) {
    if (msg.dwTarget == kNoAddress) return;
    CActor* pTarget = TargetOf(msg.dwTarget);
    if (!pTarget) return;
    pTarget->InteractWith(Symbols.Add(msg.texts[0].c_str()), &puppet, msg.nA != 0);
}

// The first text names the interaction, the second the furniture. While visiting, the group is
// found by its name in the visited space; at home it is found by atom, and a name without an atom
// cannot belong to a group.
void FurnInteract(CActor& puppet, const CPuppetMsg& msg) {
    CPolyGroup* pGroup = nullptr;
    if (Visiting()) {
        pGroup = SpacesPort()->FindGroupOrThing(kGroupKindFurniture, msg.texts[1]);
    } else if (const uint32_t nGroup = Symbols.Find(msg.texts[1].c_str())) {
        pGroup = SpacesPort()->FindGroup(nGroup);
    }
    if (pGroup) puppet.FurnInteraction(Symbols.Add(msg.texts[0].c_str()), pGroup);
}

// A file the host now has: every puppet whose description waits for it asks again.
void FileReady(const CPuppetMsg& msg) {
    if (!Visiting()) return;
    for (CActor* pActor : Puppets()) {
        CActorDesc* pDesc = pActor ? pActor->m_pDesc : nullptr;
        // FindRequest is asked first, so descriptions that do not wait for this file are left
        // alone and no needless request goes out.
        if (pDesc && pDesc->FindRequest(msg.texts[0])) pDesc->RenewRequest(msg.texts[0]);
    }
}

void Dismiss(const CPuppetMsg& msg) {
    // A dismissal of somebody else only removes that puppet here, with the notice for dismissed
    // people. What follows concerns this machine's own visit.
    if (msg.dwTarget != PeerPort()->OwnIPAddr()) {
        Leave(msg.dwTarget, true);
        return;
    }
    ShellPort()->ShowPeerNotice(LoadResourceString(kStrDismissed).value_or(""), kNoticeLogged);
    // Leaving is posted and not done on the spot, so this handler can finish before the main frame
    // ends the visit.
    ShellPort()->PostUserMessage(kMsgLeaveVisitedHouse, 0, 0, 0);
}

// A furniture group of the space on screen by name: the visited space's while visiting, else the
// own current space's (by the name's atom).
CPolyGroup* FindFurniture(const std::string& strName) {
    if (Visiting()) return SpacesPort()->FindGroupOrThing(kGroupKindFurniture, strName);
    const uint32_t nAtom = Symbols.Find(strName.c_str());
    return nAtom ? SpacesPort()->FindGroup(nAtom) : nullptr;
}

// A furniture group that moves and turns: group types 1 to 8 only.
CPRGroup* MovableFurniture(const std::string& strName) {
    CPolyGroup* pGroup = FindFurniture(strName);
    if (!pGroup || pGroup->m_nKind < kFurnitureTypeFirst || pGroup->m_nKind > kFurnitureTypeLast)
        return nullptr;
    // The cast is needed after the kind test, because the number alone does not prove the class.
    // Callers get null in either case and trace the name.
    return dynamic_cast<CPRGroup*>(pGroup);
}

CRoom* CurrentRoom() {
    CScene* pScene = TheScene();
    // Null without a scene, and also for a scene without a room, so callers must test the result.
    return pScene ? pScene->Room() : nullptr;
}

void Render() { ScenePort()->Render(0); }

void Lighting(const CPuppetMsg& msg) {
    const CRendererExports* pPlugin = RendererPlugin();
    // When the renderer has no lighting function the whole message is dropped: the space's stored
    // lighting stays as it was and nothing is redrawn.
    if (!pPlugin || !pPlugin->SetLighting) return;
    const std::array<float, 3> direction{msg.vec.x, msg.vec.y, msg.vec.z};
    pPlugin->SetLighting(direction.data(), msg.nA, msg.nB, msg.nC);
    SpacesPort()->SetLighting(direction, msg.nA, msg.nB, msg.nC);
    Render();
}

// Unlike PRGroupMove and PRGroupRotate, this puts no limit on the group's kind. A name that is not
// found is only traced, together with the number received.
void GroupMove(const CPuppetMsg& msg) {
    // The word at 14 is the group's number; the group is found by its name.
    CPolyGroup* pGroup = SpacesPort()->FindGroupOrThing(kGroupKindFurniture, msg.texts[0]);
    if (pGroup)
        pGroup->MoveTo(msg.vec, kGroupMoveFlags);
    else
        DebugLogF("NF gr mov %d %s\n", msg.nA, msg.texts[0].c_str());
}

void PRGroupMove(const CPuppetMsg& msg) {
    if (CPRGroup* pGroup = MovableFurniture(msg.texts[0]))
        pGroup->ApplyPeerMove(msg.vec);
    else
        DebugLogF("NF prgr mov %s\n", msg.texts[0].c_str());
}

void PRGroupRotate(const CPuppetMsg& msg) {
    if (CPRGroup* pGroup = MovableFurniture(msg.texts[0]))
        pGroup->ApplyPeerRotate(double(msg.nA));
    else
        DebugLogF("NF prgr rot %s\n", msg.texts[0].c_str());
}

// The place kind and the last two values come from the message and no target group is given.
// ThingDragToGroup instead uses a fixed place kind and passes the group it found.
void ThingDragTo(const CPuppetMsg& msg) {
    CPolyGroup* pThing = SpacesPort()->FindThingById(msg.nA);
    if (!pThing) {
        DebugLogF("NF rem thing %d\n", msg.nA);
        return;
    }
    SpacesPort()->MoveThing(pThing, msg.nB, msg.vec, nullptr, msg.nC, msg.nD);
}

void ThingDragToGroup(const CPuppetMsg& msg) {
    CPolyGroup* pThing = SpacesPort()->FindThingById(msg.nA);
    // The word at 30 is the destination's number; it is found by its name.
    CPolyGroup* pTarget =
        pThing ? SpacesPort()->FindGroupOrThing(kGroupKindFurniture, msg.texts[0]) : nullptr;
    // The target is not searched for when the thing is missing, so the trace below names both and
    // does not tell which one failed.
    if (!pThing || !pTarget) {
        DebugLogF("NF rem thing %d/gr %s\n", msg.nA, msg.texts[0].c_str());
        return;
    }
    SpacesPort()->MoveThing(pThing, kThingOnObject, msg.vec, pTarget, -1, 0);
}

void Paint(const CPuppetMsg& msg) {
    CSpaceItem item;
    item.m_strName = msg.texts[0];
    item.m_nIndex = msg.nA;
    // The paint goes to the space on screen: the visited one during a visit, else the own current
    // one. Without either it is dropped.
    CSpaceRecord* pSpace = Visiting() ? SpacesPort()->VisitedSpace() : SpacesPort()->CurrentSpace();
    if (!pSpace) {
        DebugLogText("F nospace for PAINT\n");
        return;
    }
    SpacesPort()->AddPaint(pSpace, 1, item, true);
}

// The question is handed to the window as a record, so this handler does not wait for an answer.
// The servant is absent for Quest and LQuest; for SQuest and SLQuest it is the third text, and
// even an empty name differs from none.
void Question(const CPuppetMsg& msg, std::optional<std::string> servant) {
    PeerQuestionRecord q;
    q.dwSender = msg.dwSender;
    q.servant = std::move(servant);
    q.strFirst = msg.texts[0];
    q.strSecond = msg.texts[1];
    q.choices = msg.choices;
    ShellPort()->PostPeerRecord(kMsgPeerQuestion, std::move(q));
}

// Two message shapes share one record. Ans fills both texts and gives index -1. LAns has one text,
// which goes second: with nA 2 and the text "Tea" the record holds "", "Tea" and 2.
void Answer(const CPuppetMsg& msg, std::string strFirst, std::string strSecond, int32_t nIndex) {
    PeerAnswerRecord a;
    a.dwSender = msg.dwSender;
    a.strFirst = std::move(strFirst);
    a.strSecond = std::move(strSecond);
    a.nIndex = nIndex;
    ShellPort()->PostPeerRecord(kMsgPeerAnswer, std::move(a));
}

// A file a visitor offers to this machine. Its name becomes a file when accepted: only a plain
// name is taken.
void FileOffer(const CPuppetMsg& msg) {
    if (!FindSenderPuppet(msg.dwSender) || msg.dwTarget != PeerPort()->OwnIPAddr()) return;
    if (!IsPlainFileName(msg.texts[0], kFileOfferNameMax)) {
        NetLogF("PM: file offer refused from %s\n", Dotted(msg.dwSender).c_str());
        return;
    }
    FileOfferRecord offer;
    offer.dwSender = msg.dwSender;
    offer.strName = msg.texts[0];
    offer.nHandle = msg.nA;
    ShellPort()->PostPeerRecord(kMsgPeerFileOffer, std::move(offer));
}

void FileRefused(const CPuppetMsg& msg) {
    CActor* pPuppet = FindSenderPuppet(msg.dwSender);
    // Only a response with nB equal to 0 counts as a refusal here; any other value leaves the file
    // handle alone. The handle in nA is deleted after the user was told.
    if (!pPuppet || msg.nB != 0 || msg.dwTarget != PeerPort()->OwnIPAddr()) return;
    ShellPort()->SetViewMessage(FormatTexts(kStrFileRefused, "%s", {pPuppet->GetQualifiedName()}),
                                kFileRefusedColor);
    PeerPort()->DeleteFileThingHandle(msg.nA);
}

// A furniture group speaks; the line goes to the log under the speaker's name. Each request is
// a record of its own, which the window owns.
void GroupSay(const CPuppetMsg& msg) {
    const std::string& strText = msg.texts[1];
    CPolyGroup* pGroup = SpacesPort()->FindGroupOrThing(kGroupKindFurniture, msg.texts[0]);
    // A cast of null gives null, so a missing group, or one of another class, stays silent. The
    // log record below is posted all the same when the message names a speaker.
    if (CPRGroup* pFurniture = dynamic_cast<CPRGroup*>(pGroup))
        pFurniture->Say(strText.empty() ? nullptr : strText.c_str(), kSpeechStyle, 1);
    if (msg.texts[2].empty() || !LogWindowExists()) return;
    GroupSayLogRecord log;
    // The text is copied into the record because the message ends with MessageForPuppet, while the
    // posted record may be read later.
    log.strText = strText;
    log.nSpeakerAtom = Symbols.Add(msg.texts[2].c_str());
    ShellPort()->PostPeerRecord(kMsgPeerGroupSayLog, std::move(log));
}

// Only web addresses, and only with the user's consent: the setting, the host's rights, an
// unmuted host and the question unless it is silenced. Anything else could start a program.
void UrlOpen(const CPuppetMsg& msg) {
    const std::string& strUrl = msg.texts[0];
    if (RegGetString("Settings", "AllowRemoteURLOpen", "1") != "1") return;
    // Muting is known only through a puppet, so a sender without one passes this test and is
    // judged by the rights and the address below.
    if (CActor* pPuppet = FindSenderPuppet(msg.dwSender); pPuppet && pPuppet->m_bMuted) return;
    if (!(PeerPort()->HostRights() & kRightOpenUrl)) return;
    std::string strScheme = strUrl.substr(0, strUrl.find(':') + 1);
    // The cast to unsigned char is required: tolower is undefined for the negative values that a
    // plain char can take for bytes above 127.
    for (char& c : strScheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    if ((strScheme != "http:" && strScheme != "https:") || strUrl.find("//") != strScheme.size()) {
        NetLogF("PM: URL refused from %s\n", Dotted(msg.dwSender).c_str());
        return;
    }
    // The setting is read first, so a value of "1" skips the question. Any other value, or none at
    // all, asks, and every answer but OK leaves the address unopened.
    if (RegGetString("Settings", "NoURLBroadcastConfirm", "0") != "1" &&
        ToolkitPort()->InfoQuestion(strUrl) != kAnswerOk)
        return;
    g_urlOpener(strUrl.c_str());
}

// The handlers of the kinds of things, furniture, paints, questions, files and the frame's
// records; false when the kind is none of them.
bool SpaceKind(const CPuppetMsg& msg) {
    const auto& t = msg.texts;
    switch (msg.nKind) {
        case EMgKind::Lighting:
            Lighting(msg);
            return true;
        case EMgKind::GroupMove:
            GroupMove(msg);
            return true;
        case EMgKind::PRGroupMove:
            PRGroupMove(msg);
            return true;
        case EMgKind::PRGroupRot:
            PRGroupRotate(msg);
            return true;
        case EMgKind::FurnAdd: {
            // The furniture the hook makes is the peer's: it is not announced back.
            CPeerChangeScope peerChange;
            SpacesPort()->AddFurn(t[0], msg.vec, true);
            return true;
        }
        case EMgKind::FurnDel:
            // A name without an atom cannot belong to a group in the room, so nothing is removed,
            // and neither is anything without a room.
            if (CRoom* pRoom = CurrentRoom())
                if (const uint32_t nAtom = Symbols.Find(t[0].c_str())) pRoom->RemoveGroup(nAtom);
            return true;
        case EMgKind::FurnAllGone:
            if (CRoom* pRoom = CurrentRoom()) pRoom->RemoveAllFurniture();
            return true;
        case EMgKind::ThingEnter:
            // The thing is dereferenced without a test, which relies on the reader having filled
            // it for this kind. A message judged malformed does not get this far.
            ShellPort()->SendRemoteThing(kMsgPeerRemoteThing, *msg.thing);
            return true;
        case EMgKind::ThingLeave:
            SpacesPort()->RemoveRemoteThing(msg.nA, true);
            Render();
            return true;
        case EMgKind::ThingAllGone:
            SpacesPort()->RemoveAllRemoteThing(true);
            Render();
            return true;
        case EMgKind::ThingDragTo:
            ThingDragTo(msg);
            return true;
        case EMgKind::ThingDragToG:
            ThingDragToGroup(msg);
            return true;
        case EMgKind::Paint:
            Paint(msg);
            return true;
        case EMgKind::PaintAllGone:
            SpacesPort()->KillAllPaints(-1);
            Render();
            return true;
        case EMgKind::Quest:
        case EMgKind::LQuest:
            Question(msg, std::nullopt);
            return true;
        case EMgKind::SQuest:
        case EMgKind::SLQuest:
            Question(msg, t[2]);
            return true;
        case EMgKind::Ans:
            Answer(msg, t[0], t[1], -1);
            return true;
        case EMgKind::LAns:
            Answer(msg, {}, t[0], msg.nA);
            return true;
        case EMgKind::PackCheck:
            ShellPort()->PostPeerRecord(kMsgPeerPackCheck, PackCheckRecord{{t[0], t[1], t[2]}});
            return true;
        case EMgKind::MsgBox:
            ShellPort()->PostPeerRecord(kMsgPeerMessageBox,
                                        PeerMessageBoxRecord{t[0], t[1], uint32_t(msg.nA)});
            return true;
        case EMgKind::SendFileVis:
            FileOffer(msg);
            return true;
        case EMgKind::SendFileRsp:
            FileRefused(msg);
            return true;
        case EMgKind::Snapshot:
            // The socket is the pointer that the caller gave to MessageForPuppet, borrowed for the
            // call.
            SoundPort()->ReceiveVideoPicture(msg.bytes, msg.pSock);
            return true;
        case EMgKind::GroupSay:
            GroupSay(msg);
            return true;
        case EMgKind::UrlOpen:
            UrlOpen(msg);
            return true;
        default:
            return false;
    }
}

// The handlers of the kinds that act on the sender's puppet; false when the kind is none of them.
bool PuppetKind(const CPuppetMsg& msg) {
    bool bRepair = false;
    // This first switch selects the kinds, the second one acts. Keep both in step: a kind added
    // only below is never reached, and one added only here counts as handled without any effect.
    switch (msg.nKind) {
        case EMgKind::WalkTo:
        case EMgKind::Teleport:
            bRepair = true;
            break;
        case EMgKind::PstNotify:
        case EMgKind::ExpNotify:
        case EMgKind::JntNotify:
        case EMgKind::Interact:
        case EMgKind::Confirm:
        case EMgKind::FInteract:
        case EMgKind::TplInfoChg:
        case EMgKind::ShotDesc:
            break;
        default:
            return false;
    }
    CActor* pPuppet = FindSenderPuppet(msg.dwSender);
    if (!pPuppet) {
        UnknownActor(msg.dwSender, bRepair);
        // True although nothing was applied: the kind is known, so Apply must not offer it to the
        // other groups or report it as unknown.
        return true;
    }
    switch (msg.nKind) {
        case EMgKind::WalkTo:
            WalkTo(*pPuppet, msg);
            break;
        case EMgKind::Teleport:
            Teleport(*pPuppet, msg);
            break;
        case EMgKind::PstNotify:
            ReceiveJoints(*pPuppet, msg.bytes);
            break;
        case EMgKind::ExpNotify:
            // An expression number of -1 says that the bytes carry a whole face posture in place
            // of a numbered expression.
            if (msg.nA == -1) {
                PostureByMessage(*pPuppet, msg.bytes);
                break;
            }
            pPuppet->SetExpression(msg.nA, true);
            LogActorExpression(*pPuppet, msg.nA);
            break;
        case EMgKind::JntNotify:
            SetJointAxis(*pPuppet, msg.nA, msg.nB, msg.nC);
            break;
        case EMgKind::Interact:
            Interact(*pPuppet, msg);
            break;
        case EMgKind::Confirm:
            Confirm(*pPuppet, msg);
            break;
        case EMgKind::FInteract:
            FurnInteract(*pPuppet, msg);
            break;
        case EMgKind::TplInfoChg:
            pPuppet->ApplyScales(msg.bytes);
            break;
        case EMgKind::ShotDesc:
            PeerPort()->CallMsgHook(nullptr, pPuppet, msg.bytes);
            break;
        default:
            break;
    }
    return true;
}

// The handlers of the servant kinds; false when the kind is none of them.
bool ServantKind(const CPuppetMsg& msg) {
    const std::string* pName = nullptr;
    switch (msg.nKind) {
        case EMgKind::SWalkTo:
        case EMgKind::STeleport:
        case EMgKind::SPstNotify:
        case EMgKind::SExpNotify:
            pName = &msg.texts[0];
            break;
        case EMgKind::SSay:
            // SSay has the spoken text first and the servant's name second, whereas the other
            // servant kinds begin with the name.
            pName = &msg.texts[1];
            break;
        default:
            return false;
    }
    CActor* pServant = ServantOrTrace(*pName);
    if (!pServant) return true;
    switch (msg.nKind) {
        case EMgKind::SWalkTo:
            WalkTo(*pServant, msg);
            break;
        case EMgKind::STeleport:
            Teleport(*pServant, msg);
            break;
        case EMgKind::SPstNotify:
            ReceiveJoints(*pServant, msg.bytes);
            break;
        case EMgKind::SExpNotify:
            pServant->SetExpression(msg.nA, true);
            LogActorExpression(*pServant, msg.nA);
            break;
        case EMgKind::SSay: {
            std::string strSaid = msg.texts[0];
            pServant->Say(&strSaid, kSpeechStyle, true, true);
            LogActorLine(*pServant, msg.texts[0]);
            break;
        }
        default:
            break;
    }
    return true;
}

// False for a kind whose effect is not built here.
bool Apply(const CPuppetMsg& msg) {
    // Each group answers true for a kind it owns, even if it then did nothing, and the first true
    // ends the search. The kinds left for the switch below include those that deal with a missing
    // puppet themselves, such as Chat and Whisper.
    if (PuppetKind(msg) || ServantKind(msg) || SpaceKind(msg)) return true;
    const auto& t = msg.texts;
    switch (msg.nKind) {
        case EMgKind::FileReady:
            FileReady(msg);
            return true;
        case EMgKind::Chat:
            Chat(msg);
            return true;
        case EMgKind::Whisper:
            Whisper(msg);
            return true;
        case EMgKind::BeginCI:
            // Starts the creation information of this sender. The CI messages that follow add to
            // it, and DescFromMessage picks it up when a description arrives, so it has to be
            // complete by then.
            PeerPort()->CrCI(msg.dwSender, uint32_t(msg.nA), uint32_t(msg.nB));
            return true;
        case EMgKind::CI:
            PeerPort()->AddCI(msg.dwSender, uint32_t(msg.nA), msg.bytes);
            return true;
        case EMgKind::Dismiss:
            Dismiss(msg);
            return true;
        case EMgKind::RActorChg:
            ReplaceActor(msg);
            return true;
        case EMgKind::RActorEnter:
            EnterActor(msg);
            return true;
        case EMgKind::RActorLeave:
            Leave(msg.dwSender, false);
            return true;
        case EMgKind::CallFunc:
            // A call addressed to another machine is dropped here but still counts as handled.
            if (msg.dwTarget == PeerPort()->OwnIPAddr()) RemoteCall(t[0]);
            return true;
        case EMgKind::RoomSig:
            RoomSignal(msg);
            return true;
        case EMgKind::ServantAdd:
            CreateServant(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str());
            return true;
        case EMgKind::ServantDel:
            RemoveServantByName(t[0].c_str());
            return true;
        case EMgKind::OwnerSet:
            OwnerForcedChange(t[0].c_str(), t[1].c_str(), t[2].c_str());
            return true;
        default:
            return false;
    }
}

}  // namespace

// True only during the direct call that applies the change. Work that such a call posts for later
// runs after the scope has ended and sees false.
bool PeerChangeBeingApplied() { return g_bPeerChange; }

PeerUrlOpener SetPeerUrlOpener(PeerUrlOpener opener) {
    // The previous opener is returned so that a caller can put it back later; a null restores the
    // shell's opener.
    return std::exchange(g_urlOpener, opener ? opener : OpenUrlWithShell);
}

// Reads the message without going through MessageForPuppet. False means it could not be read and
// nothing was sent on. A null pointer counts as length 0, and bRefresh changes only the message
// number used.
bool UnpackThingEnter(const uint8_t* pMessage, size_t nLength, bool bRefresh) {
    std::optional<RemoteThingRecord> thing =
        ReadThingEnter(std::span<const uint8_t>(pMessage, pMessage ? nLength : 0));
    if (!thing) return false;
    ShellPort()->SendRemoteThing(bRefresh ? kMsgPeerRemoteThingRefresh : kMsgPeerRemoteThing,
                                 *thing);
    return true;
}

// The path of a message: it is read into CPuppetMsg, dropped if unknown or malformed, held against
// the host-only kinds, then given to Apply. The answer is 1 for dropped and refused messages too;
// 0 means that an exception ended the work.
int MessageForPuppet(const uint8_t* pMessage, size_t nLength, CVisSock* pSock) {
    try {
        CPuppetMsg msg;
        const EMgRead read =
            ReadPuppetMessage(std::span<const uint8_t>(pMessage, pMessage ? nLength : 0), msg);
        msg.pSock = pSock;
        const unsigned nKind = unsigned(msg.nKind);
        if (read == EMgRead::Unknown) {
            NetLogF("MessageForPuppet: Unknown msg 0x%x\n", nKind);
            return 1;
        }
        if (read == EMgRead::Malformed) {
            NetLogF("PM: bad msg 0x%x from %s\n", nKind, Dotted(msg.dwSender).c_str());
            return 1;
        }
        // What only a host may order is taken only from the host this machine visits.
        if (HostOnlyKind(msg.nKind) && !FromVisitedHost(msg.dwSender)) {
            // The refusal comes before Apply, so handlers of host-only kinds do not test the
            // sender again. A new kind that only a host may order has to be covered by
            // HostOnlyKind.
            NetLogF("PM: msg 0x%x refused from %s\n", nKind, Dotted(msg.dwSender).c_str());
            return 1;
        }
        // Here the reader knew the kind but no handler took it, whereas the same trace above
        // stands for a kind the reader itself does not know.
        if (!Apply(msg)) NetLogF("MessageForPuppet: Unknown msg 0x%x\n", nKind);
        return 1;
    } catch (...) {
        // The exception stops here and does not reach the caller. Whatever the handler had already
        // changed stays changed, since nothing is rolled back.
        DebugLogText("C MessageForPuppet\n");
        return 0;
    }
}
