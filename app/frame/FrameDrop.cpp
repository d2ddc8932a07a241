/*
 * Decides what becomes of files dropped on the main frame and supplies the services that decision
 * needs. Each file is checked, turned into a link if Shift is down, matched to the item under its
 * drop point, and then handed to an actor, sent to the visited host or added to the room, unless a
 * script stops it. The decision code reaches the scene, the scripts and the peers only through
 * IFrameDropServices, which CFrameDropServices implements with the program's ports. Answer turns
 * the script routines' results into skip or go on.
 */
#include "app/frame/FrameDrop.h"

#include <filesystem>
#include <random>
#include <system_error>

#include "actors/world/Actor.h"
#include "app/view/ViewKeys.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/WindowsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/shell/ShellWeb.h"
#include "base/text/TextTools.h"
#include "geometry/Geometry2D.h"
#include "net/xfer/XferMan.h"
#include "platform/files/Path.h"
#include "platform/files/PlainFile.h"
#include "rooms/PolyGroup.h"
#include "scene/Scene.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/Poly.h"
#include "spaces/vhcall/VhHooks.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"
#include "ui/toolkit/dialogs/ModalDlg.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace {

// The place text's room; the transfer request carries at most kXferAliasMax of it.
constexpr size_t kDropPlaceMax = 32000;
// Pixels a later file of one drop lands away from the drop point: -10 to +9.
constexpr int32_t kJitterRange = 20;
constexpr int32_t kJitterOffset = 10;

}  // namespace

// Files are handled one by one in the given order, and a refusal by name, file check or script
// ends just that file. On a visit, the first file that reaches the host's part ends the whole
// drop.
void HandleDroppedFiles(const std::vector<std::string>& files, int32_t x0, int32_t y0,
                        IFrameDropServices& s) {
    // Read once, so letting go of the key while a dialog is open does not change the later files.
    const bool bShift = s.ShiftDown();
    bool bFirst = true;
    for (const std::string& strDropped : files) {
        if (strDropped.empty() || strDropped.size() > kDropPathMax) {
            s.Trace("F Drop name\n");
            continue;
        }
        int32_t x = x0, y = y0;
        // The first file with an acceptable name lands exactly on the drop point, and later ones
        // are spread around it so that they do not all share one spot. With x0 at 100 a later file
        // gets 90 to 109.
        if (!bFirst) {
            x += s.Random(kJitterRange) - kJitterOffset;
            y += s.Random(kJitterRange) - kJitterOffset;
        }
        bFirst = false;
        // A link, a device or a folder is no file to hand on.
        if (!s.PlainLocalFile(strDropped)) {
            s.Trace("F Drop not a file: " + strDropped + "\n");
            continue;
        }
        std::string strPath = strDropped;
        // When no link can be made, the dropped file itself goes on.
        if (bShift)
            if (std::optional<std::string> strLink = s.CreateLink(strDropped)) strPath = *strLink;

        const CDropItem item = s.ItemAt(x, y);
        if (item.nKind == CDropItem::EKind::Actor && !item.bOwnActor) {
            // An empty answer does not equal Skip, so the file then still goes to the servant's
            // hook or the offer dialog. Either way this actor ends the file's path, while the
            // user's own actor falls through to the placement below.
            if (s.ActorDropRoutine(item.pItem, strPath) == EDropAnswer::Skip) continue;
            if (item.bServant)
                s.ServantHook(item.pItem, strPath);
            else
                s.OfferFile(item.pItem, strPath);
            continue;
        }
        if (item.nKind == CDropItem::EKind::Furniture && item.nGroup < kFurnitureGroupLimit &&
            s.FurnitureDropTarget(item.pItem, strPath, x, y) == EDropAnswer::Skip)
            continue;
        if (s.Visiting()) {
            // The right is a bit in the host's mask: with it the user is asked before anything is
            // sent, without it the problem message is shown.
            if (s.VisitRights() & kVisitRightDropFiles) {
                if (s.AskSendToHost(strPath)) s.SendToHost(strPath, x, y);
            } else {
                s.Problem(kDropRefusedProblem);
            }
            // The rest of the drop is not the visitor's to place.
            return;
        }
        if (s.ExtDropHook(strPath, x, y) == EDropAnswer::GoOn) s.AddThing(strPath, x, y);
    }
}

// Joins folder, prefix, title and ".LNK". With folder "/h", prefix "P " and path "C:\a\song.mp3"
// the title is "song" and the result "/h/P song.LNK". Nothing is returned when no usable name
// remains, as for a path that ends in a slash.
std::optional<std::string> DropLinkPath(const std::string& strFolder, const std::string& strPrefix,
                                        const std::string& strPath) {
    std::string strTitle = strPath;
    if (size_t n = strTitle.find_last_of("\\/"); n != std::string::npos)
        strTitle.erase(0, n + 1);
    // Only the last extension goes, so "a.tar.gz" leaves "a.tar"; a dot in first place is kept, so
    // ".profile" stays whole.
    if (size_t n = strTitle.rfind('.'); n != std::string::npos && n > 0) strTitle.erase(n);
    if (strTitle.empty() || strTitle == "." || strTitle == "..") return std::nullopt;
    std::string strName = strPrefix + strTitle;
    MakeValidFileName(strName.data());
    // MakeValidFileName works on the buffer in place, so the length is taken anew from the first
    // null character.
    strName = strName.c_str();
    if (!IsValidFileName(strName.c_str()) || !IsPlainFileName(strName + ".LNK")) return std::nullopt;
    std::string strOut = strFolder;
    if (!strOut.empty() && strOut.back() != '\\' && strOut.back() != '/') strOut += '/';
    return strOut + strName + ".LNK";
}

namespace {

// A script routine's answer as the drop takes it: a false BOOL skips; NIL or TRUE goes on;
// anything else is a type error and skips.
EDropAnswer Answer(const CPoly& result, const char* pszRoutine) {
    if (result.IsNil()) return EDropAnswer::GoOn;
    if (result.Tag() == kPolyBool) return result.Word() ? EDropAnswer::GoOn : EDropAnswer::Skip;
    DebugLogF("F %s: type error %s\n", pszRoutine, PolyTypeName(result.Tag()));
    return EDropAnswer::Skip;
}

CPoly Text(const std::string& str) { return CPoly::String(str.c_str(), uint32_t(str.size())); }

class CFrameDropServices : public IFrameDropServices {
public:
    bool ShiftDown() override { return ToolkitPort()->KeyState(int32_t(kVkShift)) < 0; }
    // The distribution includes both ends, so a range of 20 gives 0 to 19; nRange must be at least
    // 1.
    int32_t Random(int32_t nRange) override {
        return std::uniform_int_distribution<int32_t>(0, nRange - 1)(m_random);
    }
    bool PlainLocalFile(const std::string& strPath) override {
        return platform::IsPlainLocalFile(strPath);
    }
    std::optional<std::string> CreateLink(const std::string& strPath) override {
        const std::string strFolder = SpacesPort()->SpaceFolder().string();
        if (strFolder.empty()) return std::nullopt;
        std::optional<std::string> strLink = DropLinkPath(
            strFolder, LoadResourceString(kDropLinkPrefixString).value_or(""), strPath);
        if (!strLink) {
            DebugLogText("F Drop link name\n");
            return std::nullopt;
        }
        // A house whose folder is gone still takes the link.
        std::error_code ec;
        // An error lands in ec without throwing; the result of CreateShortcut decides whether
        // there is a link.
        std::filesystem::create_directories(platform::HostPath(strFolder), ec);
        if (CreateShortcut(strPath.c_str(), strLink->c_str(), strPath.c_str()) != 0)
            return std::nullopt;
        return strLink;
    }
    // The item's pointer is untyped, and nKind tells what it points to: the actor and furniture
    // methods below cast it back on that basis. Without a scene or an object under the point, the
    // default item is returned.
    CDropItem ItemAt(int32_t x, int32_t y) override {
        CDropItem item;
        CScene* pScene = TheScene();
        CScenePickResult pick;
        if (!pScene || !pScene->ItemUnderCursor(false, x, y, pick, nullptr) || !pick.pObject)
            return item;
        item.pItem = pick.pObject;
        if (pick.nKind == kPickActor) {
            auto* pActor = static_cast<CActor*>(pick.pObject);
            item.nKind = CDropItem::EKind::Actor;
            item.bOwnActor = ActorsPort()->IsOwnActor(pActor);
            item.bServant = ActorsPort()->IsServant(pActor);
        } else if (pick.nKind == kPickGroup) {
            item.nKind = CDropItem::EKind::Furniture;
            item.nGroup = static_cast<CPolyGroup*>(pick.pObject)->m_nKind;
        } else {
            item.nKind = CDropItem::EKind::Other;
        }
        return item;
    }
    std::optional<EDropAnswer> ActorDropRoutine(void* pActor, const std::string& strPath) override {
        CPoly result;
        // False means there is no script result to judge, which the caller treats like going on.
        if (!ActorsPort()->OfferItem(static_cast<CActor*>(pActor), strPath, result))
            return std::nullopt;
        return Answer(result, "ActorOnDropTarget");
    }
    void ServantHook(void* pActor, const std::string& strPath) override {
        const uint32_t nRoutine = ActorsPort()->DragToServantRoutine();
        if (!nRoutine) return;
        CPoly servant;
        ActorsPort()->ActorValue(static_cast<CActor*>(pActor), servant);
        CPoly args[2] = {servant, Text(strPath)};
        CPoly result;
        ScriptPort()->CallFunction(nRoutine, result, 2, args);
    }
    // The file goes to the other user through the file-offer dialog of the visit transfers.
    void OfferFile(void* pActor, const std::string& strPath) override {
        WindowsPort()->FileOfferDlg(strPath, static_cast<CActor*>(pActor));
    }
    EDropAnswer FurnitureDropTarget(void* pGroup, const std::string& strPath, int32_t x,
                                    int32_t y) override {
        const uint32_t nAtom = Symbols.Find("__FurnDropTarget");
        // A missing atom, or one that is no script function, leaves the furniture without a say,
        // and the drop goes on.
        if (!nAtom || !ScriptPort()->IsSource(kSourceFunction, nAtom, nullptr))
            return EDropAnswer::GoOn;
        CPoly args[4] = {static_cast<CPolyGroup*>(pGroup)->ScriptValue(), Text(strPath),
                         CPoly::Int(x), CPoly::Int(y)};
        CPoly result;
        ScriptPort()->CallFunction(nAtom, result, 4, args);
        return Answer(result, "__FurnDropTarget");
    }
    bool Visiting() override { return PeerPort()->Visiting(); }
    uint32_t VisitRights() override { return PeerPort()->HostRights(); }
    bool AskSendToHost(const std::string& strPath) override {
        std::string strText = LoadResourceString(kDropAskString).value_or("%s");
        // The path is put in by replacement and not as a format, so percent signs in a file name
        // stay as they are. Only the first %s is filled.
        if (size_t n = strText.find("%s"); n != std::string::npos)
            strText.replace(n, 2, strPath);
        CInfoDlg dlg;
        dlg.m_bQuestion = 1;
        dlg.m_strText = strText;
        return dlg.DoModal() == kDlgOK;
    }
    // The host places the new thing where the text describes; with nothing under the point the
    // text is empty and the host keeps the file without a thing.
    void SendToHost(const std::string& strPath, int32_t x, int32_t y) override {
        std::string strPlace;
        if (CScene* pScene = TheScene()) {
            char szPlace[kDropPlaceMax] = {};
            pScene->DescribePointAt(x, y, szPlace, sizeof szPlace);
            strPlace = szPlace;
        }
        // A send that does not start is written to the log only; the user gets no message from
        // here.
        if (!StartRemoteSendFile(strPath, strPlace)) DebugLogF("F Drop send %s\n", strPath.c_str());
    }
    void Problem(int32_t nId) override { ProblemDlg(nId); }
    EDropAnswer ExtDropHook(const std::string& strPath, int32_t x, int32_t y) override {
        const uint32_t nRoutine = VhHookRoutine(EVhHook::ExtDrop);
        // With no hook set the answer is to go on, and the caller then adds the thing itself.
        if (!nRoutine) return EDropAnswer::GoOn;
        CPoly args[3] = {Text(strPath), CPoly::Int(x), CPoly::Int(y)};
        CPoly result;
        ScriptPort()->CallFunction(nRoutine, result, 3, args);
        return Answer(result, "ExtDropHook");
    }
    void AddThing(const std::string& strPath, int32_t x, int32_t y) override {
        if (CScene* pScene = TheScene()) {
            const CGridPoint point{x, y};
            pScene->AddCopiedFileThing(strPath, &point);
        }
    }
    void Trace(const std::string& strLine) override { DebugLogText(strLine.c_str()); }

private:
    std::minstd_rand m_random{std::random_device{}()};
};

}  // namespace

std::unique_ptr<IFrameDropServices> MakeFrameDropServices() {
    return std::make_unique<CFrameDropServices>();
}
