/*
 * Edits the settings of one space and writes them back as one flag word plus texts. An opener sets
 * the GUID and at most one source switch; DoModal then leads to OnInitDialog, which fills the
 * members from defaults, the stored record or the rooms window's entry. The buttons run further
 * dialogs whose results go into those members and the shown texts, and OnOK stores them. Deleting
 * the space and clearing its contents after a room change take effect at once, before any OK. The
 * new-room counter and the window runner are shared by all settings dialogs.
 */
#include "spaces/SpaceSettingsDlg.h"

#include <cstdlib>
#include <mutex>

#include "actors/world/ActionLists.h"
#include "base/crypt/UrlEncrypt.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/text/TextCut.h"
#include "base/text/TextTools.h"
#include "platform/text/Text1252.h"
#include "scene/SceneEnter.h"
#include "spaces/Agency.h"
#include "spaces/HouseWnd.h"
#include "spaces/SpaceAccessDlg.h"
#include "spaces/SpacesPortImpl.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"
#include "ui/toolkit/dialogs/MessageText.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace {

// OnInitDialog clamps and wraps its index at a literal 2, so another number of rooms needs a
// change there too.
constexpr std::array<const char*, 3> kNewRooms = {"LivingRoomA", "LivingRoomB", "LivingRoomC"};

// Entry texts by mode 1..4.
constexpr std::array<int32_t, 4> kStrEntryTexts = {1123, 1121, 1124, 1122};
constexpr int32_t kStrRightsMax = 1125;
constexpr int32_t kStrRightsIntro = 1126;
constexpr int32_t kStrRightsAnd = 1130;
constexpr int32_t kStrRoomText = 1133;
constexpr int32_t kStrVoice = 1192;
constexpr int32_t kStrVideo = 1195;
// The rights named in the text, in their order.
struct CRightName {
    uint32_t nBit;
    int32_t nString;
};
// SpaceRightsText puts the joining word only before kLastNamedRight, so 0x200 has to stay the last
// entry; the order is that of the sentence, not of the bit values.
constexpr std::array<CRightName, 4> kRightNames = {
    {{0x20, 1127}, {0x100, 1128}, {0x400, 1134}, {0x200, 1129}}};
constexpr uint32_t kLastNamedRight = 0x200;

// Lives as long as the program: three new spaces in a row get the three rooms in turn.
int32_t g_nNewRoom = 0;
std::mutex g_runnerMutex;
std::shared_ptr<IModalRunner> g_pWndRunner;  // guarded by g_runnerMutex

bool SameNoCase(const std::string& a, const std::string& b) {
    return platform::AnsiCompareNoCase(a, b) == 0;
}

// False for every space when the default text does not parse as a GUID.
bool IsEntrySpace(const platform::GUID& guid) {
    std::optional<platform::GUID> entry = platform::GuidFromText(kDefaultEntryGuidText);
    return entry && *entry == guid;
}

// The information dialog with a resource string, only to be closed.
void Inform(int32_t nString) {
    CInfoDlg dlg;
    dlg.m_strText = ComposeMessageText(nString, nullptr, nullptr);
    dlg.m_bCloseOnly = 1;
    dlg.DoModal();
}

// The question dialog with a resource string; true on OK.
bool Ask(int32_t nString) {
    CInfoDlg dlg;
    dlg.m_bQuestion = 1;
    dlg.m_strText = ComposeMessageText(nString, nullptr, nullptr);
    return dlg.DoModal() == kDlgOK;
}

// Missing or non-numeric text gives 0, which OnInitDialog takes as no number to append.
int32_t DefRoomCount() { return std::atoi(RegGetString("Settings", "DefRoomCount", "0").c_str()); }

}  // namespace

// ---- the descriptions ----

std::string SpaceEntryText(int32_t nMode) {
    // The check keeps the table index valid: mode 2 reads index 1, string 1121, while a mode out
    // of range gives an empty text.
    if (nMode < kSpaceModeClosed || nMode > kSpaceModeOpen) return {};
    return DialogString(uint32_t(kStrEntryTexts[size_t(nMode - 1)]));
}

// Builds the maximum, then the named rights, then a sentence each for voice and video. With rights
// 0x20, 0x100 and 0x200 the list is string 1127, a comma, 1128, the joining word 1130, then 1129:
// the joining word needs at least two names before it.
std::string SpaceRightsText(uint32_t nRights, int32_t nMaxVisitors) {
    const std::string strMax = std::to_string(nMaxVisitors);
    std::string strText = ComposeMessageText(kStrRightsMax, strMax.c_str(), nullptr);
    // Voice and video have their own sentences below, so on their own they must not bring in the
    // list's intro.
    if (nRights & kSpaceRightsMask & ~(kSpaceRightVoice | kSpaceRightVideo)) {
        strText += ". ";
        strText += DialogString(kStrRightsIntro);
        int nNames = 0;
        for (const CRightName& name : kRightNames) {
            if (!(nRights & name.nBit)) continue;
            if (nNames > 1 && name.nBit == kLastNamedRight)
                strText += " " + DialogString(kStrRightsAnd) + " ";
            else if (nNames > 0)
                strText += ", ";
            strText += DialogString(uint32_t(name.nString));
            ++nNames;
        }
    }
    // Closes whichever part came last, the maximum or the list, and avoids a lone stop when the
    // text is empty.
    if (!strText.empty()) strText += ".";
    if (nRights & kSpaceRightVoice) strText += " " + DialogString(kStrVoice);
    if (nRights & kSpaceRightVideo) strText += " " + DialogString(kStrVideo);
    return strText;
}

std::string SpaceRoomText(const std::string& strRoom) {
    return ComposeMessageText(kStrRoomText, strRoom.c_str(), nullptr);
}

// ---- the room choice ----

bool CRoomListDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    view.SetSkinCaption(DialogString(kStrRoomListCaption));
    view.ListReset(kIdRoomList);
    std::vector<std::string> rooms;
    // Without an agency the list stays empty, and OnOK then leaves the room as it was.
    if (CAgency* pAgency = TheAgency()) pAgency->ListRooms(rooms);
    for (const std::string& strRoom : rooms) view.ListAdd(kIdRoomList, strRoom);
    // Searches the list itself, not the vector, so that the index suits ListSelect whatever order
    // the list keeps. The first row that begins with the current room wins.
    for (int32_t n = 0; n < view.ListCount(kIdRoomList); ++n) {
        if (StrStartsWithNoCase(view.ListText(kIdRoomList, n), m_strRoom)) {
            view.ListSelect(kIdRoomList, n);
            break;
        }
    }
    return true;
}

void CRoomListDlg::OnOK(IDialogView& view) {
    // Without a selection the room stays: an empty room would name no room at all.
    const int32_t nSel = view.ListSelection(kIdRoomList);
    if (nSel != kListNone) m_strRoom = view.ListText(kIdRoomList, nSel);
    view.End(kDlgOK);
}

// ---- the settings dialog ----

uint32_t CSpaceSettingsDlg::Flags() const {
    // Packs what OnInitDialog unpacks with SpaceEntryMode, SpaceRightsOfFlags and
    // SpaceMaxVisitors.
    return SpaceFlagsOf(m_nMode, m_nRights, m_nMaxVisitors);
}

int CSpaceSettingsDlg::DoModal() {
    // The runner is copied under the lock but run after its release. Holding the lock for the
    // whole dialog would block SetSpaceSettingsWndRunner until it closed, and the copy keeps this
    // runner alive if another is installed meanwhile.
    std::shared_ptr<IModalRunner> pRunner;
    {
        std::lock_guard lock(g_runnerMutex);
        pRunner = g_pWndRunner;
    }
    return pRunner ? pRunner->Run(*this) : CModalDlg::DoModal();
}

bool CSpaceSettingsDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    view.SetSkinCaption(DialogString(kStrSettingsCaption));
    if (m_bNewSpace) {
        m_nMode = kSpaceModeClosed;
        m_nRights = 0;
        m_nMaxVisitors = kNewSpaceMaxVisitors;
        m_strPassword.clear();
        m_strRoom = kNewRooms[size_t(std::clamp(g_nNewRoom, 0, 2))];
        // The counter moves on when the dialog opens, not on OK, so a cancelled new space uses up
        // its room too; after 2 comes 0 again.
        g_nNewRoom = g_nNewRoom >= 2 ? 0 : g_nNewRoom + 1;
        m_strName = DialogString(kStrNewSpaceName);
        // A count of 2 appends " (2)"; a count of 0 leaves the plain name.
        if (const int32_t nCount = DefRoomCount(); nCount > 0)
            m_strName += " (" + std::to_string(nCount) + ")";
        m_strName = CutText(m_strName, kSpaceTextMax);
        // Taken after the cut, because OnOK compares it with the edited name cut to the same
        // length.
        m_strDefaultName = m_strName;
    } else if (m_bFromRegistry) {
        std::optional<CSpaceKeyRecord> record = SpacesPort()->ReadSpaceKey(m_guid);
        // The record is read afresh here, so it can be gone even if the opener has just found it;
        // the dialog then ends as cancelled.
        if (!record) {
            view.End(kDlgCancel);
            return true;
        }
        m_strName = CutText(record->m_strName, kSpaceTextMax);
        m_strRoom = CutText(record->m_strBrom, kSpaceTextMax);
        m_strPassword = CutText(record->m_strPassword, kSpacePasswordMax);
        m_strComment = CutText(record->m_strComment, kSpaceTextMax);
        m_nMode = SpaceEntryMode(record->m_nFlags);
        m_nRights = SpaceRightsOfFlags(record->m_nFlags);
        m_nMaxVisitors = SpaceMaxVisitors(record->m_nFlags);
    } else {
        // The entry is used only while the members are filled, so a later rebuild of the rooms
        // entries does not matter to the dialog.
        const RoomsWndEntry* pEntry = FindRoomsEntry(m_guid);
        if (!pEntry) {
            view.End(kDlgCancel);
            return true;
        }
        m_strName = CutText(pEntry->m_strName, kSpaceTextMax);
        m_strRoom = CutText(pEntry->m_strBackRoom, kSpaceTextMax);
        m_strPassword = CutText(pEntry->m_strPassword, kSpacePasswordMax);
        m_strComment = CutText(pEntry->m_strComment, kSpaceTextMax);
        m_nMode = SpaceEntryMode(pEntry->m_nFlags);
        m_nRights = SpaceRightsOfFlags(pEntry->m_nFlags);
        m_nMaxVisitors = SpaceMaxVisitors(pEntry->m_nFlags);
    }
    view.SetText(kIdSettingsComment, m_strComment);
    view.SetText(kIdSettingsName, m_strName);
    // The reference for OnOK's test whether the name changed; for a new space it is the proposed
    // name.
    m_strOpeningName = m_strName;
    view.StartPinPicture(kSpaceSettingsPicture, kSpaceSettingsPinSpacing, kSpaceSettingsPinSpacing);
    for (size_t i = 0; i < kIdSettingsTexts.size(); ++i)
        m_rcTexts[i] = view.ControlRect(kIdSettingsTexts[i]);
    ShowTexts(view);
    // Deleting is left only to spaces opened from the rooms window, and not to the default entry
    // space.
    if (m_bNewSpace || m_bFromRegistry || IsEntrySpace(m_guid)) view.Show(kIdSettingsDelete, false);
    if (m_bFromRegistry) view.Enable(kIdSettingsRoom, false);
    return true;
}

// Brings the typed comment and name into the members. ChooseEntry needs this first, since it
// passes the name on to the access dialog.
void CSpaceSettingsDlg::TakeValues(IDialogView& view) {
    m_strComment = CutText(view.Text(kIdSettingsComment), kSpaceTextMax);
    m_strName = CutText(view.Text(kIdSettingsName), kSpaceTextMax);
}

void CSpaceSettingsDlg::ShowTexts(IDialogView& view) {
    m_strEntryText = SpaceEntryText(m_nMode);
    m_strRightsText = SpaceRightsText(m_nRights, m_nMaxVisitors);
    m_strRoomText = SpaceRoomText(m_strRoom);
    // Must keep the order of kIdSettingsTexts: entry, rights, room.
    const std::array<const std::string*, 3> texts = {&m_strEntryText, &m_strRightsText,
                                                     &m_strRoomText};
    for (size_t i = 0; i < kIdSettingsTexts.size(); ++i) {
        view.SetText(kIdSettingsTexts[i], *texts[i]);
        view.RedrawControl(kIdSettingsTexts[i]);
    }
}

void CSpaceSettingsDlg::OnButton(int nId, IDialogView& view) {
    switch (nId) {
        case kIdSettingsEntry:
            ChooseEntry(view);
            break;
        case kIdSettingsRights:
            ChooseRights(view);
            break;
        case kIdSettingsRoom:
            ChooseRoom(view);
            break;
        case kIdSettingsDelete:
            DeleteSpace(view);
            break;
        default:
            break;
    }
}

void CSpaceSettingsDlg::ChooseEntry(IDialogView& view) {
    TakeValues(view);
    CSpaceAccessDlg access;
    access.m_bWrite = false;
    access.m_nMode = m_nMode;
    access.m_strPassword = m_strPassword;
    access.m_strName = m_strName;
    // Any other result leaves mode and password untouched, as the access dialog works on its own
    // copies.
    if (access.DoModal() != kDlgOK) return;
    m_nMode = access.m_nMode;
    m_strPassword = CutText(access.m_strPassword, kSpacePasswordMax);
    ShowTexts(view);
}

void CSpaceSettingsDlg::ChooseRights(IDialogView& view) {
    TakeValues(view);
    CSpaceRightsDlg rights;
    rights.m_nMaxVisitors = m_nMaxVisitors;
    rights.SwitchesFromRights(m_nRights);
    if (rights.DoModal() != kDlgOK) return;
    m_nMaxVisitors = rights.m_nMaxVisitors;
    m_nRights = rights.ApplySwitches(m_nRights);
    ShowTexts(view);
}

void CSpaceSettingsDlg::ChooseRoom(IDialogView& view) {
    TakeValues(view);
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    // The room of a loaded space cannot be changed; a new space skips this test.
    if (!m_bNewSpace && pSpaces->IsSpaceLoaded(m_guid)) {
        Inform(kStrRoomLoaded);
        return;
    }
    CRoomListDlg list;
    list.m_strRoom = m_strRoom;
    // Choosing the same room again, in whatever case, ends here, before the question and before
    // any contents are removed.
    if (list.DoModal() != kDlgOK || SameNoCase(list.m_strRoom, m_strRoom)) return;
    CAgency* pAgency = TheAgency();
    // The confirmation is asked only when the agency already has a record of this space.
    if (pAgency && pAgency->SpaceRecordExistsByGUID(m_guid) && !Ask(kStrAskRoomChange)) return;
    m_strRoom = CutText(list.m_strRoom, kSpaceTextMax);
    m_bRoomChanged = true;
    if (!m_bNewSpace) pSpaces->RemoveSpaceContents(m_guid);
    ShowTexts(view);
}

void CSpaceSettingsDlg::DeleteSpace(IDialogView& view) {
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    // A loaded space is refused before the user is asked anything.
    if (pSpaces->IsSpaceLoaded(m_guid)) {
        Inform(kStrDeleteLoaded);
        return;
    }
    if (!Ask(kStrAskDeleteSpace)) return;
    pSpaces->RemoveSpace(m_guid);
    if (RoomsFrameExists()) UpdateRoomsEntries(kRoomsRebuild, nullptr);
    m_bChanged = true;
    // Ends directly instead of through OnOK, which would write the record just removed; the opener
    // still sees OK and a change.
    view.End(kDlgOK);
}

void CSpaceSettingsDlg::OnOK(IDialogView& view) {
    TakeValues(view);
    // Returning without End keeps the dialog open for another try.
    if (m_strName.empty()) {
        ProblemDlg(kStrEmptySpaceName);
        return;
    }
    // Only a new space has a default name. Keeping it raises the count, so after " (2)" the next
    // new space is offered " (3)".
    if (!m_strDefaultName.empty() && m_strName == m_strDefaultName)
        RegPutString("Settings", "DefRoomCount", std::to_string(DefRoomCount() + 1));
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    CSpaceKeyValues values;
    values.m_strName = m_strName;
    values.m_strRoom = m_strRoom;
    values.m_nFlags = Flags();
    values.m_strPassword = m_strPassword;
    values.m_strComment = m_strComment;
    pSpaces->WriteSpaceRecordValues(m_guid, values);
    if (m_bRoomChanged) {
        CSpaceKeyValues room;
        room.m_strRoom = m_strRoom;
        room.m_nFlags = values.m_nFlags;
        pSpaces->WriteSpaceRecordValues(m_guid, room);
    }
    // A name that differs only in case does not count as a change.
    if (!m_bChanged && !SameNoCase(m_strName, m_strOpeningName)) m_bChanged = true;
    view.End(kDlgOK);
}

void SetSpaceSettingsWndRunner(std::shared_ptr<IModalRunner> pRunner) {
    std::lock_guard lock(g_runnerMutex);
    g_pWndRunner = std::move(pRunner);
}

CSpaceSettingsResult RunSpaceSettingsForEntry(const platform::GUID& guid) {
    // With neither switch set, OnInitDialog takes the values from the rooms window's entry.
    CSpaceSettingsDlg dlg;
    dlg.m_guid = guid;
    const int nResult = dlg.DoModal();
    return {nResult == kDlgOK, dlg.m_bChanged};
}

std::optional<CRoomChoice> RunSpaceSettingsForGuid(const std::string& strGuid) {
    std::optional<platform::GUID> guid = platform::GuidFromText(strGuid);
    if (!guid) return std::nullopt;
    CSpaceSettingsDlg dlg;
    dlg.m_guid = *guid;
    // This read only picks the switch; the values themselves are loaded in OnInitDialog.
    if (SpacesPort()->ReadSpaceKey(*guid))
        dlg.m_bFromRegistry = true;
    else
        dlg.m_bNewSpace = true;
    if (dlg.DoModal() != kDlgOK) return std::nullopt;
    return CRoomChoice{dlg.Flags(), dlg.m_strName, dlg.m_bChanged};
}

// ---- the house information page ----

int ShowHouseInfoPage() {
    std::shared_ptr<IShellPort> pShell = ShellPort();
    // Working offline counts as done, so the user is not asked and HouseInfoPage reports true.
    if (pShell->WorksOffline()) return 1;
    if (!Ask(kStrAskHouseInfo)) return 0;
    char szServer[512];
    GetServerURL(szServer, sizeof szServer);
    std::string strUrl = szServer;
    strUrl += SettingsRead("Communication", "ASHouseInfo2", "/as.dll?echinfo");
    // Comes last because it extends the query that the page's path already begins.
    strUrl += MakeCacheBuster();
    pShell->MainFrameNavigate(strUrl, true);
    return 1;
}

std::optional<CRoomChoice> CSpacesPortImpl::RoomChoiceDlg(const std::string& strGuid) {
    return RunSpaceSettingsForGuid(strGuid);
}
bool CSpacesPortImpl::HouseInfoPage() { return ShowHouseInfoPage() != 0; }
void CSpacesPortImpl::AccessDlg() { RunSpaceAccessDlg(); }

// Neither this nor SpaceSettingsExit touches the window runner, which is set separately.
void SpaceSettingsInit() {
    g_nNewRoom = 0;
    SetSpaceSettingsRunner(RunSpaceSettingsForEntry);
}

void SpaceSettingsExit() { SetSpaceSettingsRunner(nullptr); }
