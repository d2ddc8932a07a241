/*
 * Builds and runs the right-button menu of a thing, makes the texts shown for it, and checks links
 * before they are handed on. ShowContextMenu offers items by the thing's kind and by whether the
 * user is visiting; the same ids are the cases of OnMenuCommand, which passes each to its own
 * method. While visiting, a copy or a missing link has to be asked of the host through the peer
 * port. At home, edits and picture steps change the thing itself and are then resent through the
 * spaces port.
 */
#include "spaces/ThingMenu.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "actors/model/ActorPackage.h"
#include "actors/world/Owner.h"
#include "base/errors/LogFile.h"
#include "base/files/FileGroup.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/FolderSettings.h"
#include "base/shell/ShellWeb.h"
#include "net/wire/ThingPayloads.h"
#include "platform/files/FindData.h"
#include "platform/files/Path.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "spaces/Thing.h"
#include "ui/toolkit/dialogs/MessageText.h"
#include "ui/toolkit/dialogs/SaveFileDlg.h"

namespace {

// The jump to a thing looks for a standing place this far around it, with the narrow search.
constexpr float kGoToSearch = 150.0f;
// The highest step StepPicture sets: a step up at 7 returns without a change.
constexpr int32_t kStepMax = 7;
// Items of the picture submenu are greyed from here on.
constexpr int32_t kStepGreyFrom = 8;
// Counts the terminating zero, so a date text has at most 64 characters.
constexpr size_t kDateTextMax = 65;
constexpr char kDefaultTimeFormat[] = "%m/%d/%y %I:%M %p";

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 0x7F are where char is signed.
std::string UpperText(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The last extension with its dot, as the name has it; "" for none.
std::string ExtensionOf(const std::string& strName) {
    // The search runs from the end, so "a.tar.gz" gives ".gz", and a name that is only ".url"
    // counts wholly as extension.
    size_t nDot = strName.rfind('.');
    return nDot == std::string::npos ? std::string() : strName.substr(nDot);
}

// The length test comes first, so a text shorter than the prefix never matches; only the first n
// characters are put in upper case and compared.
bool StartsWithNoCase(const std::string& s, const char* pszPrefix) {
    size_t n = std::char_traits<char>::length(pszPrefix);
    return s.size() >= n && UpperText(s.substr(0, n)) == UpperText(pszPrefix);
}

// Rounds up to whole kilobytes: 0 gives "0KB", 1 gives (1 + 1023) / 1024 = "1KB", 1025 gives
// "2KB". Sizes that need more than 32 bits are not counted out.
std::string KilobyteText(uint64_t nSize) {
    if (nSize >> 32) return "> 4GB";
    return std::to_string((nSize + 1023) / 1024) + "KB";
}

bool IsUrlFile(const std::string& strName) { return UpperText(ExtensionOf(strName)) == ".URL"; }

bool IsActorPackage(const std::string& strName) {
    std::string strExt = UpperText(ExtensionOf(strName));
    return strExt == ".ACT" || strExt == ".AAC";
}

// The camera jumps instead of gliding while the stage mode is applied again.
class CCameraMoveHeld {
public:
    // Saves the shared scene value and sets it to 0; the destructor puts it back on every way out
    // of the scope, so the object must live as long as the jump needs it.
    CCameraMoveHeld() : m_dSaved(SceneState().dCamMove) { SceneState().dCamMove = 0.0; }
    ~CCameraMoveHeld() { SceneState().dCamMove = m_dSaved; }
    // Not copyable, since each copy would write the saved value back at the end of its own life.
    CCameraMoveHeld(const CCameraMoveHeld&) = delete;
    CCameraMoveHeld& operator=(const CCameraMoveHeld&) = delete;

private:
    double m_dSaved;
};

}  // namespace

// Lets the peer port write its header, reads the sender's address back out of it, and writes the
// complete message over the same buffer. Failure at either step gives an empty vector, which
// callers must test before sending.
std::vector<uint8_t> BuildThingUrlRequest(uint32_t nId) {
    // The peer port's header gives the sender; without a peer link it writes none.
    std::vector<uint8_t> msg(kThingUrlRequestBuffer, 0);
    // Only a header of the exact expected length is read for an address; otherwise the length
    // becomes -1 and nothing is built.
    const size_t nHeader = PeerPort()->WriteMGHeader(kMsgThingUrlRequest, msg.data(), msg.size());
    const std::optional<uint32_t> dwSender =
        nHeader == wire::kHeaderLength ? wire::GetAddress(msg, 10) : std::nullopt;
    const int nLength = dwSender ? wire::Write(msg, *dwSender, wire::CThingUrlReq{.nId = nId}) : -1;
    if (nLength <= 0) return {};
    // Trims the zero-filled buffer to the bytes written, so the message size is the size to send.
    msg.resize(size_t(nLength));
    return msg;
}

bool IsOpenableThingLink(const std::string& strLink) {
    for (const char* pszScheme : {"http://", "https://", "room://"})
        if (StartsWithNoCase(strLink, pszScheme) && strLink.size() > std::strlen(pszScheme)) {
            // A line break or other control character could smuggle a second request along.
            return std::none_of(strLink.begin(), strLink.end(), [](char c) {
                // Without the cast, bytes above 0x7F would be negative where char is signed and
                // would count as control characters.
                return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
            });
        }
    return false;
}

// Copies the four texts into their controls after the base class has done its part. They are read
// once here, so they must be filled in before DoModal, as ShowProperties does.
bool CThingPropDlg::OnInitDialog(IDialogView& view) {
    CModalDlg::OnInitDialog(view);
    view.SetText(kIdName, m_strName);
    view.SetText(kIdType, m_strType);
    view.SetText(kIdSize, m_strSize);
    view.SetText(kIdDate, m_strDate);
    return true;
}

// ---- tooltip and texts ----

std::string CThing::GetToolTip() {
    // A title set by the user goes before the file name. Without one, a shortcut loses its
    // extension, so "Home.url" shows as "Home", while "notes.txt" stays whole.
    if (!m_strTitle.empty()) return m_strTitle;
    std::string strName = GetName();
    size_t nDot = strName.rfind('.');
    if (nDot != std::string::npos && StartsWithNoCase(strName.substr(nDot), ".URL"))
        strName.erase(nDot, 4);
    return strName;
}

// A thing without a file entry shows "0KB".
std::string CThing::GetSizeText() const {
    return KilobyteText(m_pFileEntry ? m_pFileEntry->m_find.m_nSize : 0);
}

// An empty path means the thing's own transfer name is looked up. If that is empty too, or the
// size cannot be read, the text is "0KB".
std::string CThing::GetXferSizeText(const std::string& strPath) {
    std::string strXfer = strPath.empty() ? GetXferName({}) : strPath;
    std::error_code error;
    // This overload reports failure through the error code instead of throwing, and then returns
    // the largest value, so the error has to be tested before the size is used.
    uintmax_t nSize = strXfer.empty() ? 0 : std::filesystem::file_size(strXfer, error);
    return KilobyteText(error ? 0 : uint64_t(nSize));
}

// The type name found for the extension goes first. The flag matters only when there is none:
// ".xyz" then comes back as "xyz" with it and as ".xyz" without.
std::string CThing::GetTypeText(bool bWithoutDot) const {
    std::string strExt = ExtensionOf(ItemFileName());
    if (std::optional<std::string> strType = GetFileTypeName(strExt, false)) return *strType;
    if (bWithoutDot && !strExt.empty()) strExt.erase(0, 1);
    return strExt;
}

// Formats the file's write time in local time with the user's "TimeFormat" setting. The default
// format gives texts such as "03/09/24 02:05 PM".
std::string CThing::GetDateText() const {
    uint64_t nWrite = m_pFileEntry ? m_pFileEntry->m_find.m_nWriteTime : 0;
    time_t nTime = time_t(platform::FileTimeToUnix(nWrite));
    tm local{};
    // A time whose year does not fit is replaced by time 0; if even that cannot be converted, the
    // text is empty.
    if (!localtime_r(&nTime, &local)) {
        nTime = 0;
        if (!localtime_r(&nTime, &local)) return {};
    }
    std::string strFormat = SettingsRead("Settings", "TimeFormat", kDefaultTimeFormat);
    std::array<char, kDateTextMax> text{};
    // strftime returns 0 when the result does not fit the buffer, so a format that is too long
    // gives an empty text and not a cut one.
    size_t nLength = std::strftime(text.data(), text.size(), strFormat.c_str(), &local);
    return std::string(text.data(), nLength);
}

// ---- the menu ----

int CThing::ShowContextMenu(int32_t x, int32_t y) {
    CPopupMenuHost* pHost = PopupMenuHost();
    if (!pHost || !pHost->Begin(kMenuSinkGroup, this)) return 0;
    int32_t sx = x, sy = y;
    ShellPort()->ClientToScreen(sx, sy);
    std::string strName = GetName();
    bool bLinkItem = IsUrlFile(strName) || !m_strLink.empty();
    pHost->AddItemRes(kThingCmdGoTo, kThingCmdGoTo, false, false);
    if (PeerPort()->Visiting()) {
        // Saving is greyed unless the host grants the copy right and the thing carries the remote
        // flag. Rights of 0x21 contain 0x20 and pass; 0x01 does not.
        bool bCanSave = (PeerPort()->HostRights() & kRightInventory) && (m_nFlags & kThingRemote);
        pHost->AddItemRes(kThingCmdSaveCopy, kThingCmdSaveCopy, !bCanSave, false);
        pHost->AddItemRes(kThingCmdProperties, kThingCmdProperties, false, false);
        if (bLinkItem) pHost->AddItemRes(kThingCmdOpenLink, kThingCmdOpenLink, false, false);
        pHost->Track(0, sx, sy);
        // A visitor's menu ends here, so editing, picture and shell items are offered at home
        // only.
        return 1;
    }
    // The package test goes first, so an actor package gets the import item even when it also has
    // a link.
    if (IsActorPackage(strName))
        pHost->AddItemRes(kThingCmdImportActor, kThingCmdImportActor, false, false);
    else if (bLinkItem)
        pHost->AddItemRes(kThingCmdOpenLink, kThingCmdOpenLink, false, false);
    // The picture items need both a place on a wall and a picture. Size and resolution have
    // separate steps, and the downward items are greyed at step 0.
    if (m_Placement.m_bOnWall && HasWallPicture()) {
        pHost->BeginSubMenu();
        pHost->AddItemRes(kThingCmdLarger, kThingCmdLarger, m_nWallSizeStep >= kStepGreyFrom, false);
        pHost->AddItemRes(kThingCmdSmaller, kThingCmdSmaller, m_nWallSizeStep <= 0, false);
        pHost->AddSeparator();
        pHost->AddItemRes(kThingCmdFiner, kThingCmdFiner, m_nResolutionStep >= kStepGreyFrom,
                          false);
        pHost->AddItemRes(kThingCmdCoarser, kThingCmdCoarser, m_nResolutionStep <= 0, false);
        pHost->EndSubMenu(kThingPictureSubMenu);
    }
    pHost->AddItemRes(kThingCmdTitleLink, kThingCmdTitleLink, false, false);
    if (m_pFileEntry) {
        pHost->AddSeparator();
        // An exception from the shell items is logged and dropped, so the menu still appears with
        // the items added so far.
        try {
            pHost->AddShellItems(strName);
        } catch (const std::exception&) {
            DebugLogText("C Th::RBM AddCtx\n");
        }
    }
    pHost->Track(0, sx, sy);
    return 1;
}

// Returns 1 for unknown commands too, so the result does not tell whether anything was done.
int CThing::OnMenuCommand(uint32_t nCommand) {
    switch (nCommand) {
        case kThingCmdGoTo:
            GoToThing();
            break;
        case kThingCmdSaveCopy:
            SaveCopy();
            break;
        case kThingCmdProperties:
            ShowProperties();
            break;
        case kThingCmdImportActor:
            if (std::string strPath = FilePath(); !strPath.empty()) ImportActorPackage(strPath);
            break;
        case kThingCmdOpenLink:
            OpenLink();
            break;
        case kThingCmdTitleLink:
            EditTitleAndLink();
            break;
        case kThingCmdLarger:
        case kThingCmdSmaller:
        case kThingCmdFiner:
        case kThingCmdCoarser:
            StepPicture(nCommand);
            break;
        default:
            break;
    }
    return 1;
}

// ---- the commands ----

void CThing::GoToThing() {
    // The owner is moved first; without a scene the method ends there and the stage mode is left
    // alone.
    OwnerJumpToPoint(m_Placement.m_vPosition, kGoToSearch, false);
    CScene* pScene = TheScene();
    if (!pScene) return;
    // Declared before the call so that it lives until the method returns and the stage mode is
    // applied with the camera move at 0.
    CCameraMoveHeld held;
    pScene->SetOwnerStageMode(false, 0, false, -1, false);
}

void CThing::SaveCopy() {
    std::string strName = GetName();
    // The name comes from the host: it may only name a file in the chosen folder.
    if (!IsPlainFileName(strName)) {
        DebugLogF("W Th save: name refused '%s'\n", strName.c_str());
        return;
    }
    CSaveFileRequest request;
    request.m_strFolder = platform::HostPath(GetDirSetting("FileDownload", nullptr, false)).string();
    request.m_strName = strName;
    std::optional<std::string> chosen = ChooseSaveFile(request);
    // Cancelling leaves the remembered download folder unchanged and starts no transfer.
    if (!chosen || chosen->empty()) return;
    // Stored under the key read for the dialog's folder above, so the next save begins from this
    // choice.
    PutDirSettingOfPath("FileDownload", chosen->c_str());
    PeerPort()->StartRemoteGetFile(strName, *chosen, 0);
}

void CThing::ShowProperties() {
    CThingPropDlg dlg;
    dlg.m_strName = GetName();
    dlg.m_strType = GetTypeText(false);
    dlg.m_strSize = GetSizeText();
    dlg.m_strDate = GetDateText();
    dlg.DoModal();
}

// While visiting, only the thing's own link is used, and an empty one is requested from the host.
// At home an own link goes first, and the shortcut file is read only when there is none.
void CThing::OpenLink() {
    std::shared_ptr<IShellPort> pShell = ShellPort();
    if (PeerPort()->Visiting()) {
        if (m_strLink.empty()) {
            // The host answers with the link.
            std::vector<uint8_t> msg = BuildThingUrlRequest(uint32_t(m_nId));
            // The request is sent and the method returns at once; nothing is opened in this call.
            if (!msg.empty()) PeerPort()->VisSockSendMsg(msg.data(), msg.size());
            return;
        }
        if (!IsOpenableThingLink(m_strLink)) {
            DebugLogF("W Th link refused '%s'\n", m_strLink.c_str());
            return;
        }
        pShell->OpenURL(m_strLink);
        return;
    }
    if (!m_strLink.empty()) {
        pShell->OpenURL(m_strLink);
        return;
    }
    std::string strPath = FilePath();
    if (strPath.empty()) return;
    // One more than the longest link, for the terminating zero.
    std::array<char, kShortcutLinkMax + 1> link{};
    if (!ReadInternetShortcut(strPath.c_str(), link.data(), link.size())) return;
    if (!IsOpenableThingLink(link.data())) {
        DebugLogF("W Th link refused '%s'\n", link.data());
        return;
    }
    pShell->MainFrameNavigate(link.data(), true);
}

void CThing::EditTitleAndLink() {
    // The dialog works on copies, so cancelling leaves both members as they were.
    std::string strTitle = m_strTitle, strLink = m_strLink;
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    if (!pSpaces->ThingTextDlg(strTitle, strLink)) return;
    m_strTitle = std::move(strTitle);
    m_strLink = std::move(strLink);
    // The texts live in the space record, written when the space is marked changed.
    pSpaces->SetSpaceChanged(pSpaces->CurrentSpace());
    pSpaces->ResendThing(pSpaces->CurrentSpace(), this);
}

// Moves one of two steps by one, rebuilds the texture, hangs the picture again and resends the
// thing. The command picks the step and the direction: Larger at size step 3 gives 4, Coarser at
// resolution step 0 does nothing.
void CThing::StepPicture(uint32_t nCommand) {
    // A reference, so the change below goes straight into the chosen member; it comes before the
    // texture is rebuilt.
    int32_t& nStep = nCommand == kThingCmdLarger || nCommand == kThingCmdSmaller
                         ? m_nWallSizeStep
                         : m_nResolutionStep;
    bool bUp = nCommand == kThingCmdLarger || nCommand == kThingCmdFiner;
    if (bUp ? nStep >= kStepMax : nStep <= 0) return;
    nStep += bUp ? 1 : -1;
    CreatePrivateTex(1);
    if (CWall* pWall = WallOfRoom(m_Placement.m_nWall))
        HangOnWall(m_Placement.m_vPosition, pWall, 1, 0, 1);
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    CSpaceRecord* pSpace = pSpaces->CurrentSpace();
    // Without a valid current space the picture has changed here, but it is neither resent nor
    // reported.
    if (!pSpaces->IsValidSpace(pSpace)) return;
    pSpaces->ResendThing(pSpace, this);
    std::string strXfer = GetXferName({});
    if (strXfer.empty()) return;
    std::string strSize = GetXferSizeText(strXfer);
    ShellPort()->SetViewMessage(ComposeMessageText(int32_t(kStrThingPictureSent), strSize.c_str(),
                                                   nullptr),
                                kViewMessageNotice);
}
