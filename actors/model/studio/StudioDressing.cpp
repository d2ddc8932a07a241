/*
 * Moves looks between two actors, the owner's own and the studio's preview: reverting copies owner
 * to preview, wearing copies preview to owner, both through CopyActorParts. StudioState keeps a
 * part list for each side, "worn" and "preview", which must change together with the actors.
 * Loading an outfit first reverts the preview, then merges the outfit's parts into the preview
 * list, applies that list to the preview actor and recolours it from the panel's wells. The rest
 * writes actor files from such lists with a picture, and StudioDressingInit hooks the operations
 * up for callers that do not know the panel.
 */
#include "actors/model/studio/StudioDressing.h"

#include <climits>
#include <exception>
#include <filesystem>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorGD.h"
#include "actors/model/ActorPose.h"
#include "actors/model/PartTexture.h"
#include "actors/model/StudioTextures.h"
#include "actors/model/Template.h"
#include "actors/model/WrapWeights.h"
#include "actors/model/assembly/AsmContainer.h"
#include "actors/model/studio/ActorStudio.h"
#include "actors/model/studio/StudioPlugin.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/image/DibTools.h"
#include "base/image/TexDraw.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/SpacesPort.h"
#include "base/settings/Registry.h"
#include "base/world/SceneItems.h"
#include "base/world/SceneTools.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"
#include "scene/Scene.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

// The order is that of the template's parts, so an index here is meant to match the part's
// graphics record. Without a current template the list is empty.
std::vector<uint32_t> PartAtoms(CActor* pActor) {
    std::vector<uint32_t> atoms;
    CActorTemplates* pTemplates = ActorsPort()->ActorTemplates(pActor);
    if (pTemplates && pTemplates->m_pCurrent)
        for (const TemplatePart& tp : pTemplates->m_pCurrent->Arrays().parts)
            atoms.push_back(tp.nName);
    return atoms;
}

// The error_code form reports a failed copy as false instead of throwing; an existing target file
// is replaced.
bool CopyTemplateFile(const std::string& strFrom, const std::string& strTo) {
    if (strFrom.empty() || strTo.empty()) return false;
    std::error_code error;
    return std::filesystem::copy_file(platform::HostPath(strFrom), platform::HostPath(strTo),
                                      std::filesystem::copy_options::overwrite_existing, error);
}

CActor* Preview() { return StudioState().pPreview.get(); }

}  // namespace

// Makes the target look like the source while copying as few graphics records as it can, since
// records that already match are kept. The result tells only whether the template file was
// applied: parts are copied even when it returns 0. A null actor gives 0 with nothing changed.
int CopyActorParts(CActor* pSource, CActor* pTarget, const std::string& strTemplatePath,
                   AsmPartList* pList) {
    if (!pSource || !pTarget) return 0;
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    // Stays set until the parts, the template and the AMCI call are done; each path from here to
    // the end must clear it again.
    pPort->ActorSetRebuilding(pTarget, true);
    const std::vector<uint32_t> targetAtoms = PartAtoms(pTarget);
    const std::vector<uint32_t> sourceAtoms = PartAtoms(pSource);
    std::span<ActorGD> source = pPort->ActorPartGraphics(pSource);
    std::span<ActorGD> target = pPort->ActorPartGraphics(pTarget);

    if (sourceAtoms.size() == targetAtoms.size() && source.size() == target.size()) {
        for (size_t i = 0; i < source.size(); ++i) {
            // With fewer names than records, the surplus records count as different and are
            // copied. Two actors without a template (no names at all) therefore have each record
            // copied.
            const bool bSamePart = i < sourceAtoms.size() && sourceAtoms[i] == targetAtoms[i];
            if (bSamePart && source[i].m_nHeader == target[i].m_nHeader) continue;
            StudioProgress(1);
            target[i].CopyFrom(source[i], pTarget, 0);
        }
    } else {
        // The target's records wait in an array of their own while it gets the new one.
        ActorGDArray kept = NewActorGDArray(int32_t(target.size()));
        std::span<ActorGD> keptSpan = ActorGDSpan(kept);
        for (size_t i = 0; i < target.size(); ++i) MovePartRecord(target[i], keptSpan[i], -1);
        pPort->ActorNewPartGraphics(pTarget, int32_t(source.size()));
        std::span<ActorGD> fresh = pPort->ActorPartGraphics(pTarget);
        for (size_t i = 0; i < source.size() && i < fresh.size(); ++i) {
            // The list's size stands for "not found". With source parts a, b, c and target parts
            // a, c, part c is found at 1 and moved to 2 if the headers agree, while b finds
            // nothing and is copied from the source.
            size_t k = keptSpan.size();
            if (i < sourceAtoms.size())
                for (size_t j = 0; j < targetAtoms.size() && j < keptSpan.size(); ++j)
                    if (targetAtoms[j] == sourceAtoms[i]) {
                        k = j;
                        break;
                    }
            if (k < keptSpan.size() && keptSpan[k].m_nHeader == source[i].m_nHeader) {
                MovePartRecord(keptSpan[k], fresh[i], -1);
            } else {
                StudioProgress(1);
                fresh[i].CopyFrom(source[i], pTarget, 0);
            }
        }
        // What was not moved is freed with the old array.
    }

    StudioProgress(1);
    const bool bBuilt = ApplyTemplateFile(pTarget, strTemplatePath);
    StudioProgress(1);
    SendPartShapesToPlugin(pTarget);

    AMCI(pTarget, false);
    pPort->ActorSetRebuilding(pTarget, false);
    pPort->ActorMarkChanged(pTarget);
    pPort->ActorUpdateParts(pTarget, true, true);
    // Read last, so the list describes the target as it ended up. Callers that keep their own list
    // pass null.
    if (pList) pList->FromActor(pTarget);
    return bBuilt ? 1 : 0;
}

namespace {

// Brings the preview back to the owner's look but leaves the panel's loaded assembly alone, so
// StudioApplyLoadedOutfit can revert first and still have its outfit to apply.
void RevertKeepingAssembly() {
    CActStudioState& state = StudioState();
    CActor* pOwner = ActorsPort()->OwnerActor();
    if (pOwner && Preview())
        CopyActorParts(pOwner, Preview(), StudioFolders().strOwnerTpl, &state.preview);
    // Replaces what CopyActorParts read from the actor. It is a copy, so merging an outfit into
    // the preview later leaves the worn list as it is.
    state.preview.m_pHead = AsmPartList::Copy(state.worn.m_pHead.get());
}

// Not owned. Whoever registers a panel must set this to null before the panel is destroyed,
// because the hooks and StudioRevertToOwner use it whenever it is set.
IStudioDressPanel* g_pDressPanel = nullptr;

AsmColourBlock WellColours(IStudioDressPanel& panel) {
    AsmColourBlock colours{};
    for (int i = 0; i < kStudioWells; ++i) colours[size_t(i)] = panel.WellColour(i);
    return colours;
}

}  // namespace

// A null pLoaded means there is no loaded assembly to drop; the preview is reverted all the same.
void StudioRevertPreview(CAsmRef* pLoaded) {
    RevertKeepingAssembly();
    // A forgotten assembly would otherwise never be freed.
    if (pLoaded) *pLoaded = CAsmRef();
}

int StudioWear(const CAssembly* pLoaded) {
    CActStudioState& state = StudioState();
    CActor* pOwner = ActorsPort()->OwnerActor();
    if (!pOwner || !Preview()) return 0;
    const int nResult = CopyActorParts(Preview(), pOwner, StudioFolders().strPreviewTpl, nullptr);
    // The owner's template file must follow the new look, because the next revert rebuilds the
    // preview from it.
    CopyTemplateFile(StudioFolders().strPreviewTpl, StudioFolders().strOwnerTpl);
    // Done here because CopyActorParts was given no list; from now on a revert leads back to this
    // look.
    state.worn.m_pHead = AsmPartList::Copy(state.preview.m_pHead.get());
    if (pLoaded) StudioRegisterAssemblyTextures(*pLoaded);
    if (CScene* pScene = TheScene()) {
        SceneState().bBackgroundSaved = false;
        pScene->Render(0);
    }
    return nResult;
}

void StudioRegisterActorTextures(CActor* pActor) {
    CActorDesc* pDesc = pActor ? ActorsPort()->ActorDescOf(pActor) : nullptr;
    // Actors whose descriptor lacks the file-based flag have no actor file to register textures
    // from.
    if (!pDesc || !(pDesc->m_dwFlags.load() & kActorDescFileBased)) return;
    RegisterActorFileTextures(pDesc->m_strPath);
}

// Works with the preview's part list, so the assembly must already be merged into it. An assembly
// without a package path is passed over.
void StudioRegisterAssemblyTextures(const CAssembly& assembly) {
    if (assembly.m_strPackagePath.empty()) return;
    RegisterPackageTextures(assembly.m_strPackagePath, StudioState().preview.m_pHead.get());
}

// Drops a leading "SOUL" in any letter case: "SoulAnna" gives "Anna", "SOUL" alone gives an empty
// text, and names shorter than four characters stay whole.
std::string StudioSoulText(const std::string& strName) {
    const std::string_view prefix = std::string_view(strName).substr(0, 4);
    return platform::AnsiCompareNoCase(prefix, "SOUL") == 0 ? strName.substr(4) : strName;
}

void StudioSetSoul(const std::string& strName) {
    try {
        CActStudioState& state = StudioState();
        std::shared_ptr<IActorsPort> pPort = ActorsPort();
        // The state keeps the name without its prefix, while the script function gets the full
        // name as a symbol.
        state.strSoul = StudioSoulText(strName);
        const uint32_t nFunction = Symbols.Add("__ActorPutSoul");
        const uint32_t nSoul = Symbols.Add(strName.c_str());
        for (CActor* pActor : {pPort->OwnerActor(), Preview()}) {
            CPoly args[2] = {CPoly::Pointer(0, kAtomActor), CPoly::Symbol(nSoul)};
            if (pActor) pPort->ActorValue(pActor, args[0]);
            CPoly result;
            ScriptPort()->CallFunction(nFunction, result, 2, args);
        }
        state.bModified = true;
        // Rebuilds the preview from the owner, so an outfit that was loaded but not worn is lost
        // when the soul changes.
        StudioRevertToOwner();
    } catch (const std::exception&) {
        // An exception ends here as a log line; whatever was done before it stays done.
        DebugLogF("C AS_SS %s\n", strName.c_str());
    }
}

// ---- the panel's operations ----

void SetStudioDressPanel(IStudioDressPanel* pPanel) { g_pDressPanel = pPanel; }
IStudioDressPanel* StudioDressPanel() { return g_pDressPanel; }

void StudioEnableWells(IStudioDressPanel& panel, const CAssembly* pAssembly) {
    // An assembly with 3 colours turns on wells 0 to 2 and turns off the others; no assembly turns
    // them all off.
    const int32_t nSlots = pAssembly ? pAssembly->m_nMaxColours : 0;
    for (int i = 0; i < kStudioWells; ++i) panel.EnableWell(i, i < nSlots);
}

void StudioCarryWellColours(CAssembly& assembly, const AsmColourBlock& colours) {
    for (const std::unique_ptr<AsmPart>& pPart : assembly.m_parts)
        for (size_t d = pPart->m_nFirstRecolour; d < pPart->m_decorations.size(); ++d)
            pPart->m_decorations[d].colours = colours;
}

void StudioLoadSelectedOutfit(IStudioDressPanel& panel) {
    const std::optional<std::string> strOutfit = panel.SelectedOutfit();
    // With nothing selected, the loaded assembly and the preview stay as they are.
    if (!strOutfit) return;
    panel.Wipe(0);
    // The panel lets go of the former outfit before the new one is created, so it does not hold on
    // to both.
    panel.LoadedAssembly() = CAsmRef();
    CAsmRef assembly = CAssembly::Create();
    panel.Wipe(1);
    assembly->LoadFromPackage((panel.OutfitFolder() + *strOutfit + ".outfit").c_str());
    panel.Wipe(1);
    StudioEnableWells(panel, assembly.get());
    // The wells' present colours go into the new outfit before it is applied, so a user's choice
    // survives a change of outfit.
    StudioCarryWellColours(*assembly, WellColours(panel));
    // Has to come before StudioApplyLoadedOutfit, which takes the assembly from the panel.
    panel.LoadedAssembly() = std::move(assembly);
    StudioApplyLoadedOutfit(panel);
    panel.Wipe(INT_MAX);
    panel.EnableWear(true);
}

int StudioApplyLoadedOutfit(IStudioDressPanel& panel) {
    // A reference of its own, so the assembly lives through the calls below even if the panel's is
    // reset.
    CAsmRef assembly = panel.LoadedAssembly();
    if (!assembly) return 0;
    CActStudioState& state = StudioState();
    panel.Wipe(1);
    // Starting from the worn look keeps outfits from piling up: trying A and then B shows B over
    // the worn parts, without A.
    RevertKeepingAssembly();
    panel.Wipe(1);
    CActor* pPreview = Preview();
    // Read after the revert, so it is the soul of the preview as just rebuilt; it is then passed
    // on to ApplyToActor.
    state.strSoul = pPreview ? ActorsPort()->ActorSoulName(pPreview) : std::string();
    state.preview.Merge(*assembly);
    panel.Wipe(1);
    // Recording has to start before ApplyToActor; StudioApplyWellColours below recolours the
    // compositions only after that.
    BeginCompositionRecording();
    if (pPreview)
        state.preview.ApplyToActor(pPreview, state.strSoul.c_str(),
                                   StudioFolders().strPreviewTpl.c_str(), assembly.get());
    panel.Wipe(1);
    panel.EnableWear(true);
    StudioApplyWellColours(panel);
    if (pPreview) AMCI(pPreview, false);
    panel.DrawPreview();
    return 1;
}

// Changes colours only, with no merge or rebuild, so it is the short way when just a well has
// changed.
void StudioApplyWellColours(IStudioDressPanel& panel) {
    RecolourCompositions(WellColours(panel), &StudioState().preview, nullptr);
    panel.DrawPreview();
}

void StudioPanelRevert(IStudioDressPanel& panel) {
    StudioRevertPreview(&panel.LoadedAssembly());
    panel.DrawPreview();
    // The preview now equals what the owner wears, so there is nothing to put on.
    panel.EnableWear(false);
}

// The panel may hold no assembly; StudioWear then gets null and only leaves out the texture
// registration.
int StudioPanelWear(IStudioDressPanel& panel) { return StudioWear(panel.LoadedAssembly().get()); }

void StudioRevertToOwner() {
    // With a panel, its loaded assembly has to be dropped and its picture redrawn as well; without
    // one, reverting the preview is enough.
    if (g_pDressPanel) {
        StudioPanelRevert(*g_pDressPanel);
        g_pDressPanel->Redraw();
    } else {
        StudioRevertPreview(nullptr);
    }
}

// ---- the studio's actor files ----

int32_t StudioThumbSize() { return RegGetString("Settings", "SmallThumbs") == "1" ? 32 : 64; }

// Draws a square 16-bit picture with the word "LAST" inside a black ellipse on the given
// background. The handle is null when the picture cannot be made.
DIBHandle MakeLastBadge(int32_t nSize, uint32_t crBack, const platform::CFontRequest& font) {
    DIBHandle hDIB = DIBCreate(nSize, nSize, 16);
    if (!hDIB) return hDIB;
    const CTexPixels px{
        DIBBits(hDIB.Lock()), int32_t(DIBRowBytes(nSize, 16)), nSize, nSize, 16, true};
    FillDib16(hDIB.Lock(), uint16_t(TexPixelValue(crBack, 16)));
    CTexDrawState dc;
    // The ellipse's inside keeps the background: only its outline shows.
    dc.Select(CreateTexBrush(crBack));
    dc.Select(CreateTexPen(PS_SOLID, 1, 0));
    dc.Ellipse(px, 0, 0, nSize, nSize);
    // If the font cannot be created, the draw state's own font is used.
    if (std::shared_ptr<CGdiObject> pFont = CreateTexFont(font)) dc.Select(pFont);
    dc.SetTextColor(0);
    dc.SetBkOpaque(false);
    dc.DrawText(px, 0, 0, nSize, nSize, "LAST",
                kTexTextCenter | kTexTextVCenter | kTexTextSingleLine);
    return hDIB;
}

// Saves what the owner wears, not what the preview shows, as the user's last look. False when
// there is no folder, no user name, no badge or no written file.
bool WriteLastActorFile(const platform::CFontRequest& font) {
    CActStudioState& state = StudioState();
    const std::string& strFolder = StudioFolders().strLast;
    if (strFolder.empty()) return false;
    CreatePathFolders(strFolder.c_str());
    // The log-in name may hold characters a file name cannot, such as "/".
    std::string strUser = SpacesPort()->UserName();
    MakeValidFileName(strUser.data());
    if (strUser.empty()) return false;
    // The folder is joined without a separator, so strLast has to end with one.
    const std::string strPath = strFolder + strUser + ".actor";
    DIBHandle hBadge = MakeLastBadge(StudioThumbSize(), StyleColor(SC_DIALOGBK), font);
    if (!hBadge) return false;
    const bool bWritten = CAsmContainer::CreateActorFile(strPath.c_str(), state.worn.m_pHead.get(),
                                                         state.strSoul.c_str(), hBadge.Lock(),
                                                         DIBBits(hBadge.Lock()), nullptr);
    if (!bWritten) return false;
    // Stored only after the file was written, so a failed save leaves the setting at the former
    // file.
    RegPutString("Owner", "OwnerActorFile", strPath);
    ActorsPort()->OwnerMakeActorDesc();
    return true;
}

std::string ProposeActorName(const std::string& strUser) {
    // Drops one leading underscore: "_anna" proposes names from "anna", "__anna" from "_anna".
    std::string strBase = strUser.starts_with('_') ? strUser.substr(1) : strUser;
    char szPath[1024] = {}, szName[512] = {};
    if (!UniqueNumberedFileName(StudioFolders().strActors.c_str(), strBase.c_str(), ".actor",
                                szPath, sizeof(szPath), szName, sizeof(szName), 0))
        return {};
    // Only the name is returned, not the full path; an empty result means that no free name was
    // found.
    return szName;
}

namespace {

DIBHandle PlainThumbnail(int32_t nSize) {
    DIBHandle hDIB = DIBCreate(nSize, nSize, 16);
    if (!hDIB) return hDIB;
    FillDib16(hDIB.Lock(), uint16_t(TexPixelValue(StyleColor(SC_DIALOGBK), 16)));
    return hDIB;
}

constexpr uint32_t kSnapshotSquareFlag = 0x4;

}  // namespace

// The picture makes a round trip through the strThumb file: the snapshot is rendered there and
// loaded back. The actor file is still written when that fails, with a plain square instead.
bool SaveStudioActorFile(const std::string& strName, CActor* pActor, AsmPart* pList,
                         const std::string& strSoul, const CStudioShot& shot) {
    if (!IsValidFileName(strName.c_str()) || StudioFolders().strActors.empty()) return false;
    const std::string strPath = StudioFolders().strActors + strName + ".actor";
    const int32_t nSize = StudioThumbSize();
    DIBHandle hThumb;
    const std::string& strThumb = StudioFolders().strThumb;
    if (!strThumb.empty()) {
        // A render that fails writes nothing: an older save's picture must not stand in.
        std::error_code error;
        std::filesystem::remove(platform::HostPath(strThumb), error);
        constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
        // The shot's angle is in degrees and is negated on the way to radians: 45 becomes about
        // -0.785.
        if (SaveActorSnapshot(strThumb.c_str(), pActor, kSnapshotSquareFlag, nSize, 0,
                              shot.fTargetOffset, -shot.nAngle * kDegToRad, shot.nDistance))
            hThumb = DIBLoad(strThumb.c_str(), true);
    }
    if (!hThumb) hThumb = PlainThumbnail(nSize);
    // If even the plain square could not be made, the file is created with null picture pointers.
    const uint8_t* pHeader = hThumb ? hThumb.Lock() : nullptr;
    return CAsmContainer::CreateActorFile(strPath.c_str(), pList, strSoul.c_str(), pHeader,
                                          pHeader ? DIBBits(hThumb.Lock()) : nullptr, nullptr);
}

// The hooks look up the panel when they are called, not now, so this can run before any panel
// exists. Without a panel, wearing gives 0, loading and recolouring do nothing, and the last-actor
// file is written with a default font request.
void StudioDressingInit() {
    CStudioDressing& dressing = StudioDressing();
    dressing.fnRegisterActorTextures = StudioRegisterActorTextures;
    dressing.fnWear = [] { return g_pDressPanel ? StudioPanelWear(*g_pDressPanel) : 0; };
    dressing.fnLoadSelectedOutfit = [] {
        if (g_pDressPanel) StudioLoadSelectedOutfit(*g_pDressPanel);
    };
    dressing.fnWriteLastActor = [] {
        WriteLastActorFile(g_pDressPanel ? g_pDressPanel->DialogFont() : platform::CFontRequest{});
    };
    dressing.fnApplyWellColours = [] {
        // Needs a loaded assembly too: with none, moving a well must not recolour the parts that
        // the preview took from the owner.
        if (g_pDressPanel && g_pDressPanel->LoadedAssembly())
            StudioApplyWellColours(*g_pDressPanel);
    };
}
