/*
 * Lets the user pick an actor template and outfit from paired lists, shows a preview picture, and
 * applies the choice to the owner or to a new servant. Selecting a template fills the outfit list,
 * and either selection asks for a new picture path and sets a reload flag; the next paint loads
 * the picture. OK copies both choices into members, which the free functions read once the dialog
 * has closed. Those functions also store the owner's previous look in the registry before a body
 * change, and run the dialog on the main thread. A smaller dialog at the end asks whether a peer
 * may open something.
 */
#include "actors/world/ActorChoiceDlg.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <span>

#include "actors/model/ActorDesc.h"
#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "actors/world/Servant.h"
#include "base/errors/AppException.h"
#include "base/errors/LogFile.h"
#include "base/ports/PeerPort.h"
#include "base/ports/SoundPort.h"
#include "base/ports/SpacesPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/shell/ShellWeb.h"
#include "base/text/TextTools.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "rooms/Room.h"
#include "rooms/RoomNavigation.h"
#include "scene/Scene.h"
#include "ui/toolkit/dialogs/EntryDlgs.h"

namespace {

// The leading blank is part of the prefix, so a name that itself starts with "Ambrix" is not taken
// for a converted one.
constexpr char kAmbrixShown[] = " Ambrix ";
constexpr char kOwner[] = "Owner";

std::mutex g_runnerMutex;
std::shared_ptr<IModalRunner> g_pChoiceRunner;  // guarded by g_runnerMutex

std::string Res(int nId) { return LoadResourceString(uint32_t(nId)).value_or(""); }

// With no template only stops what plays.
void PlayActorSound(const std::string& strTemplate) { SoundPort()->PlayUISound(strTemplate); }

bool IsWebAddress(const std::string& strUrl) {
    return StrStartsWithNoCase(strUrl, "http://") || StrStartsWithNoCase(strUrl, "https://");
}

// The size goes in as four bytes, lowest first: 300 becomes 2C 01 00 00. An empty blob writes size
// 0 and deletes the old data value, so size and data stay in step.
void PutTemplateInfo(std::span<const uint8_t> blob, const std::string& strTemplate) {
    const uint32_t nLength = uint32_t(blob.size());
    const uint8_t size[4] = {uint8_t(nLength), uint8_t(nLength >> 8), uint8_t(nLength >> 16),
                             uint8_t(nLength >> 24)};
    RegPutBinary(kOwner, "OwnerTplInfoSize", size);
    if (blob.empty())
        RegDeleteValue(kOwner, "OwnerTplInfo");
    else
        RegPutBinary(kOwner, "OwnerTplInfo", blob);
    RegPutString(kOwner, "OwnerTplInfoTpl", strTemplate);
}

}  // namespace

// "AMB_Cat" is shown as " Ambrix Cat"; a name without the prefix is shown unchanged.
std::string ActorDisplayName(const std::string& strName) {
    if (!StrStartsWithNoCase(strName, "AMB_")) return strName;
    return kAmbrixShown + strName.substr(4);
}

// The way back from the list text: " Ambrix Cat" gives "amb_Cat". The prefix comes back in lower
// case, whatever its case was before.
std::string ActorNameFromDisplay(const std::string& strText) {
    const size_t nPrefix = sizeof(kAmbrixShown) - 1;
    if (strText.compare(0, nPrefix, kAmbrixShown) != 0) return strText;
    return "amb_" + strText.substr(nPrefix);
}

// A picture smaller than the area in both directions is centred: 60 x 40 in an area of 100 x 80
// puts the frame 20 from the left and 20 from the top. One at least as large both ways gets the
// whole area as its frame. The picture lies one pixel inside the frame on each side, which leaves
// room for the border lines.
CPreviewLayout LayoutPreview(const CRectL& rcArea, int32_t iw, int32_t ih) {
    CPreviewLayout layout{rcArea, rcArea};
    const int32_t w = rcArea.nRight - rcArea.nLeft;
    const int32_t h = rcArea.nBottom - rcArea.nTop;
    if (iw < w || ih < h) {
        CRectL& rc = layout.m_rcFrame;
        rc.nLeft = rcArea.nLeft + std::abs(w - iw) / 2;
        rc.nTop = rcArea.nTop + std::abs(h - ih) / 2;
        rc.nRight = rc.nLeft + iw;
        rc.nBottom = rc.nTop + ih;
    }
    const CRectL& rc = layout.m_rcFrame;
    layout.m_rcPicture = {rc.nLeft + 1, rc.nTop + 1, rc.nRight - 1, rc.nBottom - 1};
    return layout;
}

CActorChoiceDlg::CActorChoiceDlg() : CModalDlg(kActorChoiceTemplate) {}

CActorChoiceDlg::~CActorChoiceDlg() {
    DIBFree(m_hPreview);
    PlayActorSound({});
}

// The runner is copied under the lock but run outside it, so another thread can replace it while
// the dialog is open; the shared copy keeps it alive until Run returns.
int CActorChoiceDlg::DoModal() {
    std::shared_ptr<IModalRunner> pRunner;
    {
        std::lock_guard lock(g_runnerMutex);
        pRunner = g_pChoiceRunner;
    }
    return pRunner ? pRunner->Run(*this) : CModalDlg::DoModal();
}

// Once OK has stored a name, that one counts; before that the name comes from the current list
// selection, and is empty when nothing is selected.
std::string CActorChoiceDlg::GetChosenName(const IDialogView& view) const {
    if (!m_strChosen.empty()) return m_strChosen;
    const int32_t nSel = view.ListSelection(kIdActorTemplates);
    if (nSel == kListNone) return {};
    return ActorNameFromDisplay(view.ListText(kIdActorTemplates, nSel));
}

// Without an active user profile the dialog ends as cancelled before any list is filled.
bool CActorChoiceDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    if (!UserProfileActive.load()) {
        view.End(kDlgCancel);
        return false;
    }
    SpacesPort()->ListAllOutfits(m_Templates, m_Outfits, ShowInternal.load() == 0);
    // The two lists are read in step; a shorter one bounds both.
    if (m_Outfits.size() != m_Templates.size()) {
        const size_t n = std::min(m_Outfits.size(), m_Templates.size());
        m_Templates.resize(n);
        m_Outfits.resize(n);
    }
    // A template occurs once for each of its outfits, so the lists {A, A, B} and {x, y, z} show A
    // and B once each; A's outfits x and y are found again when A is selected.
    for (const std::string& strTemplate : m_Templates) {
        const std::string strShown = ActorDisplayName(strTemplate);
        if (view.ListFind(kIdActorTemplates, strShown) == kListNone)
            view.ListAdd(kIdActorTemplates, strShown);
    }
    m_rcPreview = view.ControlRect(kIdActorPreview);

    // A template set by the caller goes before the owner's current look.
    std::string strTemplate = m_strInitTemplate, strOutfit = m_strInitOutfit;
    bool bOwnLook = !strTemplate.empty();
    if (!bOwnLook) {
        if (const CActorDesc* pDesc = OwnerDesc()) {
            strTemplate = pDesc->m_szTemplate;
            strOutfit = pDesc->m_szOutfit;
            bOwnLook = true;
        }
    }
    if (bOwnLook) {
        const int32_t nFound = view.ListFind(kIdActorTemplates, ActorDisplayName(strTemplate));
        if (nFound != kListNone) {
            view.ListSelect(kIdActorTemplates, nFound);
            // The outfit list is filled here, so the wanted outfit can only be searched for
            // afterwards. One that is not in the list falls back to the first entry.
            OnTemplateSelected(view);
            const int32_t nOutfit = view.ListFind(kIdActorOutfits, strOutfit);
            view.ListSelect(kIdActorOutfits, nOutfit == kListNone ? 0 : nOutfit);
            OnOutfitSelected(view);
        }
    } else {
        m_bReloadPreview = 1;
        view.RedrawControl(kIdActorPreview);
    }

    // The servant button appears only when the setting is "1", and stays disabled during a visit.
    if (RegGetString("Settings", "AddServant", "0") == "1") {
        view.Show(kIdAddServant, true);
        view.Enable(kIdAddServant, !PeerPort()->Visiting());
    } else {
        view.Show(kIdAddServant, false);
    }
    // Set last: until then OnTemplateSelected plays no sound, so the template selection made above
    // does not start one.
    m_bReady = 1;
    return true;
}

// Both choices are taken from the lists before the dialog ends, since callers read the members
// after DoModal. No selection leaves an empty string.
void CActorChoiceDlg::OnOK(IDialogView& view) {
    const int32_t nSel = view.ListSelection(kIdActorTemplates);
    m_strChosen =
        nSel == kListNone ? std::string() : ActorNameFromDisplay(view.ListText(kIdActorTemplates, nSel));
    const int32_t nOutfit = view.ListSelection(kIdActorOutfits);
    m_strOutfit = nOutfit == kListNone ? std::string() : view.ListText(kIdActorOutfits, nOutfit);
    view.End(kDlgOK);
}

void CActorChoiceDlg::OnButton(int nId, IDialogView& view) {
    if (nId == kIdAddServant)
        AddServant(view);
    else if (nId == kIdMoreActors)
        OpenMoreActorsURL();
}

void CActorChoiceDlg::OnSelChange(int nId, IDialogView& view) {
    if (nId == kIdActorTemplates)
        OnTemplateSelected(view);
    else if (nId == kIdActorOutfits)
        OnOutfitSelected(view);
}

void CActorChoiceDlg::OnActivate(IDialogView& view) { view.RedrawControl(kIdActorPreview); }

// A failed lookup leaves the path empty, which PaintPreview answers with the no-preview picture. A
// longer path is cut to kPreviewPathMax characters.
void CActorChoiceDlg::AskPreviewPath(const std::string& strName, const std::string& strOutfit) {
    std::string strPath;
    if (!SpacesPort()->ReadOutfitTexts(strName, strOutfit, strPath)) strPath.clear();
    if (strPath.size() > kPreviewPathMax) strPath.resize(kPreviewPathMax);
    m_szPreview = std::move(strPath);
}

void CActorChoiceDlg::OnTemplateSelected(IDialogView& view) {
    const int32_t nSel = view.ListSelection(kIdActorTemplates);
    if (nSel == kListNone) return;
    const std::string strName = ActorNameFromDisplay(view.ListText(kIdActorTemplates, nSel));
    view.ListReset(kIdActorOutfits);
    view.ListSelect(kIdActorOutfits, 0);
    std::string strFirst;
    bool bAny = false;
    // Walks the paired lists by index and adds the outfit at every place where the template
    // matches. The first match also supplies the preview path.
    for (size_t n = 0; n < m_Templates.size(); ++n) {
        if (m_Templates[n] != strName) continue;
        view.ListAdd(kIdActorOutfits, m_Outfits[n]);
        if (!bAny) strFirst = m_Outfits[n];
        bAny = true;
    }
    if (bAny) {
        view.ListSelect(kIdActorOutfits, 0);
        if (m_bReady) PlayActorSound(strName);
        AskPreviewPath(strName, strFirst);
    } else {
        m_szPreview.clear();
    }
    m_bReloadPreview = 1;
    view.RedrawControl(kIdActorPreview);
}

void CActorChoiceDlg::OnOutfitSelected(IDialogView& view) {
    const int32_t nSel = view.ListSelection(kIdActorOutfits);
    m_strOutfit = nSel == kListNone ? std::string() : view.ListText(kIdActorOutfits, nSel);
    const std::string strName = GetChosenName(view);
    PlayActorSound(strName);
    AskPreviewPath(strName, m_strOutfit);
    m_bReloadPreview = 1;
    view.RedrawControl(kIdActorPreview);
}

void CActorChoiceDlg::PaintPreview(IPreviewPainter& painter) {
    painter.Clip(m_rcPreview);
    // The picture is loaded only after a selection has set the flag; other repaints reuse the one
    // in m_hPreview. The no-preview picture stands in both for an empty path and for a file that
    // fails to load.
    if (m_bReloadPreview) {
        m_bReloadPreview = 0;
        DIBFree(m_hPreview);
        const std::string strName = m_szPreview.empty() ? kNoPreviewPicture : m_szPreview;
        m_hPreview = SpacesPort()->LoadTextureDib(strName.c_str());
        if (!m_hPreview) m_hPreview = SpacesPort()->LoadTextureDib(kNoPreviewPicture);
    }
    if (!m_hPreview) {
        painter.Unclip();
        return;
    }
    const uint8_t* pHeader = m_hPreview.Lock();
    const CPreviewLayout layout = LayoutPreview(m_rcPreview, DIBWidth(pHeader), DIBHeight(pHeader));
    const CRectL& rc = layout.m_rcFrame;
    // Dark on the left and top, light on the right and bottom: the frame looks sunken.
    painter.Line(rc.nLeft, rc.nBottom, rc.nLeft, rc.nTop, EPreviewPen::Dark);
    painter.Line(rc.nLeft, rc.nTop, rc.nRight, rc.nTop, EPreviewPen::Dark);
    painter.Line(rc.nRight, rc.nTop, rc.nRight, rc.nBottom, EPreviewPen::Light);
    painter.Line(rc.nRight, rc.nBottom, rc.nLeft, rc.nBottom, EPreviewPen::Light);
    painter.Picture(m_hPreview, layout.m_rcPicture);
    painter.Unclip();
}

// Nothing is created when the name entry is cancelled. The suggested number moves on only after a
// servant was made, so a cancelled or failed attempt offers the same "Bot" name again.
void CActorChoiceDlg::AddServant(IDialogView& view) {
    CTextEntryDlg entry;
    entry.m_strPrompt = Res(kStrServantPrompt);
    entry.m_strText = "Bot" + std::to_string(ServantNameCounter());
    if (entry.DoModal() != kDlgOK) return;
    const std::string strChosen = GetChosenName(view);
    CActor* pServant =
        CreateServant(entry.m_strText.c_str(), strChosen.c_str(), m_strOutfit.c_str(), nullptr);
    if (!pServant) return;
    // Stays at the origin when there is no scene or room to give a placement point.
    CVector point{};
    CScene* pScene = TheScene();
    if (CRoom* pRoom = pScene ? pScene->Room() : nullptr) pRoom->GetPlacementPoint(point, FP_OWNER_VIS);
    point.x += float(std::rand() % 10 - 20);
    point.z += float(std::rand() % 10 - 20);
    // Moved without an update first, then shown with one, so the servant is first drawn at its new
    // place.
    pServant->MoveTo(point.x, 0.0f, point.z, false);
    pServant->SetVisible(true, true);
    CountServantName();
}

void SetActorChoiceRunner(std::shared_ptr<IModalRunner> pRunner) {
    std::lock_guard lock(g_runnerMutex);
    g_pChoiceRunner = std::move(pRunner);
}

int OpenMoreActorsURL() {
    const std::string strUrl =
        RegGetProductString("Settings", "MoreActorsURL", Res(kStrMoreActorsURL));
    // A setting could name a program or a local file: only web pages go to the browser.
    if (!IsWebAddress(strUrl)) {
        DebugLogF("W MoreActorsURL is no web address: %s\n", strUrl.c_str());
        return 0;
    }
    return ShellOpen(strUrl.c_str());
}

// Cancelling returns 0 and leaves the registry alone. After OK the stored look is cleared before
// the new one is set, and the answer is 1 whatever OwnerSetActorDesc returns.
int ChooseOwnerActor() {
    CActorChoiceDlg dlg;
    if (dlg.DoModal() != kDlgOK) return 0;
    PutTemplateInfo({}, "");
    const std::string strUser = SpacesPort()->UserName();
    OwnerSetActorDesc(strUser.c_str(), dlg.m_strChosen.c_str(), dlg.m_strOutfit.c_str(), nullptr,
                      0);
    return 1;
}

// The current actor's state is written into its description and copied out before
// OwnerSetActorDesc changes the look; afterwards the old state could no longer be read from it.
// Without a description, an actor or any state, an empty record with an empty template name is
// stored.
int ChangeOwnerBody(const char* pszTemplate, const char* pszOutfit, const char* pszSoul) {
    std::vector<uint8_t> blob;
    std::string strTemplate;
    CActorDesc* pDesc = OwnerDesc();
    CActor* pOwner = OwnerActor();
    if (pDesc && pOwner) {
        pDesc->SetStateBlob(pOwner);
        blob = pDesc->Blob();
        strTemplate = pDesc->m_szTemplate;
    }
    PutTemplateInfo(blob, blob.empty() ? std::string() : strTemplate);
    const std::string strUser = SpacesPort()->UserName();
    return OwnerSetActorDesc(strUser.c_str(), pszTemplate, pszOutfit, pszSoul, 0);
}

// Callable from any thread: off the main thread the dialog is sent to the main queue and the
// caller gets its result back. Anything but OK gives no value, which differs from a pair of empty
// names.
std::optional<std::pair<std::string, std::string>> RunActorChoiceDlg(
    const std::string& strTemplate, const std::string& strOutfit) {
    auto run = [&]() -> std::optional<std::pair<std::string, std::string>> {
        CActorChoiceDlg dlg;
        dlg.m_strInitTemplate = strTemplate;
        dlg.m_strInitOutfit = strOutfit;
        if (dlg.DoModal() != kDlgOK) return std::nullopt;
        return std::make_pair(dlg.m_strChosen, dlg.m_strOutfit);
    };
    if (platform::IsMainThread()) return run();
    return platform::MainQueue().Send(run);
}

bool CPeerOpenConfirmDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    // The requester may be gone by the time the dialog opens, so the registry is asked before the
    // pointer is used; an actor no longer live is shown with the unknown-requester text.
    m_strRequester = IsValidActorPtr(m_pRequester) ? m_pRequester->GetQualifiedName()
                                                   : Res(kStrUnknownRequester);
    view.SetText(kIdPeerOpenRequester, m_strRequester);
    return true;
}

// Closing the dialog in any way other than OK counts as a refusal.
bool ConfirmPeerOpen(CActor* pRequester) {
    CPeerOpenConfirmDlg dlg(pRequester);
    return dlg.DoModal() == kDlgOK;
}
